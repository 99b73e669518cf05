#pragma once

#include <QException>
#include <QString>

// A failed file-system operation, carrying the system's own description.
// Derives from QException so it survives a trip through QtConcurrent.
class FileSystemError : public QException
{
public:
    explicit FileSystemError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    void raise() const override { throw *this; }
    FileSystemError *clone() const override { return new FileSystemError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};
