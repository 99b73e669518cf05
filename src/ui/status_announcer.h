#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

// Asks the screen reader to read out each new status message. The status
// bar's accessible name follows the message too, but Qt before 6.8 has no
// announcements and its Windows bridge passes a name change on only for
// drop-downs, so there a reader would find a new message only when asked.
// From Qt 6.8 on (the Windows build's Qt) every change is announced politely,
// without interrupting what the reader is saying.
class StatusAnnouncer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The item the announcement comes from (the status bar).
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    using QObject::QObject;

    QObject *source() const { return m_source; }
    void setSource(QObject *source);
    QString message() const { return m_message; }
    void setMessage(const QString &message);

Q_SIGNALS:
    void sourceChanged();
    void messageChanged();

private:
    QPointer<QObject> m_source;
    QString m_message;
};
