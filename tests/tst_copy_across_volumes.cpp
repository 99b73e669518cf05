#include "platform/local_file_system.h"
#include "platform/native_path.h"
#include "platform/no_replace_rename_linux.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Moves to another volume on Linux: what a copy must carry, and what it must
// never do to a file another program is still changing.
namespace {

// Runs once, in the instant after the copy is complete and before it is
// renamed into place: where another program's change can least be seen.
std::function<void()> beforeFinalRename;

int renameNoReplaceStepping(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (beforeFinalRename)
        std::exchange(beforeFinalRename, nullptr)();
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

NoReplacePrimitives stepping()
{
    NoReplacePrimitives calls = systemNoReplacePrimitives();
    calls.renameNoReplace = &renameNoReplaceStepping;
    return calls;
}

QByteArray bytesOf(const QString &path)
{
    return nativePath(path);
}

struct stat statusOf(const QString &path)
{
    struct stat status{};
    ::lstat(bytesOf(path).constData(), &status);
    return status;
}

} // namespace

class TestCopyAcrossVolumes : public QObject
{
    Q_OBJECT

    // A folder on another file system than the fixture's: tmpfs.
    static std::unique_ptr<QTemporaryDir> otherVolume(const Fixture &fixture)
    {
        auto folder = std::make_unique<QTemporaryDir>(u"/dev/shm/varnel-test-XXXXXX"_s);
        if (!folder->isValid() || statusOf(folder->path()).st_dev == statusOf(fixture.path()).st_dev)
            return nullptr;
        return folder;
    }

private Q_SLOTS:
    // Data with a hole, the browser's origin attribute, permissions and times.
    void copyCarriesWhatTheFileCarries()
    {
        Fixture folder;
        const auto other = otherVolume(folder);
        if (!other)
            QSKIP("no second file system (/dev/shm) here");
        const QString from = folder.write(u"setup.exe"_s);
        const QByteArray head(4096, 'h');
        const QByteArray tail(4096, 't');
        const off_t length = off_t(8) << 20;
        {
            const int fd = ::open(bytesOf(from).constData(), O_WRONLY);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, head.constData(), head.size(), 0), ssize_t(head.size()));
            QCOMPARE(::pwrite(fd, tail.constData(), tail.size(), length - tail.size()), ssize_t(tail.size()));
            ::close(fd);
        }
        const QByteArray origin = "https://example.org/setup.exe";
        const bool sourceTakesAttributes =
            ::setxattr(bytesOf(from).constData(), "user.xdg.origin.url", origin.constData(), origin.size(), 0) == 0;
        QCOMPARE(::chmod(bytesOf(from).constData(), 0640), 0);
        const timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
        QCOMPARE(::utimensat(AT_FDCWD, bytesOf(from).constData(), times, 0), 0);

