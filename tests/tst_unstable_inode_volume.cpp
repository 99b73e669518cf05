#include "platform/native_path.h"
#include "platform/off_thread.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Sorting and unsorting on a volume with neither RENAME_NOREPLACE nor hard
// links whose inode numbers are not stable, as on sshfs and SMB/CIFS shares:
// the moves' last resort (a placeholder reserving the name) must leave no
// empty file behind when a rename fails, and must never remove a file that
// another client put there. The volume is a FUSE file system made for the
// test (unstable_inode_fs.cpp), which also plays the other client.
namespace {

dev_t deviceOf(const QString &path)
{
    struct stat status{};
    return ::stat(nativePath(path).constData(), &status) == 0 ? status.st_dev : dev_t(0);
}

// The mounted volume, unmounted again however the test ends.
class Mount
{
public:
    ~Mount()
    {
        // Nothing of ours may keep the volume busy: the disk worker lets go
        // of its folders when a run ends.
        offThread([] {}).waitForFinished();
        if (process.state() != QProcess::NotRunning) {
            QProcess::execute(systemTool(u"fusermount3"_s), {u"-u"_s, mountPoint});
            if (!process.waitForFinished(10000)) {
                QProcess::execute(systemTool(u"fusermount3"_s), {u"-u"_s, u"-z"_s, mountPoint});
                process.kill();
                process.waitForFinished();
            }
        }
    }
    QProcess process;
    QString mountPoint;
};

// Another program busy in the folder for as long as it runs: it makes files
// of its own there and renames them (without extensions, so that no scan
// plans them). Stopped when it goes out of scope.
class BusyNeighbour
{
public:
    explicit BusyNeighbour(const QString &folder)
    {
        const QByteArray base = nativePath(folder) + "/client-";
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        for (unsigned n = 0;; ++n) {
            const QByteArray made = base + QByteArray::number(n);
            const QByteArray renamed = made + "-renamed";
            const int fd = ::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                [[maybe_unused]] const auto written = ::write(fd, "theirs", 6);
                ::close(fd);
            }
            ::rename(made.constData(), renamed.constData());
            if (n >= 20)
                ::unlink(QByteArray(base + QByteArray::number(n - 20) + "-renamed").constData());
            ::usleep(500);
        }
    }
    ~BusyNeighbour()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool isRunning() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// Every file below `root` but the neighbour's, by relative path, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (!it.fileName().startsWith(u"client-"_s))
            files.insert(relative, fileBytes(path));
    }
    return files;
}

QStringList emptyFiles(const QMap<QString, QByteArray> &files)
{
    QStringList empty;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.value().isEmpty())
            empty.append(it.key());
    }
    return empty;
}

} // namespace

class TestUnstableInodeVolume : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lastResortLeavesNothingBehind()
    {
#ifndef VARNEL_UNSTABLE_INODE_FS
        QSKIP("built without libfuse3-dev (scripts/setup.sh installs it): no test volume");
#else
        if (!QFile::exists(u"/dev/fuse"_s))
            QSKIP("no /dev/fuse on this machine");
        QVERIFY2(!systemTool(u"fusermount3"_s).isEmpty(), "fusermount3 is missing (scripts/setup.sh installs fuse3)");
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString backing = scratch.filePath(u"backing"_s);
        const QString downloads = backing + u"/Downloads"_s;
        const QMap<QString, QByteArray> before{
            {u"a.jpg"_s, "new a"},
            {u"Images/a.jpg"_s, "earlier a"},
            {u"b.pdf"_s, "b"},
            {u"c.mp3"_s, "c"},
            {u"empty.txt"_s, ""},  // an empty file of the user's, to be moved like any other
            {u"flaky-3.mp3"_s, "its move fails"},
            {u"vanishing-1.jpg"_s, "moved away by another client"},
            {u"contested-2.pdf"_s, "its name is taken by another client"},
        };
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QVERIFY(QDir().mkpath(QFileInfo(downloads + u'/' + it.key()).path()));
            QFile file(downloads + u'/' + it.key());
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size());
        }

        Mount mount;
        mount.mountPoint = scratch.filePath(u"mounted"_s);
        QVERIFY(QDir().mkpath(mount.mountPoint));
        mount.process.setProcessChannelMode(QProcess::MergedChannels);
        mount.process.start(QStringLiteral(VARNEL_UNSTABLE_INODE_FS), {backing, mount.mountPoint, u"-f"_s, u"-s"_s});
        // Started before it is asked whether it runs: the volume can be
        // mounted before the process is told running.
        QVERIFY2(mount.process.waitForStarted(20000), qPrintable(mount.process.errorString()));
        QVERIFY2(QTest::qWaitFor([&] { return deviceOf(mount.mountPoint) != deviceOf(scratch.path())
                                              || mount.process.state() == QProcess::NotRunning; }, 20000)
                     && mount.process.state() == QProcess::Running,
                 qPrintable(QString(u"the test volume did not mount: "_s + QString::fromLocal8Bit(mount.process.readAll()))));
        const QString folder = mount.mountPoint + u"/Downloads"_s;

        // The volume is what the test needs: a file's number through its
        // descriptor is not the one through its path.
        {
            const QByteArray path = nativePath(QString(folder + u"/b.pdf"_s));
            const int fd = ::open(path.constData(), O_RDONLY);
            QVERIFY(fd >= 0);
            struct stat byDescriptor{};
            struct stat byPath{};
            QCOMPARE(::fstat(fd, &byDescriptor), 0);
            QCOMPARE(::stat(path.constData(), &byPath), 0);
            ::close(fd);
            QVERIFY(byDescriptor.st_ino != byPath.st_ino);
        }

        {
            SortingProvider provider;
            provider.toggleDryRun(false);
            QVERIFY(selectAndScan(provider, folder));
            QCOMPARE(provider.previewOperations().size(), 7);
            const BusyNeighbour neighbour(folder);
            QVERIFY(neighbour.isRunning());
            // It is at work in the folder when the sort begins.
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(folder + u"/client-1-renamed"_s); }, 20000));
            await(provider.sortFiles());
            QCOMPARE(provider.statusMessage(), u"Sorted 4 files, 3 failed"_s);
            const auto sorted = filesBelow(downloads);
            // The user's empty file, moved, and the other client's: no placeholder of ours.
            QCOMPARE(emptyFiles(sorted), (QStringList{u"Documents/contested-2.pdf"_s, u"Documents/empty.txt"_s}));
            QCOMPARE(sorted.value(u"Images/a_1.jpg"_s), before.value(u"a.jpg"_s));

            await(provider.unsortFiles());
            QVERIFY(QTest::qWaitFor([&] { return !provider.isScanning(); }));
            QCOMPARE(provider.statusMessage(), u"7 files found"_s);
        }

        QMap<QString, QByteArray> expected = before;
        expected.insert(u"vanishing-1.jpg.moved-by-another-client"_s, expected.take(u"vanishing-1.jpg"_s));
        expected.insert(u"Documents/contested-2.pdf"_s, QByteArray());  // the other client's
        QCOMPARE(filesBelow(downloads), expected);
#endif
    }
};

QTEST_GUILESS_MAIN(TestUnstableInodeVolume)
#include "tst_unstable_inode_volume.moc"
