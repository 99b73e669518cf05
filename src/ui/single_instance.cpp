#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstance, "varnel.instance", QtWarningMsg)

namespace {

// What a later start sends, and what the running Varnel answers once its
// window is shown: one short line each.
constexpr QByteArrayView showRequest = "show\n";
constexpr QByteArrayView shownAnswer = "shown\n";

// How long a later start waits for the running Varnel to answer, in all.
constexpr int handOverMilliseconds = 5000;

// A folder of this user's alone: the lock and, on Linux, the socket live
// there, so no other user can take their place.
QString privateFolder()
{
#ifdef Q_OS_WIN
    return QDir::tempPath();   // %LOCALAPPDATA%\Temp
#else
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);   // $XDG_RUNTIME_DIR, mode 0700
#endif
}

QString serverNameFor(const QString &folder, const QString &name)
{
#ifdef Q_OS_WIN
    // Named pipes share one namespace per machine: the user's own folder,
    // hashed, keeps each user's pipe apart.
    const QByteArray folderHash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return name + u'-' + QString::fromLatin1(folderHash);
#else
    return folder + u'/' + name + u".socket"_s;
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : SingleInstance(name, privateFolder(), parent)
{
}

SingleInstance::SingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_lock(name, folder)
    , m_serverName(serverNameFor(folder, name))
    , m_installerMutexName(u"Local\\"_s + name + u"Running"_s)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            readRequest(socket);
        }
    });
}

SingleInstance::~SingleInstance()
{
    m_server.close();
#ifdef Q_OS_WIN
    if (m_installerMutex)
        CloseHandle(m_installerMutex);
#endif
}

bool SingleInstance::claim()
{
    switch (m_lock.tryTake()) {
    case InstanceLock::Result::Taken:
        listen();
        return true;
    case InstanceLock::Result::Failed:
        // The lock cannot be had at all: better one Varnel too many than none.
        qCWarning(lcInstance) << "Cannot lock" << m_lock.name() << ":" << m_lock.errorString()
                              << "- starting without the single-instance check";
        return true;
    case InstanceLock::Result::HeldByAnother:
        break;
    }
    if (askRunningInstanceToShow())
        return false;
    qCWarning(lcInstance) << "Varnel runs already but does not answer - opening a window of its own";
    // Later starts reach this one from now on where the system lets it take
    // over the socket (Linux); on Windows they may still meet the hung one.
    listen();
    return true;
}

void SingleInstance::listen()
{
#ifdef Q_OS_WIN
    if (!m_installerMutex)
        m_installerMutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(m_installerMutexName.utf16()));
#endif
    // A socket left by a Varnel that crashed (or one that hangs, when this
    // start runs in its place).
    QLocalServer::removeServer(m_serverName);
    if (!m_server.listen(m_serverName))
        qCWarning(lcInstance) << "Cannot listen on" << m_serverName << ":" << m_server.errorString();
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        if (socket->readLine(64) == showRequest) {
            emit showRequested();
            socket->write(shownAnswer.data(), shownAnswer.size());
        }
    }
    // Nothing but short lines is ever sent: anything longer is not ours.
    if (socket->bytesAvailable() > 64)
        socket->abort();
}

bool SingleInstance::askRunningInstanceToShow()
{
    // The first start may be between taking the lock and listening, or busy
    // building its window: give it a few seconds, in all.
    const QDeadlineTimer deadline(handOverMilliseconds);
    const auto remaining = [&deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(qMin(1000, remaining())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
#ifdef Q_OS_WIN
    // Windows lets only the program the user just started bring a window to
    // the front: hand that right to the running Varnel.
    ULONG serverProcess = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &serverProcess))
        AllowSetForegroundWindow(serverProcess);
#endif
    // On Windows the write ends only once the running Varnel has read it.
    socket.write(showRequest.data(), showRequest.size());
    const bool delivered = socket.bytesToWrite() == 0 || socket.waitForBytesWritten(remaining());
    // Taking the request is not enough: a Varnel whose window hangs would
    // leave the user with none.
    bool answered = false;
    if (delivered) {
        while (!socket.canReadLine() && socket.waitForReadyRead(remaining())) {
        }
        answered = socket.canReadLine() && socket.readLine(64) == shownAnswer;
    }
    if (!answered)
        qCWarning(lcInstance) << "No answer from the running Varnel:" << socket.errorString();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return answered;
}
