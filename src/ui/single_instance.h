#pragma once

#include "instance_lock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

// One Varnel per user. The first start holds the instance lock and listens
// on a local socket that only this user can reach; a later start finds the
// lock held, asks the first one through that socket to show its window and,
// once it answers, ends. A first one that does not answer within a few
// seconds (hung, or stopped in a debugger) is left alone and the later start
// opens a window of its own: better two windows than none.
// On Windows the running Varnel also holds a named mutex,
// "Local\<name>Running", by which the installer sees that Varnel runs in
// this session.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `name` is "Varnel" for the app; tests give their own, so they never
    // meet a real Varnel.
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True: this process runs its window, and showRequested() follows every
    // later start. False: another one runs and has shown its window; this
    // process should end. Claim on the thread that lives as long as the app.
    bool claim();

    // The lock (a file on Linux, a mutex's name on Windows) and the socket's
    // name; the socket is a file beside the lock on Linux and a named pipe on
    // Windows.
    QString lockName() const { return m_lock.name(); }
    QString serverName() const { return m_serverName; }

signals:
    void showRequested();

private:
    SingleInstance(const QString &name, const QString &folder, QObject *parent);
    void listen();
    void readRequest(class QLocalSocket *socket);
    bool askRunningInstanceToShow();

    InstanceLock m_lock;
    QString m_serverName;
    QString m_installerMutexName;
    QLocalServer m_server;
    void *m_installerMutex = nullptr;
};
