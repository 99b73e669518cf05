#include "platform/local_file_system.h"
#include "platform/native_path.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

LocalFileSystem::RenameCalls stepping()
{
    LocalFileSystem::RenameCalls calls = LocalFileSystem::systemRenameCalls();
    calls.renameNoReplace = &renameNoReplaceStepping;
    return calls;
}

// The exit code of a process killed by the seam below.
constexpr int killedAtHandOver = 42;

// A copy's final rename, after which the process ends at once, as a kill or
// a power cut would end it: before the original is removed.
int renameNoReplaceThenDie(int fromFolder, const char *from, int toFolder, const char *to)
{
    const int result = ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
    if (result == 0)
        ::_exit(killedAtHandOver);
    return result;
}

LocalFileSystem::RenameCalls dyingAtHandOver()
{
    LocalFileSystem::RenameCalls calls = LocalFileSystem::systemRenameCalls();
    calls.renameNoReplace = &renameNoReplaceThenDie;
    return calls;
}

// Runs `work` in a child process and returns its exit code (-1 when a signal ended it).
int inChildProcess(const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QByteArray bytesOf(const QString &path)
{
    return nativePath(path);
}

// Bytes that say where they lie in the file, so a stretch lost or out of
// place shows.
QByteArray numberedBytes(qint64 length)
{
    QByteArray bytes(length, '\0');
    for (qint64 at = 0; at + 8 <= length; at += 8)
        std::memcpy(bytes.data() + at, &at, 8);
    return bytes;
}

constexpr qsizetype writeSize = 64 * 1024;

void sleepFor(int milliseconds)
{
    const timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1000000};
    ::nanosleep(&pause, nullptr);
}

// A second process that writes `bytes` to `path` as a download or a
// recording does: under the final name, opened once, 64 KiB at a time with a
// pause between writes, closed at the end. Only system calls after fork().
pid_t startSlowWriter(const QByteArray &path, const QByteArray &bytes, int pauseMs)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        ::_exit(1);
    for (qsizetype at = 0; at < bytes.size(); at += writeSize) {
        if (at > 0)
            sleepFor(pauseMs);
        const qsizetype length = std::min(writeSize, bytes.size() - at);
        if (::write(fd, bytes.constData() + at, std::size_t(length)) != length)
            ::_exit(2);
    }
    ::_exit(::close(fd) == 0 ? 0 : 3);
}

// A plain HTTP server on 127.0.0.1 in a second process that answers one
// request with `body`, 64 KiB every `pauseMs`, as a slow download site
// would. Returns its port (0 when none could be opened) and process.
std::pair<quint16, pid_t> startSlowServer(const QByteArray &body, int pauseMs)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {0, -1};
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(listener);
        return {ntohs(address.sin_port), child};
    }
    const int client = ::accept(listener, nullptr, nullptr);
    char request[4096];
    if (client < 0 || ::read(client, request, sizeof request) <= 0
        || ::write(client, header.constData(), std::size_t(header.size())) != header.size())
        ::_exit(1);
    for (qsizetype at = 0; at < body.size(); at += writeSize) {
        sleepFor(pauseMs);
        const qsizetype part = std::min(writeSize, body.size() - at);
        if (::write(client, body.constData() + at, std::size_t(part)) != part)
            ::_exit(2);
    }
    ::close(client);
    ::_exit(0);
}

// How many times each trial of a writer that is still writing runs: 1, or
// VARNEL_TRIALS (scripts and people repeat them so).
int trials()
{
    return std::max(1, qEnvironmentVariableIntValue("VARNEL_TRIALS"));
}

// Tries to move `from` to `to` the way scheduled passes would, every
// `everyMs`, while `writer` runs and until one move succeeds. Each try while
// the file is still written must fail as in use, leaving the file where it
// is. Returns the number of refused tries, or -1 when a try failed otherwise.
int movePassesUntilMoved(LocalFileSystem &disk, const QString &from, const QString &to, int everyMs)
{
    int refused = 0;
    for (;;) {
        try {
            disk.moveByCopy(from, to);
            return refused;
        } catch (const FileSystemError &error) {
            if (error.kind() != FileSystemError::Kind::inUse) {
                qWarning("%s", qPrintable(error.message()));
                return -1;
            }
            ++refused;
        }
        sleepFor(everyMs);
    }
}

