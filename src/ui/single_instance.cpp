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

// What a later start sends: one short line.
constexpr QByteArrayView showRequest = "show\n";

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
    , m_lockPath(folder + u'/' + name + u".lock"_s)
    , m_serverName(serverNameFor(folder, name))
    , m_mutexName(u"Local\\"_s + name + u"Running"_s)
    , m_lock(m_lockPath)
{
    // A lock is stale only when its process is gone, however long it was held.
    m_lock.setStaleLockTime(0);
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
    if (m_runningMutex)
        CloseHandle(m_runningMutex);
#endif
}

bool SingleInstance::claim()
{
    if (m_lock.tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        // The lock cannot be written at all: better one Varnel too many than none.
        qCWarning(lcInstance) << "Cannot lock" << m_lockPath << "- starting without the single-instance check";
        return true;
    }
    askRunningInstanceToShow();
    return false;
}

void SingleInstance::listen()
{
#ifdef Q_OS_WIN
    m_runningMutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(m_mutexName.utf16()));
#endif
    // A socket left by a Varnel that crashed: the lock is ours, so it is stale.
    QLocalServer::removeServer(m_serverName);
    if (!m_server.listen(m_serverName))
        qCWarning(lcInstance) << "Cannot listen on" << m_serverName << ":" << m_server.errorString();
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        if (socket->readLine(64) == showRequest)
            emit showRequested();
    }
    // Nothing but short lines is ever sent: anything longer is not ours.
    if (socket->bytesAvailable() > 64)
        socket->abort();
}

void SingleInstance::askRunningInstanceToShow()
{
    QLocalSocket socket;
    // The first start may be between taking the lock and listening: give it
    // a few seconds.
    const QDeadlineTimer deadline(5000);
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(1000))
            break;
        if (deadline.hasExpired()) {
            qCWarning(lcInstance) << "Varnel runs already but does not answer:" << socket.errorString();
            return;
        }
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
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(5000))
        qCWarning(lcInstance) << "Could not ask the running Varnel to show its window:" << socket.errorString();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}