        LocalFileSystem disk;
        const QString to = other->path() + u"/setup.exe"_s;
        try {
            disk.renameFile(from, to);
            QFAIL("a rename reached another file system");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.kind(), FileSystemError::Kind::otherVolume);
        }
        disk.moveByCopy(from, to);

        QVERIFY(!QFileInfo::exists(from));
        const QByteArray copied = fileBytes(to);
        QCOMPARE(copied.size(), qsizetype(length));
        QCOMPARE(copied.first(head.size()), head);
        QCOMPARE(copied.last(tail.size()), tail);
        QVERIFY(copied.mid(head.size(), qsizetype(length) - head.size() - tail.size()).count('\0')
                == qsizetype(length) - head.size() - tail.size());
        const struct stat copy = statusOf(to);
        QVERIFY2(copy.st_blocks * 512 < length / 2, "the hole was written out");
        QCOMPARE(copy.st_mode & 07777, mode_t(0640));
        QCOMPARE(copy.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(copy.st_mtim.tv_nsec, times[1].tv_nsec);
        if (sourceTakesAttributes) {
            char value[128] = {};
            const ssize_t size = ::getxattr(bytesOf(to).constData(), "user.xdg.origin.url", value, sizeof value);
            if (size < 0 && errno == EOPNOTSUPP)
                QSKIP("this kernel's tmpfs keeps no user attributes: the data, mode and times were checked");
            QCOMPARE(QByteArray(value, int(size)), origin);
        }
        // Nothing else in the target folder: the temporary copy became the file.
        QCOMPARE(QDir(other->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"setup.exe"_s});
    }

    // A link is moved as a link, there and back, never as a copy of what it
    // leads to.
    void linkStaysALink()
    {
        Fixture folder;
        const auto other = otherVolume(folder);
        if (!other)
            QSKIP("no second file system (/dev/shm) here");
        folder.write(u"target.pdf"_s, "the document");
        const QString link = folder.path(u"shortcut.pdf"_s);
        QVERIFY(QFile::link(u"target.pdf"_s, link));
        LocalFileSystem disk;
        const QString there = other->path() + u"/shortcut.pdf"_s;
        disk.moveByCopy(link, there);
        QVERIFY(S_ISLNK(statusOf(there).st_mode));
        QCOMPARE(QFile::symLinkTarget(there), other->path() + u"/target.pdf"_s);
        QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));

        disk.moveByCopy(there, link);
        QVERIFY(S_ISLNK(statusOf(link).st_mode));
        QCOMPARE(fileBytes(link), "the document");
        QCOMPARE(folder.read(u"target.pdf"_s), "the document");
    }

    // Another program changes the file while it is copied: the copy goes, the
    // original stays as that program left it, and the move fails.
    void changedSourceIsKept_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("appended to") << u"append"_s;
        QTest::newRow("saved anew under its name") << u"replace"_s;
        QTest::newRow("rewritten in place, same length") << u"rewrite"_s;
    }

    void changedSourceIsKept()
    {
        QFETCH(QString, change);
        Fixture folder;
        const QString from = folder.write(u"clip.mp4"_s, QByteArray(256 * 1024, 'a'));
        folder.write(u"Videos/keep.txt"_s, "keep");
        QByteArray expected = QByteArray(256 * 1024, 'a');
        beforeFinalRename = [&] {
            if (change == u"append") {
                QFile file(from);
                QVERIFY(file.open(QIODevice::Append));
                file.write("more");
                expected += "more";
            } else if (change == u"replace") {
                folder.write(u"clip.mp4.new"_s, "saved anew");
                QVERIFY(::rename(bytesOf(folder.path(u"clip.mp4.new"_s)).constData(), bytesOf(from).constData()) == 0);
                expected = "saved anew";
            } else {
                QTest::qSleep(5);  // a later time stamp
                const int fd = ::open(bytesOf(from).constData(), O_WRONLY);
                QCOMPARE(::pwrite(fd, "HEAD", 4, 0), ssize_t(4));
                ::close(fd);
                expected.replace(0, 4, "HEAD");
            }
        };
        LocalFileSystem disk(stepping());
        try {
            disk.moveByCopy(from, folder.path(u"Videos/clip.mp4"_s));
            QFAIL("a changing file was moved");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.kind(), FileSystemError::Kind::changed);
        }
        QVERIFY(!beforeFinalRename);
        QCOMPARE(folder.read(u"clip.mp4"_s), expected);
        QCOMPARE(folder.tree().keys(), (QStringList{u"Videos/keep.txt"_s, u"clip.mp4"_s}));
    }

    // A name with a NUL in it would name another file to the system.
    void nameWithANulIsRefused()
    {
        Fixture folder;
        folder.write(u"a"_s, "a");
        LocalFileSystem disk;
        const QString withNul = folder.path(u"a"_s) + QChar(u'\0') + u"b.txt"_s;
        QVERIFY(!failureOf([&] { disk.renameFile(withNul, folder.path(u"c.txt"_s)); }).isEmpty());
        QVERIFY(!failureOf([&] { disk.moveByCopy(withNul, folder.path(u"c.txt"_s)); }).isEmpty());
        QVERIFY(!failureOf([&] { disk.fileLength(withNul); }).isEmpty());
        QCOMPARE(folder.tree().keys(), QStringList{u"a"_s});
    }
};

QTEST_GUILESS_MAIN(TestCopyAcrossVolumes)
#include "tst_copy_across_volumes.moc"
