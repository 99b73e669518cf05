#pragma once

#include "announcer_timer.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>

#include <chrono>
#include <memory>
#include <optional>

// Tells the screen reader each new status message once, without moving the
// focus.
//
// Qt 6.8 and later send it as an announcement of the status bar (`source`):
// busy notices politely, results and errors as assertive, so that a reader
// speaks them even while it is busy with something else. Older Qt has no
// announcements; there the message is shown by an object of the notification
// role inside the status bar, and readers speak such an object when it becomes
// visible. The messages take turns on a few such objects (`slotCount`, each an
// item that binds its name to `slotTexts[i]` and its visibility to
// `slotsShown[i]`); an object holds its text only while it is being spoken and
// is empty and hidden afterwards, so that reading the status bar gives the
// current status once and no old message.
//
// A reader that is told a second message while it still speaks the first
// cuts the first short, so messages are spaced out: each waits until the one
// before had time to be spoken. Busy notices (those set while the holder scans,
// sorts or unsorts) that a newer message has replaced before their turn are
// never told, and the progress of a run is told at most every few seconds;
// results are all told, in order.
class StatusAnnouncer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The item the announcement comes from (the status bar).
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    // The state holder, whose every notification is read: the window is
    // redrawn at most once a frame and may skip a message (the unsort's
    // result, which the closing scan replaces at once), a reader may not. Its
    // busy flags (isScanning, isSorting, isUnsorting) tell busy notices and
    // progress from results.
    Q_PROPERTY(QObject *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(int slotCount READ slotCount CONSTANT)
    Q_PROPERTY(QStringList slotTexts READ slotTexts NOTIFY slotsChanged)
    Q_PROPERTY(QVariantList slotsShown READ slotsShown NOTIFY slotsChanged)
    // Whether this Qt sends announcements (else the notification object tells).
    Q_PROPERTY(bool usesAnnouncementEvents READ usesAnnouncementEvents CONSTANT)

public:
    // What a message is to the reader.
    enum class Kind {
        result,      // told always, as assertive where Qt allows
        busyNotice,  // the first message of a run: told unless already replaced
        progress,    // a later message of the same run: told at most every few seconds
    };
    Q_ENUM(Kind)

    explicit StatusAnnouncer(QObject *parent = nullptr);
    // With the timer that tests drive by hand.
    explicit StatusAnnouncer(std::unique_ptr<AnnouncerTimer> timer, QObject *parent = nullptr);

    QObject *source() const { return m_source; }
    void setSource(QObject *source);
    QString message() const { return m_message; }
    // A message from outside the holder: its kind is judged by its words.
    void setMessage(const QString &message);
    QObject *provider() const { return m_provider; }
    void setProvider(QObject *provider);
    static constexpr int slotCount() { return 3; }
    QStringList slotTexts() const { return m_slotTexts; }
    QVariantList slotsShown() const;
    static constexpr bool usesAnnouncementEvents()
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        return true;
#else
        return false;
#endif
    }

    // A message's kind by its words alone, for messages that come without
    // the holder's flags: busy notices carry an ellipsis, progress also a count.
    static Kind kindOfText(const QString &message);

Q_SIGNALS:
    void sourceChanged();
    void messageChanged();
    void providerChanged();
    void slotsChanged();
    // Each message as it is told, for tests.
    void announced(const QString &text, StatusAnnouncer::Kind kind);

private Q_SLOTS:
    void readProviderMessage();

private:
    struct Waiting {
        QString text;
        Kind kind;
    };

    void takeMessage(const QString &message, Kind kind);
    void turnEnded();
    void tellNext();
    void tell(const Waiting &next);
    void clearToldSlot();

    std::unique_ptr<AnnouncerTimer> m_turn;
    QPointer<QObject> m_source;
    QPointer<QObject> m_provider;
    // The holder's properties, found once: they are read at every
    // notification, once per sorted file.
    QMetaProperty m_providerMessage;
    QList<QMetaProperty> m_providerBusyFlags;
    bool m_providerWasBusy = false;
    QString m_message;
    bool m_hadFirstMessage = false;
    QStringList m_slotTexts = QStringList(slotCount());
    QList<bool> m_slotsShown = QList<bool>(slotCount(), false);
    int m_lastSlot = -1;
    // Messages waiting for their turn, oldest first.
    QList<Waiting> m_waiting;
    bool m_speaking = false;
    // The turn timer waits for the progress interval to end.
    bool m_heldForInterval = false;
    std::optional<std::chrono::milliseconds> m_lastBusyToldAt;
};
