#include "platform/local_file_system.h"
#include "platform/native_path.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// One folder, sorted by more than one run at once, or shared with another
// user, its category folder on another volume: no file is ever lost, and
// nobody else can make a run remove the user's file.
namespace {

QByteArray bytesOf(const QString &path)
{
    return nativePath(path);
}

dev_t deviceOf(const QString &path)
{
    struct stat status{};
    ::stat(bytesOf(path).constData(), &status);
    return status.st_dev;
}

// A folder on tmpfs, another volume than the test folder's; null when there is none.
std::unique_ptr<QTemporaryDir> otherVolume(const Fixture &fixture)
{
    auto folder = std::make_unique<QTemporaryDir>(u"/dev/shm/varnel-test-XXXXXX"_s);
    if (!folder->isValid() || deviceOf(folder->path()) == deviceOf(fixture.path()))
        return nullptr;
    return folder;
}

// Whether files in `folder` keep user extended attributes (tmpfs does from
// Linux 6.6 on): where they do not, no copy there is marked.
bool keepsMarks(const QString &folder)
{
    const QByteArray probe = bytesOf(folder + u"/.probe"_s);
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const bool keeps = fd >= 0 && ::fsetxattr(fd, "user.probe", "1", 1, 0) == 0;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
    }
    return keeps;
}

// Every file below `folders` (hidden ones included), by its bytes: how many
// files hold each.
QMap<QByteArray, int> filesByBytes(const QStringList &folders)
{
    QMap<QByteArray, int> found;
    for (const QString &folder : folders) {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            ++found[fileBytes(folder + u'/' + name)];
    }
    return found;
}

// A chosen folder on the test folder's volume whose Documents folder lies on
// tmpfs, as a category folder on another drive does (a bind mount: a
// category folder that is a link is refused).
struct AcrossVolumes {
    Fixture fixture;
    std::unique_ptr<QTemporaryDir> tmpfs = otherVolume(fixture);
    QString chosen = fixture.path();
    QString documents;
    std::unique_ptr<BindMount> shown;

    bool make()
    {
        if (!tmpfs)
            return false;
        documents = tmpfs->path() + u"/Documents"_s;
        if (!QDir().mkpath(documents) || !QDir().mkpath(chosen + u"/Documents"_s))
            return false;
        shown = std::make_unique<BindMount>(documents, chosen + u"/Documents"_s);
        return shown->isValid();
    }
};

} // namespace

class TestSharedFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two sorts of one folder at the same time, in two processes (two
    // windows, two users, two computers on one share): every file ends up in
    // exactly one place, whole. Each run either moves a file or finds it
    // moved or in use by the other; neither ever takes the other's copy for
    // the leftover of a move cut short.
    void twoRunsAtOnceLoseNothing()
    {
        constexpr int files = 2000;
        constexpr int trials = 10;
        for (int trial = 0; trial < trials; ++trial) {
            AcrossVolumes volumes;
            if (!volumes.make())
                QSKIP("needs root and a second file system (/dev/shm), to show a folder of it in the chosen folder");
            QMap<QByteArray, int> expected;
            for (int i = 0; i < files; ++i) {
                const QByteArray bytes = "report " + QByteArray::number(i) + ' ' + QByteArray(32768 + i % 4096, 'r');
                volumes.fixture.write(u"report"_s + QString::number(i) + u".pdf"_s, bytes);
                expected.insert(bytes, 1);
            }
            QProcess first;
            QProcess second;
            first.start(QStringLiteral(VARNEL_SORT_HELPER), {volumes.chosen});
            second.start(QStringLiteral(VARNEL_SORT_HELPER), {volumes.chosen});
            QVERIFY(first.waitForFinished(240000) && second.waitForFinished(240000));
            QCOMPARE(first.exitCode(), 0);
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(filesByBytes({volumes.chosen, volumes.documents}), expected);
        }
    }

    // The one-file case, step by step: a second sort comes in the very
    // instant the first one's copy has its name and its original is still
    // there. It must not finish the first one's move (which would remove
    // the original that the first run then finds gone, and the first run
    // its copy): it leaves the file, and the first run finishes its move.
    void secondRunAtTheHandOverLeavesTheMoveAlone()
    {
        AcrossVolumes volumes;
        if (!volumes.make())
            QSKIP("needs root and a second file system (/dev/shm), to show a folder of it in the chosen folder");
        if (!keepsMarks(volumes.documents))
            QSKIP("this kernel's tmpfs keeps no user attributes: no copy there is marked, so none can be taken for "
                  "a leftover");
        const QByteArray bytes = "the only copy of the report";
        const QString original = volumes.fixture.write(u"report.pdf"_s, bytes);
        const QString sorted = volumes.documents + u"/report.pdf"_s;

        QByteArray secondRun;
        LocalFileSystem disk;
        disk.setAfterCopyNamed([&] {
            QProcess sort;
            sort.start(QStringLiteral(VARNEL_SORT_HELPER), {volumes.chosen});
            sort.waitForFinished(60000);
            secondRun = sort.readAllStandardOutput().trimmed() + ' ' + sort.readAllStandardError().trimmed();
        });
        disk.moveByCopy(original, sorted);

        QCOMPARE(secondRun, "Sorted 0 files, 1 failed Not moved:\nreport.pdf: in use by another program");
        QCOMPARE(fileBytes(sorted), bytes);
        QVERIFY(!QFileInfo::exists(original));
        QCOMPARE(filesByBytes({volumes.chosen, volumes.documents}), (QMap<QByteArray, int>{{bytes, 1}}));
    }

    void forgedMarkKeepsTheOwnersFile_data()
    {
        QTest::addColumn<QString>("forged");
        // What anyone who may look at the file can write: the path, inode,
        // length and times, as a mark of old said them.
        QTest::newRow("a mark of the original's identity") << u"identity"_s;
        // The same with a code made up: the real one is made with a secret
        // only the owner can read.
        QTest::newRow("the identity and a guessed code") << u"guessed code"_s;
    }

    // Another user who may write into a shared category folder puts a file
    // there under the owner's file's name, with its length and times and a
    // mark naming the owner's file. The owner's next sort must not take it
    // for the copy of a move cut short (and remove the owner's file): it
    // moves the owner's file under a numbered name, and the other user's
    // file stays as it is.
    void forgedMarkKeepsTheOwnersFile()
    {
        QFETCH(QString, forged);
        if (::geteuid() != 0)
            QSKIP("needs root, to forge the mark as another user (nobody)");
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user \"nobody\" on this machine");
        AcrossVolumes volumes;
        if (!volumes.make())
            QSKIP("needs root and a second file system (/dev/shm), to show a folder of it in the chosen folder");
        if (!keepsMarks(volumes.documents))
            QSKIP("this kernel's tmpfs keeps no user attributes: no mark can be written there, forged or not");
        // The shared folder, writable by all; the owner's folder readable by all.
        for (const auto &[path, mode] : {std::pair{volumes.chosen, 0755}, std::pair{volumes.tmpfs->path(), 0755},
                                         std::pair{volumes.documents, 0777}})
            QCOMPARE(::chmod(bytesOf(path).constData(), mode_t(mode)), 0);
        const QByteArray bytes(64 * 1024, 'o');
        const QString original = volumes.fixture.write(u"report.pdf"_s, bytes);
        QCOMPARE(::chmod(bytesOf(original).constData(), 0644), 0);
        const QString planted = volumes.documents + u"/report.pdf"_s;

        // Everything the forger needs is found out first: the child of a
        // process with threads makes only plain system calls.
        struct stat owners{};
        QCOMPARE(::stat(bytesOf(original).constData(), &owners), 0);
        const auto time = [](const timespec &at) -> QByteArray {
            return QByteArray::number(qlonglong(at.tv_sec)) + '.' + QByteArray::number(qlonglong(at.tv_nsec));
        };
        const auto nanoseconds = [](const timespec &at) -> QByteArray {
            return QByteArray::number(qlonglong(at.tv_sec) * 1000000000 + at.tv_nsec);
        };
        const QByteArray mark = forged == u"identity"
            ? QByteArray("1 " + QByteArray::number(qulonglong(owners.st_ino)) + ' '
                         + QByteArray::number(qlonglong(owners.st_size)) + ' ' + time(owners.st_mtim) + ' '
                         + time(owners.st_ctim) + ' ' + bytesOf(original))
            : "2 " + QByteArray::number(qulonglong(owners.st_ino)) + ' ' + QByteArray::number(qlonglong(owners.st_size))
                + ' ' + nanoseconds(owners.st_mtim) + ' ' + nanoseconds(owners.st_ctim) + ' ' + original.toUtf8() + ' '
                + QByteArray(64, 'a');
        QProcess forger;
        forger.start(QCoreApplication::applicationFilePath(),
                     {u"--plant"_s, planted, QString::number(owners.st_size), QString::number(owners.st_atim.tv_sec),
                      QString::number(owners.st_atim.tv_nsec), QString::number(owners.st_mtim.tv_sec),
                      QString::number(owners.st_mtim.tv_nsec), QString::fromLatin1(mark.toHex())});
        QVERIFY(forger.waitForFinished(60000));
        QCOMPARE(forger.exitCode(), 0);
        const QByteArray plantedBytes = fileBytes(planted);

        SortingProvider provider;
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, volumes.chosen));
        await(provider.sortFiles());
        QCOMPARE(provider.statusMessage(), u"Successfully sorted 1 files!"_s);
        QCOMPARE(fileBytes(volumes.documents + u"/report_1.pdf"_s), bytes);
        QCOMPARE(fileBytes(planted), plantedBytes);
        QVERIFY(!QFileInfo::exists(original));
    }
};

// The other user's part, in a process of its own: as nobody, a file at the
// given path with the given length, times and mark.
//   tst_shared_folder --plant <path> <length> <atime s> <ns> <mtime s> <ns> <mark in hex>
int plantAsNobody(char **argv)
{
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        return 3;
    const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::ftruncate(fd, std::atoll(argv[3])) != 0)
        return 4;
    const QByteArray mark = QByteArray::fromHex(argv[8]);
    const timespec times[2] = {{std::atoll(argv[4]), std::atol(argv[5])}, {std::atoll(argv[6]), std::atol(argv[7])}};
    const bool done = ::fsetxattr(fd, "user.varnel.copy-of", mark.constData(), std::size_t(mark.size()), 0) == 0
        && ::futimens(fd, times) == 0;
    ::close(fd);
    return done ? 0 : 5;
}

int main(int argc, char **argv)
{
    if (argc == 9 && std::strcmp(argv[1], "--plant") == 0)
        return plantAsNobody(argv);
    QCoreApplication app(argc, argv);
    TestSharedFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shared_folder.moc"
