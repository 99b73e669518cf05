#include "platform/file_system_error.h"
#include "platform/local_file_system.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// FAT and exFAT through FUSE refuse both renameat2(RENAME_NOREPLACE) and
// link(), while a plain rename works. Moves must still work there, and must
// still never replace a file. These primitives behave like that file system's.
namespace {

std::atomic_int renameNoReplaceCalls{0};
std::atomic_int linkCalls{0};
// The name (last component) at which another program puts a file of its own
// just before the next move to it, once; set before a run starts.
std::string appearsAt;
const QByteArray intruderBytes = "another program's file";

bool endsWithName(const char *path, const std::string &name)
{
    const std::size_t length = std::strlen(path);
    if (name.empty() || length < name.size())
        return false;
    const char *tail = path + length - name.size();
    return std::strcmp(tail, name.c_str()) == 0 && (tail == path || tail[-1] == '/');
}

int renameWithoutNoReplace(int, const char *, int toFolder, const char *to)
{
    ++renameNoReplaceCalls;
    if (endsWithName(to, appearsAt)) {
        appearsAt.clear();
        const int fd = ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const auto written = ::write(fd, intruderBytes.constData(), std::size_t(intruderBytes.size()));
            ::close(fd);
        }
    }
    errno = EINVAL;  // what the kernel says when the file system does not know the flag
    return -1;
}

int linkRefused(int, const char *, int, const char *)
{
    ++linkCalls;
    errno = EPERM;  // "the file system does not support hard links"
    return -1;
}

// What another program does in the instant between the placeholder and the
// rename over it, once; and whether that rename then fails.
enum class Intruder { none, createsExclusively, renamesOver };
Intruder intruder = Intruder::none;
bool renameFails = false;
int intruderCreateError = 0;  // errno of the intruder's exclusive create
// The rename itself never replaces a file (EEXIST), as on Debian 13's fusefat.
bool renameNeverReplaces = false;

