#include "platform/copy_mark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <array>
#include <mutex>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

// A mark is the original's identity and a code that only this user's runs can
// make: an HMAC of the identity under a secret kept in a file that only this
// user can read (%LOCALAPPDATA%\varnel, ~/.local/share/varnel). Everything in
// the identity can be read by anyone who can see the file; without the code
// another user could write a mark that makes the owner's next sort remove
// the owner's only copy.

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype secretLength = 32;

// Whether the file at `path` is this user's alone: no other user may read it.
bool isPrivate(const QString &path)
{
#ifdef Q_OS_WIN
    // Under the user's own profile, which Windows closes to other users.
    Q_UNUSED(path);
    return true;
#else
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
#endif
}

QByteArray readSecret(const QString &path)
{
    QFile file(path);
    if (!isPrivate(path) || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray secret = file.read(secretLength + 1);
    return secret.size() == secretLength ? secret : QByteArray();
}

// The user's secret, made the first time: written whole under a name of its
// own, then given the real name without replacing one another run made in
// the same instant. Empty when it can be neither read nor made: copies then
// go unmarked, and no move is ever finished for them.
QByteArray loadSecret()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder + u"/varnel"_s))
        return {};
    const QString path = folder + u"/varnel/copy-mark.key"_s;
    if (QByteArray secret = readSecret(path); !secret.isEmpty())
        return secret;
    std::array<quint32, secretLength / 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray secret(reinterpret_cast<const char *>(random.data()), secretLength);
    const QString draft = path + u'.' + QString::number(QRandomGenerator::system()->generate64(), 16);
    {
        QFile file(draft);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return {};
        if (file.write(secret) != secretLength || !file.flush()) {
            file.remove();
            return {};
        }
    }
    if (!QFile::rename(draft, path))
        QFile::remove(draft);
    return readSecret(path);
}

const QByteArray &secret()
{
    static std::once_flag loaded;
    static QByteArray value;
    std::call_once(loaded, [] { value = loadSecret(); });
    return value;
}

QByteArray identityText(const QString &original, const volume_copy::Identity &identity)
{
    return "2 " + QByteArray::number(identity.fileNumber) + ' ' + QByteArray::number(identity.length) + ' '
        + QByteArray::number(identity.writtenAt) + ' ' + QByteArray::number(identity.changedAt) + ' '
        + original.toUtf8();
}

QByteArray code(const QByteArray &text)
{
    return QMessageAuthenticationCode::hash(text, secret(), QCryptographicHash::Sha256).toHex();
}

} // namespace

namespace copy_mark {

QByteArray of(const QString &original, const volume_copy::Identity &identity)
{
    if (secret().isEmpty())
        return {};
    const QByteArray text = identityText(original, identity);
    return text + ' ' + code(text);
}

bool says(const QByteArray &mark, const QString &original, const volume_copy::Identity &identity)
{
    const QByteArray expected = of(original, identity);
    if (expected.isEmpty() || mark.size() != expected.size())
        return false;
    // Compared in full whatever differs first: the time taken tells nothing of the code.
    char difference = 0;
    for (qsizetype i = 0; i < mark.size(); ++i)
        difference |= char(mark[i] ^ expected[i]);
    return difference == 0;
}

} // namespace copy_mark
