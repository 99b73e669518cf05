// One Varnel at a time, on the real lock and local socket: a later start
// reaches the first one and steps back, in this process or another; a start
// after the first one ended or crashed runs itself, and so does one that
// finds a lock naming a live process or a first one that does not answer;
// the running window comes back to the front.
#include "bring_to_front.h"
#include "single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// What this program does when started by a test as "another Varnel".
enum ChildExit { ChildRuns = 10, ChildHandedOver = 11 };

// `--start NAME` claims NAME and ends at once, as a later start does.
// `--start-and-crash NAME` claims NAME and ends without any clean-up, leaving
// its lock file (and on Linux its socket) behind as a crash would.
// `--start-and-hang NAME` claims NAME, says "claimed" and never runs its
// event loop, as a Varnel whose window hangs.
int runAsChild(const QString &mode, const QString &name)
{
    SingleInstance instance(name);
    const bool runs = instance.claim();
    std::fflush(nullptr);
    if (mode == u"--start-and-crash"_s)
        std::_Exit(runs ? ChildRuns : ChildHandedOver);
    if (mode == u"--start-and-hang"_s && runs) {
        std::puts("claimed");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::minutes(5));
    }
    return runs ? ChildRuns : ChildHandedOver;
}

// A later start runs while this process's event loop goes on, as a running
// Varnel's does: on Windows a hand-over is written only as the first one
// reads it (Qt's pipes have no buffer), so a first one that waited without
// its event loop would never hear it.
int startChild(const QString &mode, const QString &name)
{
    QProcess child;
    QSignalSpy finished(&child, &QProcess::finished);
    child.start(QCoreApplication::applicationFilePath(), {mode, name});
    if (!finished.wait(60000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

// The same in this process: the later start on a thread of its own.
bool claimOnAnotherThread(const QString &name)
{
    auto later = std::async(std::launch::async, [name] { return SingleInstance(name).claim(); });
    if (!QTest::qWaitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000))
        qFatal("the later start did not end");
    return later.get();
}

// A name of this test's own, so no real Varnel is ever met.
QString uniqueName()
{
    static int count = 0;
    return u"VarnelTest%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++count);
}

// Where the lock file of earlier versions was: Qt's QLockFile, which judged
// a lock stale by whether the process it names still runs.
QString oldLockFilePath(const QString &name)
{
#ifdef Q_OS_WIN
    const QString folder = QDir::tempPath();
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
    return folder + u'/' + name + u".lock"_s;
}

#ifdef Q_OS_WIN
bool mutexExists(const QString &name)
{
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
    if (mutex)
        CloseHandle(mutex);
    return mutex != nullptr;
}
#endif

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aLaterStartHandsOverToTheFirst_data()
    {
        QTest::addColumn<bool>("inAnotherProcess");
        QTest::newRow("in this process") << false;
        QTest::newRow("in another process") << true;
    }

    void aLaterStartHandsOverToTheFirst()
    {
        QFETCH(bool, inAnotherProcess);
        const QString name = uniqueName();
        SingleInstance first(name);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QVERIFY(first.claim());

        if (inAnotherProcess)
            QCOMPARE(startChild(u"--start"_s, name), int(ChildHandedOver));
        else
            QVERIFY(!claimOnAnotherThread(name));
        QTRY_COMPARE(shown.count(), 1);

        // Every later start is heard, not just the first.
        QVERIFY(!claimOnAnotherThread(name));
        QTRY_COMPARE(shown.count(), 2);
    }

    void aStartAfterTheFirstEndedRunsItself_data()
    {
        QTest::addColumn<bool>("firstCrashed");
        QTest::newRow("the first one closed") << false;
        QTest::newRow("the first one crashed") << true;
    }

    void aStartAfterTheFirstEndedRunsItself()
    {
        QFETCH(bool, firstCrashed);
        const QString name = uniqueName();
        if (firstCrashed) {
            QCOMPARE(startChild(u"--start-and-crash"_s, name), int(ChildRuns));
#ifndef Q_OS_WIN
            QVERIFY2(QFileInfo::exists(SingleInstance(name).lockName()), "the crash left no lock file to test with");
#endif
        } else {
            SingleInstance first(name);
            QVERIFY(first.claim());
        }

        SingleInstance next(name);
        QSignalSpy shown(&next, &SingleInstance::showRequested);
        QVERIFY(next.claim());
        // It listens in its turn: a start after it hands over to it.
        QCOMPARE(startChild(u"--start"_s, name), int(ChildHandedOver));
        QTRY_COMPARE(shown.count(), 1);
    }

    // A Varnel killed long ago left a lock naming a process id that the
    // system has since given to another program, which runs: this process,
    // named as Qt's lock file names it, so that nothing in the file tells
    // the two apart.
    void aLockNamingAnotherLiveProgramDoesNotStopAStart()
    {
        const QString name = uniqueName();
        const QString path = oldLockFilePath(name);
        {
            QLockFile live(path + u".live"_s);
            QVERIFY(live.tryLock(0));
            QVERIFY(QFile::copy(path + u".live"_s, path));
        }
        qint64 pid = 0;
        QVERIFY(QLockFile(path).getLockInfo(&pid, nullptr, nullptr));
        QCOMPARE(pid, QCoreApplication::applicationPid());

        SingleInstance next(name);
        QSignalSpy shown(&next, &SingleInstance::showRequested);
        QVERIFY(next.claim());
        QCOMPARE(startChild(u"--start"_s, name), int(ChildHandedOver));
        QTRY_COMPARE(shown.count(), 1);
        QFile::remove(path);
    }

    // A first one that takes the lock and then never answers (its window
    // hangs) does not leave the user without a window.
    void aStartRunsItselfWhenTheFirstDoesNotAnswer()
    {
        const QString name = uniqueName();
        QProcess hung;
        hung.start(QCoreApplication::applicationFilePath(), {u"--start-and-hang"_s, name});
        QVERIFY(hung.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(hung.canReadLine() || hung.state() == QProcess::NotRunning, 60000);
        QCOMPARE(hung.readLine().trimmed(), QByteArray("claimed"));

        QVERIFY(SingleInstance(name).claim());
        hung.kill();
        hung.waitForFinished();
    }

    void onlyThisUserReachesIt()
    {
        SingleInstance first(uniqueName());
        QVERIFY(first.claim());
#ifdef Q_OS_WIN
        // Named pipes are machine-wide: the name is this user's own.
        QVERIFY(!first.serverName().contains(u'\\'));
#else
        // The socket is in the user's private runtime folder, and so is the lock.
        const QFileInfo socket(first.serverName());
        QVERIFY(socket.exists());
        QCOMPARE(socket.ownerId(), QFileInfo(QDir::homePath()).ownerId());
        QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(first.lockName()).path()).permissions()
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                        | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
#endif
    }

#ifdef Q_OS_WIN
    void theInstallerSeesItRunThroughItsMutex()
    {
        const QString name = uniqueName();
        const QString mutex = u"Local\\"_s + name + u"Running"_s;
        {
            auto first = std::make_unique<SingleInstance>(name);
            QVERIFY(!mutexExists(mutex));
            QVERIFY(first->claim());
            QVERIFY(mutexExists(mutex));
        }
        QVERIFY(!mutexExists(mutex));
    }
#endif

    void theRunningWindowComesToTheFront_data()
    {
        QTest::addColumn<Qt::WindowStates>("before");
        QTest::addColumn<bool>("visibleBefore");
        QTest::addColumn<Qt::WindowStates>("after");
        QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized) << true << Qt::WindowStates();
        QTest::newRow("minimised from maximised")
            << Qt::WindowStates(Qt::WindowMinimized | Qt::WindowMaximized) << true
            << Qt::WindowStates(Qt::WindowMaximized);
        QTest::newRow("maximised") << Qt::WindowStates(Qt::WindowMaximized) << true
                                   << Qt::WindowStates(Qt::WindowMaximized);
        QTest::newRow("hidden") << Qt::WindowStates() << false << Qt::WindowStates();
    }

    void theRunningWindowComesToTheFront()
    {
        QFETCH(Qt::WindowStates, before);
        QFETCH(bool, visibleBefore);
        QFETCH(Qt::WindowStates, after);
        QWindow window;
        window.resize(300, 200);
        window.setWindowStates(before);
        window.setVisible(visibleBefore);

        bringToFront(window);
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowStates(), after);
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3
        && (qstrcmp(argv[1], "--start") == 0 || qstrcmp(argv[1], "--start-and-crash") == 0
            || qstrcmp(argv[1], "--start-and-hang") == 0)) {
        QCoreApplication app(argc, argv);
        return runAsChild(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    }
    // A runtime folder of this test's own, as a desktop session gives each
    // user (mode 0700), so no real Varnel is ever met.
    QTemporaryDir runtimeFolder;
    QFile::setPermissions(runtimeFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
    QGuiApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
