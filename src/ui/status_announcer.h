#pragma once

#include <QElapsedTimer>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqml.h>

// Tells the screen reader each new status message once, politely, without
// moving the focus.
//
// Qt 6.8 and later send it as an announcement of the status bar (`source`).
// Older Qt has no announcements; there the message is shown by an object of
// the notification role inside the status bar, and readers speak such an
// object when it becomes visible. A reader reads the object's name when it
// gets round to the event, which may be after the next message: so the
// messages take turns on a few such objects (`slotCount`, each an item that
// binds its name to `slotTexts[i]` and its visibility to `slotsShown[i]`),
// and each object keeps its text until its next turn.
//
// A reader that is told a second message while it still speaks the first
// cuts the first short, so messages are spaced out: each waits until the one
// before had time to be spoken. Busy notices (the texts with "...": "Scanning
// folder...", "Sorting... 10/200 files") that a newer message has replaced
// before their turn are never told, and progress is told at most every few
// seconds; results are all told, in order.
class StatusAnnouncer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The item the announcement comes from (the status bar).
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    // The state holder, whose every notification is read: the window is
    // redrawn at most once a frame and may skip a message (the unsort's
    // result, which the closing scan replaces at once), a reader may not.
    Q_PROPERTY(QObject *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(int slotCount READ slotCount CONSTANT)
    Q_PROPERTY(QStringList slotTexts READ slotTexts NOTIFY slotsChanged)
    Q_PROPERTY(QVariantList slotsShown READ slotsShown NOTIFY slotsChanged)
    // Whether this Qt sends announcements (else the notification object tells).
    Q_PROPERTY(bool usesAnnouncementEvents READ usesAnnouncementEvents CONSTANT)

public:
    explicit StatusAnnouncer(QObject *parent = nullptr);

    QObject *source() const { return m_source; }
    void setSource(QObject *source);
    QString message() const { return m_message; }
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

    // Busy notices carry an ellipsis; results and errors do not.
    static bool isBusyNotice(const QString &message);
    static bool isProgress(const QString &message);

Q_SIGNALS:
    void sourceChanged();
    void messageChanged();
    void providerChanged();
    void slotsChanged();
    // Each message as it is told, for tests.
    void announced(const QString &text);

private Q_SLOTS:
    void readProviderMessage();

private:
    void tellNext();
    void tell(const QString &text);

    QPointer<QObject> m_source;
    QPointer<QObject> m_provider;
    QMetaProperty m_providerMessage;  // the holder's statusMessage
    QString m_message;
    bool m_hadFirstMessage = false;
    QStringList m_slotTexts = QStringList(slotCount());
    QList<bool> m_slotsShown = QList<bool>(slotCount(), false);
    int m_lastSlot = -1;
    // Messages waiting for their turn, oldest first.
    QStringList m_waiting;
    QTimer m_turn;
    bool m_speaking = false;
    // The turn timer waits for the progress interval to end.
    bool m_heldForInterval = false;
    QElapsedTimer m_sinceBusyNotice;
};
