#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// One Varnel per user. The first start holds a lock file and listens on a
// local socket that only this user can reach; a later start finds the lock
// taken, asks the first one through that socket to show its window, and ends.
// On Windows the first start also holds a named mutex, "Local\<name>Running",
// by which the installer sees that Varnel runs in this session.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `name` is "Varnel" for the app; tests give their own, so they never
    // meet a real Varnel.
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True: this process is the one that runs, and showRequested() follows
    // every later start. False: another one runs and has been asked to show
    // its window; this process should end.
    bool claim();

    // The lock file and the socket's name; the socket is a file beside the
    // lock on Linux and a named pipe on Windows.
    QString lockFilePath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

signals:
    void showRequested();

private:
    SingleInstance(const QString &name, const QString &folder, QObject *parent);
    void listen();
    void readRequest(class QLocalSocket *socket);
    void askRunningInstanceToShow();

    QString m_lockPath;
    QString m_serverName;
    QString m_mutexName;
    QLockFile m_lock;
    QLocalServer m_server;
    void *m_runningMutex = nullptr;
};
