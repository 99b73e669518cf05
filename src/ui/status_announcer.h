#pragma once

#include <QElapsedTimer>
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
// the notification role inside the status bar (the item that binds its name
// to `announcement` and its visibility to `showing`), and readers speak such
// an object when it becomes visible.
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
    // The message being told, for the notification object.
    Q_PROPERTY(QString announcement READ announcement NOTIFY announcementChanged)
    // True while the notification object is to be visible.
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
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
    QString announcement() const { return m_announcement; }
    bool showing() const { return m_showing; }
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
    void announcementChanged();
    void showingChanged();
    // Each message as it is told, for tests.
    void announced(const QString &text);

private Q_SLOTS:
    void readProviderMessage();

private:
    void tellNext();
    void tell(const QString &text);
    void setShowing(bool showing);

    QPointer<QObject> m_source;
    QPointer<QObject> m_provider;
    QString m_message;
    bool m_hadFirstMessage = false;
    QString m_announcement;
    bool m_showing = false;
    // Messages waiting for their turn, oldest first.
    QStringList m_waiting;
    QTimer m_turn;
    bool m_speaking = false;
    // The turn timer waits for the progress interval to end.
    bool m_heldForInterval = false;
    QElapsedTimer m_sinceBusyNotice;
};