int exitCodeOf(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
            disk.renameFile(fileAt(from), fileAt(to));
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

    // A file another program still writes under its final name (a download,
    // a recording) is never copied away: every pass while it is written
    // fails as in use, and the first after it is closed moves all of it.
    void slowWriterLosesNothing_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("writes");
        QTest::newRow("64 KiB every 50 ms") << 50 << 24;
        QTest::newRow("64 KiB every 200 ms") << 200 << 8;
        QTest::newRow("64 KiB every 1,000 ms") << 1000 << 3;
    }

    void slowWriterLosesNothing()
    {
        QFETCH(int, pauseMs);
        QFETCH(int, writes);
        Fixture folder;
        const auto tmpfs = otherVolume(folder);
        if (!tmpfs)
            QSKIP("no second file system (/dev/shm) here");
        const QByteArray bytes = numberedBytes(writes * writeSize);
        for (int trial = 0; trial < trials(); ++trial) {
            const QString from = folder.path(u"recording-%1.mp4"_s.arg(trial));
            const QString to = tmpfs->path() + u"/recording-%1.mp4"_s.arg(trial);
            const pid_t writer = startSlowWriter(bytesOf(from), bytes, pauseMs);
            QVERIFY(writer > 0);
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(from).size() > 0; }, 10000));
            LocalFileSystem disk;
            const int refused = movePassesUntilMoved(disk, from, to, pauseMs / 4 + 1);
            QCOMPARE(exitCodeOf(writer), 0);
            const QByteArray moved = fileBytes(to);
            QVERIFY2(moved == bytes, qPrintable(u"%1 of %2 bytes moved"_s.arg(moved.size()).arg(bytes.size())));
            QVERIFY(!QFileInfo::exists(from));
            QVERIFY2(refused > 0, "no pass met the writer");
        }
        QCOMPARE(QDir(tmpfs->path()).entryList(QDir::Files | QDir::Hidden).size(), trials());
    }

    // `curl -O` from a slow server on this machine writes the download under
    // its final name: it is moved only once curl has written all of it.
    void downloadByCurlLosesNothing()
    {
        const QString curl = systemTool(u"curl"_s);
        if (curl.isEmpty())
            QSKIP("curl is not installed");
        Fixture folder;
        const auto tmpfs = otherVolume(folder);
        if (!tmpfs)
            QSKIP("no second file system (/dev/shm) here");
        const QByteArray body = numberedBytes(3 * 1024 * 1024);
        for (int trial = 0; trial < trials(); ++trial) {
            const auto [port, server] = startSlowServer(body, 20);
            QVERIFY(port != 0 && server > 0);
            const QString from = folder.path(u"holiday.mp4"_s);
            const QString to = tmpfs->path() + u"/holiday-%1.mp4"_s.arg(trial);
            QProcess download;
            download.setWorkingDirectory(folder.path());
            download.start(curl, {u"-sS"_s, u"-O"_s, u"http://127.0.0.1:%1/holiday.mp4"_s.arg(port)});
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(from).size() > 0; }, 10000));
            LocalFileSystem disk;
            const int refused = movePassesUntilMoved(disk, from, to, 7);
            QVERIFY(download.waitForFinished(30000));
            QCOMPARE(download.exitCode(), 0);
            QCOMPARE(exitCodeOf(server), 0);
            const QByteArray moved = fileBytes(to);
            QVERIFY2(moved == body, qPrintable(u"%1 of %2 bytes moved"_s.arg(moved.size()).arg(body.size())));
            QVERIFY(!QFileInfo::exists(from));
            QVERIFY2(refused > 0, "no pass met the download");
        }
    }

    // Where no lease can be had (here: another user's file, as on a network
    // or FUSE volume), a file written in the last few seconds is left for a
    // later pass, with no byte copied; once it has settled it moves.
    void unleasableFileWrittenJustNowWaits()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to give the file to one user and move it as another");
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user \"nobody\" on this machine");
        Fixture fixture;
        const auto tmpfs = otherVolume(fixture);
        if (!tmpfs)
            QSKIP("no second file system (/dev/shm) here");
        const QByteArray bytes = numberedBytes(256 * 1024);
        const QString from = fixture.write(u"report.pdf"_s, bytes);
        const QString to = tmpfs->path() + u"/report.pdf"_s;
        for (const QString &path : {fixture.path(), tmpfs->path()})
            QCOMPARE(::chmod(bytesOf(path).constData(), 0777), 0);
        const auto moveAsNobody = [&] {
            return inChildProcess([&] {
                if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                    return 3;
                LocalFileSystem disk;
                try {
                    disk.moveByCopy(from, to);
                    return 0;
                } catch (const FileSystemError &error) {
                    return error.kind() == FileSystemError::Kind::inUse ? 1 : 2;
                }
            });
        };
        QCOMPARE(moveAsNobody(), 1);
        QCOMPARE(fixture.read(u"report.pdf"_s), bytes);
        QCOMPARE(QDir(tmpfs->path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        QTest::qSleep(6000);  // longer than a file is taken for one still being written
        QCOMPARE(moveAsNobody(), 0);
        QCOMPARE(fileBytes(to), bytes);
        QVERIFY(!QFileInfo::exists(from));
    }

    void finishedCopyIsRecognised_data()
    {
        QTest::addColumn<bool>("copyOnTmpfs");
        QTest::addColumn<QString>("before");  // what happened before the second run
        QTest::addColumn<QString>("sortedAs");  // the name the second run's record gives
        QTest::addColumn<bool>("appended");  // the original was appended to: both stay
        for (const bool copyOnTmpfs : {true, false}) {
            const char *order = copyOnTmpfs ? "chosen folder on the test folder's volume, Videos on tmpfs"
                                            : "chosen folder on tmpfs, Videos on the test folder's volume";
            QTest::addRow("sort killed at the hand-over; %s", order)
                << copyOnTmpfs << u"sort killed"_s << u"movie.mp4"_s << false;
            QTest::addRow("unsort killed at the hand-over; %s", order)
                << copyOnTmpfs << u"unsort killed"_s << u"movie.mp4"_s << false;
            QTest::addRow("sort killed, then the original appended to; %s", order)
                << copyOnTmpfs << u"sort killed"_s << u"movie_1.mp4"_s << true;
            QTest::addRow("a file of the same name, bytes and times that is no copy of ours; %s", order)
                << copyOnTmpfs << u"same bytes"_s << u"movie_1.mp4"_s << false;
        }
    }

    // A move killed after its copy got its name and before the original was
    // removed: the next sort finds the copy's mark and removes the original,
    // leaving one file at the sorted name. A file that merely looks the same,
    // or an original changed since, is never taken for that copy.
    void finishedCopyIsRecognised()
    {
        QFETCH(bool, copyOnTmpfs);
        QFETCH(QString, before);
        QFETCH(QString, sortedAs);
        QFETCH(bool, appended);
        Fixture fixture;
        const auto tmpfs = otherVolume(fixture);
        if (!tmpfs)
            QSKIP("no second file system (/dev/shm) here");
        const QString chosen = copyOnTmpfs ? fixture.path(u"chosen"_s) : tmpfs->path() + u"/chosen"_s;
        const QString videos = copyOnTmpfs ? tmpfs->path() + u"/Videos"_s : fixture.path(u"Videos"_s);
        QVERIFY(QDir().mkpath(chosen) && QDir().mkpath(videos));
        const BindMount videosThere(videos, chosen + u"/Videos"_s);
        if (!videosThere.isValid())
            QSKIP("needs root, to show a folder of the other volume in the chosen folder");
        for (const QString &side : {chosen, videos}) {
            const QByteArray probe = bytesOf(side + u"/probe"_s);
            QVERIFY(QFile(side + u"/probe"_s).open(QIODevice::WriteOnly));
            const bool marks = ::setxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
            ::unlink(probe.constData());
            if (!marks)
                QSKIP("this kernel's tmpfs keeps no user attributes: a copy there cannot be marked");
        }

        const QString original = chosen + u"/movie.mp4"_s;
        const QString sorted = chosen + u"/Videos/movie.mp4"_s;
        QByteArray bytes(512 * 1024, 'm');
        bytes.append("the end");
        {
            QFile file(original);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        const timespec times[2] = {{1700000000, 0}, {1700000000, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, bytesOf(original).constData(), times, 0), 0);

        if (before == u"same bytes") {
            QVERIFY(QFile::copy(original, sorted));
            QCOMPARE(::utimensat(AT_FDCWD, bytesOf(sorted).constData(), times, 0), 0);
        } else {
            QString from = original;
            QString to = sorted;
            if (before == u"unsort killed") {
                LocalFileSystem().moveByCopy(original, sorted);
                std::swap(from, to);
            }
            const int exit = inChildProcess([&] {
                LocalFileSystem disk(dyingAtHandOver());
                try {
                    disk.moveByCopy(from, to);
                } catch (const FileSystemError &) {
                }
                return 0;
            });
            QCOMPARE(exit, killedAtHandOver);
            QCOMPARE(fileBytes(from), bytes);  // both halves are there: the window was hit
            QCOMPARE(fileBytes(to), bytes);
        }
        QMap<QString, QByteArray> expected{{u"Videos/movie.mp4"_s, bytes}};
        if (appended) {
            QFile file(original);
            QVERIFY(file.open(QIODevice::Append) && file.write("more") == 4);
            expected.insert(u"Videos/movie_1.mp4"_s, bytes + "more");
        } else if (sortedAs != u"movie.mp4") {
            expected.insert(u"Videos/" + sortedAs, bytes);
        }

        SortingProvider provider;
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, chosen));
        QCOMPARE(provider.previewOperations().size(), 1);
        await(provider.sortFiles());
        QCOMPARE(provider.statusMessage(), u"Successfully sorted 1 files!"_s);
        QCOMPARE(provider.sortedOperations().size(), 1);
        QCOMPARE(provider.sortedOperations().first().destinationPath(), chosen + u"/Videos/"_s + sortedAs);

        QMap<QString, QByteArray> found;
        for (const auto &[prefix, folder] : {std::pair{QString(), chosen}, std::pair{u"Videos/"_s, videos}}) {
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                found.insert(prefix + name, fileBytes(folder + u'/' + name));
        }
        QCOMPARE(found, expected);
        // A move finished is no longer half of anything.
        char mark[16];
        QVERIFY(::getxattr(bytesOf(sorted).constData(), "user.varnel.copy-of", mark, sizeof mark) < 0);
    }

    void undeletableSourceFailsBeforeCopying_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("fileIsTheUsers");
        QTest::addColumn<bool>("moves");
        QTest::newRow("folder not writable by the user") << 0755 << false << false;
        QTest::newRow("sticky folder, neither it nor the file the user's") << 01777 << false << false;
        QTest::newRow("sticky folder, the file the user's") << 01777 << true << true;
    }

    // A sort of a file that the user may not remove from its folder, into a
    // category folder on another volume: the file fails at once as "access
    // denied", and not a file appears in the category folder, which is
    // watched throughout.
    void undeletableSourceFailsBeforeCopying()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, fileIsTheUsers);
        QFETCH(bool, moves);
        // Root may remove any file: the sort runs in a process of its own as
        // the user "nobody".
        if (::geteuid() != 0)
            QSKIP("needs root, to give the files to one user and sort them as another");
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("no user \"nobody\" on this machine");
        Fixture fixture;
        const auto tmpfs = otherVolume(fixture);
        if (!tmpfs)
            QSKIP("no second file system (/dev/shm) here");
        const QString from = fixture.write(u"report.pdf"_s, QByteArray(64 * 1024, 'r'));
        const QString documents = tmpfs->path() + u"/Documents"_s;
        QVERIFY(QDir().mkpath(documents));
        const BindMount documentsThere(documents, fixture.path(u"Documents"_s));
        QVERIFY(documentsThere.isValid());
        for (const auto &[path, mode] : {std::pair{fixture.path(), folderMode}, std::pair{tmpfs->path(), 0755},
                                         std::pair{documents, 0777}})
            QCOMPARE(::chmod(bytesOf(path).constData(), mode_t(mode)), 0);
        if (fileIsTheUsers)
            QCOMPARE(::chown(bytesOf(from).constData(), nobody->pw_uid, nobody->pw_gid), 0);

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, bytesOf(documents).constData(), IN_CREATE | IN_MOVED_TO) >= 0);
        QProcess sort;
        sort.start(QStringLiteral(VARNEL_SORT_HELPER), {fixture.path(), u"nobody"_s});
        QVERIFY(sort.waitForFinished(120000));
        char events[4096];
        const ssize_t seen = ::read(watch, events, sizeof events);
        ::close(watch);

        QCOMPARE(sort.exitCode(), 0);
        if (moves) {
            QCOMPARE(sort.readAllStandardOutput().trimmed(), "Successfully sorted 1 files!");
        } else {
            QCOMPARE(sort.readAllStandardOutput().trimmed(), "Sorted 0 files, 1 failed");
            QCOMPARE(sort.readAllStandardError().trimmed(), "Not moved:\nreport.pdf: access denied");
        }
        QCOMPARE(seen > 0, moves);
        QCOMPARE(QFileInfo::exists(from), !moves);
        QCOMPARE(QDir(documents).entryList(QDir::Files | QDir::Hidden).size(), moves ? 1 : 0);
    }

    // A name with a NUL in it would name another file to the system.
    void nameWithANulIsRefused()
    {
        Fixture folder;
        folder.write(u"a"_s, "a");
        LocalFileSystem disk;
        const QString withNul = folder.path(u"a"_s) + QChar(u'\0') + u"b.txt"_s;
        QVERIFY(!failureOf([&] { disk.renameFile(fileAt(withNul), fileAt(folder.path(u"c.txt"_s))); }).isEmpty());
        QVERIFY(!failureOf([&] { disk.moveByCopy(withNul, folder.path(u"c.txt"_s)); }).isEmpty());
        QVERIFY(!failureOf([&] { disk.fileLength(fileAt(withNul)); }).isEmpty());
        QCOMPARE(folder.tree().keys(), QStringList{u"a"_s});
    }
};

QTEST_GUILESS_MAIN(TestCopyAcrossVolumes)
#include "tst_copy_across_volumes.moc"
