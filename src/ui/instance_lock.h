#pragma once

#include <QString>

// Held by the Varnel of this user that runs. The system lets go of it when
// that process ends, however it ends (closed, crashed, killed, the machine
// restarted), so nothing a dead Varnel leaves behind stops a start; a process
// id, which the system hands out again, decides nothing.
// Linux: flock() on a file in the user's private runtime folder. Windows: a
// mutex named after the user, owned by the running Varnel's main thread.
class InstanceLock
{
public:
    enum class Result { Taken, HeldByAnother, Failed };

    // `folder` is this user's private folder (where the lock file lives on
    // Linux); `name` tells one program's lock from another's.
    InstanceLock(const QString &name, const QString &folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    Result tryTake();

    // The lock file's path (Linux) or the mutex's name (Windows).
    QString name() const { return m_name; }
    // Why the last tryTake() failed.
    QString errorString() const { return m_error; }

private:
    QString m_name;
    QString m_error;
#ifdef Q_OS_WIN
    void *m_mutex = nullptr;
    bool m_owned = false;
#else
    int m_file = -1;
#endif
};
