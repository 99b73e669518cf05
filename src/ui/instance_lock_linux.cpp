#include "instance_lock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

InstanceLock::InstanceLock(const QString &name, const QString &folder)
    : m_name(folder + u'/' + name + u".lock"_s)
{
}

// Closing the file drops the lock. The file stays: a start that opened it
// just before it were removed would lock a file no later start sees.
InstanceLock::~InstanceLock()
{
    if (m_file >= 0)
        ::close(m_file);
}

InstanceLock::Result InstanceLock::tryTake()
{
    if (m_file >= 0)
        return Result::Taken;
    const int file = ::open(QFile::encodeName(m_name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(file);
        if (error == EWOULDBLOCK)
            return Result::HeldByAnother;
        m_error = QString::fromLocal8Bit(std::strerror(error));
        return Result::Failed;
    }
    m_file = file;
    // Whatever an earlier Varnel wrote there goes; the process id is for a
    // person who looks, nothing reads it.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(file, 0) != 0 || ::write(file, pid.constData(), size_t(pid.size())) < 0) {
        // The lock is held all the same.
    }
    return Result::Taken;
}
