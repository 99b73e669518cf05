#include "instance_lock.h"

#include <QtGlobal>

#include <iterator>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

// Several users may share a session ("Run as" another user): the mutex
// carries the user's name, which holds no backslash.
QString userName()
{
    wchar_t name[256 + 1];
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size))
        return u"user"_s;
    return QString::fromWCharArray(name);
}

} // namespace

// Local\ names are this session's own.
InstanceLock::InstanceLock(const QString &name, const QString &)
    : m_name(u"Local\\"_s + name + u'-' + userName())
{
}

InstanceLock::~InstanceLock()
{
    if (m_owned)
        ReleaseMutex(m_mutex);
    if (m_mutex)
        CloseHandle(m_mutex);
}

InstanceLock::Result InstanceLock::tryTake()
{
    if (m_owned)
        return Result::Taken;
    if (!m_mutex)
        m_mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(m_name.utf16()));
    if (!m_mutex) {
        m_error = qt_error_string(int(GetLastError()));
        return Result::Failed;
    }
    switch (WaitForSingleObject(m_mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:   // its owner ended without letting go: a crash or a kill
        m_owned = true;
        return Result::Taken;
    case WAIT_TIMEOUT:
        return Result::HeldByAnother;
    default:
        m_error = qt_error_string(int(GetLastError()));
        return Result::Failed;
    }
}