int renameStepping(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (intruder == Intruder::createsExclusively) {
        const int fd = ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        intruderCreateError = fd >= 0 ? 0 : errno;
        if (fd >= 0)
            ::close(fd);
    } else if (intruder == Intruder::renamesOver) {
        const std::string own = std::string(to) + ".theirs";
        const int fd = ::openat(toFolder, own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        [[maybe_unused]] const auto written = ::write(fd, intruderBytes.constData(), std::size_t(intruderBytes.size()));
        ::close(fd);
        ::renameat(toFolder, own.c_str(), toFolder, to);
    }
    intruder = Intruder::none;
    if (renameFails) {
        errno = EIO;
        return -1;
    }
    struct stat taken{};
    if (renameNeverReplaces && ::fstatat(toFolder, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}

constexpr LocalFileSystem::RenameCalls fatLike{&renameWithoutNoReplace, &linkRefused, &renameStepping};

// The real disk with those primitives, renames refused on request (so that
// every file is copied, and the copy renamed into place).
class FatLikeDisk final : public ForwardingFileSystem
{
public:
    bool refuseRenames = false;

    FatLikeDisk() : ForwardingFileSystem(std::make_shared<LocalFileSystem>(fatLike)) {}

    ListedFiles listFiles(const QString &path) override { return inNameOrder(ForwardingFileSystem::listFiles(path)); }
    void renameFile(FileInFolder from, FileInFolder to) override
    {
        if (refuseRenames)
            throw FileSystemError(u"Cannot move '"_s + from.path() + u"': Invalid cross-device link"_s,
                                  FileSystemError::Kind::otherVolume);
        ForwardingFileSystem::renameFile(from, to);
    }
};

} // namespace

class TestNoReplaceFallback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        renameNoReplaceCalls = 0;
        linkCalls = 0;
        appearsAt.clear();
        intruder = Intruder::none;
        renameFails = false;
        intruderCreateError = 0;
        renameNeverReplaces = false;
    }

    void targetTakenRefusesTheMove_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << u"file"_s;
        QTest::newRow("dangling link") << u"dangling link"_s;
        QTest::newRow("empty folder") << u"empty folder"_s;
    }

    // Whatever is at the target, even a link that leads nowhere, refuses the
    // move as "File exists", as renameat2(RENAME_NOREPLACE) would.
    void targetTakenRefusesTheMove()
    {
        QFETCH(QString, kind);
        Fixture folder;
        const QString from = folder.write(u"a.txt"_s, "mine");
        const QString to = folder.path(u"b.txt"_s);
        if (kind == u"file")
            folder.write(u"b.txt"_s, "theirs");
        else if (kind == u"dangling link")
            QVERIFY(QFile::link(folder.path(u"nowhere.txt"_s), to));
        else
            QVERIFY(QDir(folder.path()).mkdir(u"b.txt"_s));
        const auto before = folder.tree();
        const auto foldersBefore = folder.folders();

        LocalFileSystem disk(fatLike);
        for (const bool copy : {false, true}) {
            QString failure;
            try {
                copy ? disk.moveByCopy(from, to) : disk.renameFile(fileAt(from), fileAt(to));
            } catch (const FileSystemError &error) {
                failure = error.message();
            }
            QVERIFY2(failure.endsWith(u"File exists"_s), qPrintable(failure));
            QCOMPARE(folder.tree(), before);  // no temporary copy left behind either
            QCOMPARE(folder.folders(), foldersBefore);
            QCOMPARE(QFileInfo(to).isSymLink(), kind == u"dangling link");
        }
        QVERIFY(renameNoReplaceCalls >= 2);
        QVERIFY(linkCalls >= 2);

        // A free name still works, renamed or copied.
        disk.renameFile(fileAt(from), fileAt(folder.path(u"c.txt"_s)));
        disk.moveByCopy(folder.path(u"c.txt"_s), folder.path(u"d.txt"_s));
        QCOMPARE(folder.read(u"d.txt"_s), "mine");
        QVERIFY(!folder.exists(u"a.txt"_s) && !folder.exists(u"c.txt"_s));
    }

    void sortAndUnsortWithoutNoReplaceOrLinks_data()
    {
        QTest::addColumn<bool>("refuseRenames");
        QTest::addColumn<bool>("neverReplaces");
        QTest::newRow("renamed") << false << false;
        QTest::newRow("copied, then renamed into place") << true << false;
        // Such a rename refuses even the placeholder made for the move.
        QTest::newRow("renamed, on a volume whose rename never replaces") << false << true;
        QTest::newRow("copied, on a volume whose rename never replaces") << true << true;
    }

    // Every file moves, a taken name in a category folder is never replaced,
    // and an unsort never replaces a file that took a source path again.
    void sortAndUnsortWithoutNoReplaceOrLinks()
    {
        QFETCH(bool, refuseRenames);
        QFETCH(bool, neverReplaces);
        renameNeverReplaces = neverReplaces;
        Fixture folder;
        folder.write(u"a.jpg"_s, "new a");
        folder.write(u"b.pdf"_s, "b");
        folder.write(u"c.mp3"_s, "c");
        folder.write(u"Images/a.jpg"_s, "earlier a");

        auto disk = std::make_shared<FatLikeDisk>();
        disk->refuseRenames = refuseRenames;
        SortingProvider provider(disk);
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, folder.path()));
        QCOMPARE(provider.previewOperations().size(), 3);
        await(provider.sortFiles());
        QCOMPARE(provider.statusMessage(), u"Successfully sorted 3 files!"_s);
        QVERIFY(renameNoReplaceCalls >= 3);
        QVERIFY(linkCalls >= 3);
        const QMap<QString, QByteArray> sorted{{u"Images/a.jpg"_s, "earlier a"},
                                               {u"Images/a_1.jpg"_s, "new a"},
                                               {u"Documents/b.pdf"_s, "b"},
                                               {u"Music/c.mp3"_s, "c"}};
        QCOMPARE(folder.tree(), sorted);

        folder.write(u"b.pdf"_s, "a new b");  // the name is taken again before the unsort
        await(provider.unsortFiles());
        QVERIFY(QTest::qWaitFor([&] { return !provider.isScanning(); }));
        const QMap<QString, QByteArray> unsorted{{u"Images/a.jpg"_s, "earlier a"},
                                                 {u"a.jpg"_s, "new a"},
                                                 {u"b.pdf"_s, "a new b"},
                                                 {u"Documents/b.pdf"_s, "b"},
                                                 {u"c.mp3"_s, "c"}};
        QCOMPARE(folder.tree(), unsorted);
    }

    void fileAppearingAtTheTargetIsNotReplaced_data()
    {
        QTest::addColumn<bool>("inUnsort");
        QTest::newRow("sort") << false;
        QTest::newRow("unsort") << true;
    }

    // Another program puts a file at the target after the run found the name
    // free and before the move: the look before the plain rename sees it.
    void fileAppearingAtTheTargetIsNotReplaced()
    {
        QFETCH(bool, inUnsort);
        Fixture folder;
        folder.write(u"a.jpg"_s, "a");
        folder.write(u"b.pdf"_s, "b");
        folder.write(u"c.mp3"_s, "c");
        QVERIFY(QDir(folder.path()).mkdir(u"Documents"_s));

        auto disk = std::make_shared<FatLikeDisk>();
        SortingProvider provider(disk);
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, folder.path()));
        if (!inUnsort)
            appearsAt = "b.pdf";
        await(provider.sortFiles());
        QCOMPARE(provider.statusMessage(), u"Successfully sorted 3 files!"_s);
        if (!inUnsort) {
            // The reserved name was found taken: the file took the next one.
            QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{{u"Images/a.jpg"_s, "a"},
                                                               {u"Documents/b_1.pdf"_s, "b"},
                                                               {u"Documents/b.pdf"_s, intruderBytes},
                                                               {u"Music/c.mp3"_s, "c"}}));
            return;
        }
        appearsAt = "b.pdf";
        await(provider.unsortFiles());
        QVERIFY(QTest::qWaitFor([&] { return !provider.isScanning(); }));
        QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{{u"a.jpg"_s, "a"},
                                                           {u"b.pdf"_s, intruderBytes},
                                                           {u"Documents/b.pdf"_s, "b"},
                                                           {u"c.mp3"_s, "c"}}));
    }

    // The last resort reserves the name before it renames: another program
    // stepping in between finds the name taken, and a rename that fails
    // takes away only the placeholder it made.
    void placeholderWithAnIntruderBetweenTheSteps_data()
    {
        QTest::addColumn<int>("stepping");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QByteArray>("atTarget");  // empty: nothing there
        QTest::newRow("nobody steps in") << int(Intruder::none) << false << QByteArray("mine");
        QTest::newRow("a program creates the file exclusively") << int(Intruder::createsExclusively) << false
                                                                << QByteArray("mine");
        QTest::newRow("the rename fails") << int(Intruder::none) << true << QByteArray();
        QTest::newRow("the rename fails after a program renamed its file over the name")
            << int(Intruder::renamesOver) << true << intruderBytes;
    }

    void placeholderWithAnIntruderBetweenTheSteps()
    {
        QFETCH(int, stepping);
        QFETCH(bool, fails);
        QFETCH(QByteArray, atTarget);
        Fixture folder;
        const QString from = folder.write(u"a.txt"_s, "mine");
        const QString to = folder.path(u"b.txt"_s);
        intruder = Intruder(stepping);
        renameFails = fails;
        LocalFileSystem disk(fatLike);
        const QString failure = failureOf([&] { disk.renameFile(fileAt(from), fileAt(to)); });

        QCOMPARE(failure.isEmpty(), !fails);
        if (Intruder(stepping) == Intruder::createsExclusively)
            QCOMPARE(intruderCreateError, EEXIST);
        QCOMPARE(folder.exists(u"b.txt"_s), !atTarget.isEmpty());
        if (!atTarget.isEmpty())
            QCOMPARE(folder.read(u"b.txt"_s), atTarget);
        QCOMPARE(folder.exists(u"a.txt"_s), fails);
    }
};

QTEST_GUILESS_MAIN(TestNoReplaceFallback)
#include "tst_no_replace_fallback.moc"
