#pragma once

#include <QException>
#include <QString>

#include <exception>

// An error that carries a text for people: the system's own description of a
// failed file operation, or why the settings could not be read or saved.
// Derives from QException so it survives a trip through QtConcurrent.
class MessageError : public QException
{
public:
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

protected:
    explicit MessageError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

private:
    QString m_message;
    QByteArray m_utf8;
};

// The kinds of MessageError, each rethrown as itself after QtConcurrent.
template <typename Self>
class MessageErrorOf : public MessageError
{
public:
    explicit MessageErrorOf(QString message) : MessageError(std::move(message)) {}

    void raise() const override { throw static_cast<const Self &>(*this); }
    MessageErrorOf *clone() const override { return new Self(static_cast<const Self &>(*this)); }
};

// The text an error shows to people: its message when it carries one,
// otherwise what() read in the system's encoding.
inline QString errorText(const std::exception &error)
{
    if (const auto *withMessage = dynamic_cast<const MessageError *>(&error))
        return withMessage->message();
    return QString::fromLocal8Bit(error.what());
}
