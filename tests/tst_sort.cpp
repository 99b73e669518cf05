/*
 * Runs whole sorts, and the Unsort that takes them back, on real temporary folders, and checks the
 * status messages, the move records and the files left on disk. Most tests write files, call
 * scanned() to get a provider with a plan, change the files or the scripted disk's answers, and
 * then await sortFiles(). That order matters: scanned() makes a new disk, so refusals set before
 * it would be lost. Raw system calls check names without the engine's own conversion, and two
 * Linux tests sort in a helper process, because they need another user or a kill.
 */
#include "test_support.h"

#include "platform/native_path.h"
#include "platform/temporary_copy_name.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <csignal>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifndef Q_OS_WIN
// Files named by raw bytes, reached without the engine's own conversion.
void writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    // With O_EXCL a name that already exists makes the open fail, so two test files whose bytes
    // collide end the program instead of one silently replacing the other. A short write is fatal
    // too.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
        qFatal("cannot write %s", path.constData());
    ::close(fd);
}

// Gives "(missing)" for a file that cannot be opened, so that a comparison tells a lost file from
// an empty one.
QByteArray readRaw(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "(missing)";
    // One read of at most 4096 bytes is enough for the few words these tests write; a longer file
    // would come back cut.
    QByteArray bytes(4096, '\0');
    const ssize_t read = ::read(fd, bytes.data(), std::size_t(bytes.size()));
    ::close(fd);
    // A failed read returns -1, which is raised to 0 here, so the result is then empty and not the
    // zero-filled buffer.
    return bytes.left(qsizetype(std::max<ssize_t>(read, 0)));
}
#endif

#ifdef Q_OS_LINUX
// What otherFileSystem() found. The room is in bytes and means something only when the folder is
// not empty.
struct OtherFileSystem {
    QString folder;  // empty when there is none
    qint64 room = 0;
};

// A writable folder on another file system than `near`, so that a rename
// from one to the other fails (EXDEV), and the free room there.
OtherFileSystem otherFileSystem(const QString &near)
{
    // Two paths lie on the same file system when their device numbers are equal, so the number of
    // `near` is what the candidates must differ from.
    struct stat here{};
    if (::stat(nativePath(near).constData(), &here) != 0)
        return {};
    // Tried in this order, and the first that exists, lies on another device, is writable and
    // answers statvfs wins. Its room is the blocks open to ordinary users times the block size:
    // 262144 blocks of 4096 bytes make 1 GiB.
    for (const char *candidate : {"/dev/shm", "/run/shm", "/var/tmp", "/run"}) {
        struct stat there{};
        struct statvfs space{};
        if (::stat(candidate, &there) == 0 && there.st_dev != here.st_dev && ::access(candidate, W_OK) == 0
            && ::statvfs(candidate, &space) == 0)
            return {QString::fromLocal8Bit(candidate), qint64(space.f_bavail) * qint64(space.f_frsize)};
    }
    // An empty folder tells the caller to skip its test, as it does when `near` itself cannot be
    // examined.
    return {};
}

// The name of the temporary copy whose creation `watch` reports, if any.
QString createdTemporaryCopy(int watch)
{
    // The records are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event. One read may bring several of them.
    alignas(inotify_event) char buffer[4096];
    const ssize_t length = ::read(watch, buffer, sizeof buffer);
    // When nothing is queued the non-blocking read returns -1, the loop does not run, and the
    // answer is an empty name, on which the caller polls again.
    for (ssize_t at = 0; at < length;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        const QString name = QString::fromLocal8Bit(event->name);
        // Other files may be created in the watched folder as well, so an event counts only when
        // its name has the form of a temporary copy.
        if (event->len > 0 && isTemporaryCopyName(name))
            return name;
        // Records vary in length: a fixed header, then `len` bytes holding the name and its
        // padding. With a header of 16 bytes and a `len` of 48, the next record starts 64 bytes
        // on.
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    return {};
}
#endif

} // namespace

// Each test makes its own Fixture, while the scripted disk and the provider are members, so that a
// test can alter the disk's answers while the provider is using it.
class TestSort : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedFileSystem> disk;
    // Held here so that the reference scanned() returns stays valid after that call, until
    // cleanup() or the next scanned() replaces the provider.
    std::unique_ptr<SortingProvider> provider;

    // A provider on the scripted disk with `folder` chosen and scanned, ready
    // for a real sort.
    SortingProvider &scanned(const Fixture &folder, bool dryRun = false)
    {
        // A new disk for each call: refusals and the count of copies from an earlier test or data
        // row must not carry over.
        disk = std::make_shared<ScriptedFileSystem>();
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(dryRun);
        // QVERIFY returns without a value, so it cannot be used in a function that returns a
        // reference; a scan that does not end stops the program instead.
        if (!selectAndScan(*provider, folder.path()))
            qFatal("scan did not end");
        return *provider;
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The Fixture is a local of the
    // test, so its folder is already gone when the provider goes.
    void cleanup() { provider.reset(); }

    // An empty plan makes sortFiles() return without announcing any state. The recorder is
    // attached after the scan, so an empty list speaks for the sort alone, and the status is still
    // the scan's.
    void nothingPlannedNothingHappens()
    {
        Fixture folder;
        auto &p = scanned(folder);
        StateRecorder recorder(p);
        await(p.sortFiles());
        QVERIFY(recorder.states().isEmpty());
        QCOMPARE(p.statusMessage(), u"0 files found"_s);
    }

    void dryRunTouchesNothing()
    {
        Fixture folder;
        folder.write(u"first.pdf"_s, "1");
        auto &p = scanned(folder);
        await(p.sortFiles());  // a real run first: its record must survive the dry run
        folder.write(u"a.jpg"_s, "a");
        folder.write(u"b.mp3"_s, "b");
        folder.write(u"c.zip"_s, "c");
        // The three new files are not in any plan until this second scan; the first run used up
        // its own.
        await(p.scanFolder());
        p.toggleDryRun(true);
        // Taken after the real run, so it already holds Documents/first.pdf; the dry run must
        // leave exactly this tree.
        const auto before = folder.tree();
        StateRecorder recorder(p);

        QElapsedTimer clock;
        clock.start();
        await(p.sortFiles());

        // A dry run has to last at least 450 ms although it moves nothing, so taking the wait out
        // of sortFiles() fails here.
        QVERIFY(clock.elapsed() >= 450);
        QCOMPARE(recorder.messages(),
                 (QStringList{u"Sorting files..."_s, u"Dry run completed - Preview 3 files to be sorted"_s}));
        QVERIFY(recorder.states()[0].sorting);
        QVERIFY(!p.isSorting());
        QCOMPARE(folder.tree(), before);
        // The plan is still there after a dry run, while a real run empties it. The single record
        // is first.pdf, from the real run before.
        QCOMPARE(p.previewOperations().size(), 3);
        QCOMPARE(p.sortedOperations().size(), 1);
        QVERIFY(p.sortCompleted());
    }

    // The number goes before the last extension and counts up to the first free name. With
    // report.pdf and report_1.pdf taken, the file becomes report_2.pdf; archive.tar.gz becomes
    // archive.tar_1.gz, since just ".gz" counts as its extension.
    void picksAFreeName()
    {
        Fixture folder;
        folder.write(u"report.pdf"_s, "mine");
        folder.write(u"Documents/report.pdf"_s, "older");
        folder.write(u"Documents/report_1.pdf"_s, "oldest");
        folder.write(u"archive.tar.gz"_s, "tar");
        folder.write(u"Archives/archive.tar.gz"_s, "other tar");
        auto &p = scanned(folder);
        StateRecorder recorder(p);
        await(p.sortFiles());

        QCOMPARE(recorder.messages(), (QStringList{u"Sorting files..."_s, u"Sorting... 1/2 files"_s,
                                                   u"Sorting... 2/2 files"_s, u"Successfully sorted 2 files!"_s}));
        QCOMPARE(folder.read(u"Documents/report_2.pdf"_s), "mine");
        QCOMPARE(folder.read(u"Documents/report.pdf"_s), "older");
        QCOMPARE(folder.read(u"Documents/report_1.pdf"_s), "oldest");
        QCOMPARE(folder.read(u"Archives/archive.tar_1.gz"_s), "tar");
        QCOMPARE(folder.read(u"Archives/archive.tar.gz"_s), "other tar");

        const auto &records = p.sortedOperations();
        QCOMPARE(records.size(), 2);
        // The files are moved in name order, not in the order they were written: archive.tar.gz is
        // record 0 and report.pdf record 1.
        QCOMPARE(records[1].fileName(), u"report.pdf"_s);
        QCOMPARE(records[1].sourcePath(), folder.path(u"report.pdf"_s));
        QCOMPARE(records[1].destinationPath(), folder.path(u"Documents/report_2.pdf"_s));
        // The finished run has used up its plan, and the records it made are what Unsort works
        // from.
        QVERIFY(p.previewOperations().isEmpty());
        QVERIFY(p.sortCompleted());
        QVERIFY(p.canUnsort());
    }

    void missingFilesAreCountedAsFailed_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QString>("result");
        // A missing file gets no progress line of its own but still counts in the position: a.pdf
        // gives 1/3, b.pdf gives nothing, and c.pdf gives 3/3.
        QTest::newRow("second of three") << QStringList{u"b.pdf"_s}
                                         << QStringList{u"Sorting... 1/3 files"_s, u"Sorting... 3/3 files"_s}
                                         << u"Sorted 2 files, 1 failed"_s;
        // With no file moved, the messages go straight from the start to the result.
        QTest::newRow("all three") << QStringList{u"a.pdf"_s, u"b.pdf"_s, u"c.pdf"_s} << QStringList{}
                                   << u"Sorted 0 files, 3 failed"_s;
    }

    void missingFilesAreCountedAsFailed()
    {
        QFETCH(QStringList, removed);
        QFETCH(QStringList, progress);
        QFETCH(QString, result);
        Fixture folder;
        for (const auto &name : {u"a.pdf"_s, u"b.pdf"_s, u"c.pdf"_s})
            folder.write(name);
        auto &p = scanned(folder);
        // Removed after the scan, so the plan still names them and the sort itself has to find
        // them gone.
        for (const auto &name : removed)
            folder.remove(name);
        StateRecorder recorder(p);
        await(p.sortFiles());

        QCOMPARE(recorder.messages(), QStringList{u"Sorting files..."_s} + progress + QStringList{result});
        QVERIFY(p.sortCompleted());
        QVERIFY(p.previewOperations().isEmpty());
        // Files that failed leave the plan like the moved ones, and only this count still tells of
        // them.
        QCOMPARE(p.failedCount(), removed.size());
        // A category folder is made only for a file that is there to move.
        QCOMPARE(folder.folders().contains(u"Documents"_s), removed.size() < 3);
    }

    void countsByDisplayNameAcrossRuns()
    {
        Fixture folder;
        folder.write(u"song.mp3"_s);
        folder.write(u"tune.ogg"_s);
        folder.write(u"z.pdf"_s);
        auto &p = scanned(folder);
        await(p.sortFiles());
        // The folder on disk is called Music while the counts below say Audio: files are counted
        // under the category's display name.
        QVERIFY(folder.exists(u"Music/song.mp3"_s));

        // A second run after a new scan, as the scheduler makes it.
        folder.write(u"a.pdf"_s);
        folder.write(u"b.mp3"_s);
        await(p.scanFolder());
        QVERIFY(p.sortCompleted());  // a scan leaves the summary alone
        // The scan also keeps the three records of the first run; it is the next sort that
        // replaces them.
        QCOMPARE(p.sortedOperations().size(), 3);
        await(p.sortFiles());

        // The counts add up over both runs: Audio has 2 + 1 = 3 files and Documents 1 + 1 = 2.
        // Audio stays first although the second run begins with a.pdf, because the order is set by
        // the first run.
        const auto &counts = p.categoryCounts();
        QCOMPARE(counts.size(), 2);
        QCOMPARE(counts[0].name, u"Audio"_s);  // first to receive a file
        QCOMPARE(counts[0].count, 3);
        QCOMPARE(counts[1].name, u"Documents"_s);
        QCOMPARE(counts[1].count, 2);
        QCOMPARE(p.sortedOperations().size(), 2);  // only the second run's moves
    }

    void aFileInTheWayOfACategoryFolderEndsTheRun()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s, "a");
        folder.write(u"b.txt"_s, "b");
        folder.write(u"c.jpg"_s, "c");
        folder.write(u"d.pdf"_s, "d");
        // This file is not planned itself, so the progress counts to 4, but it takes the name that
        // the folder for c.jpg needs.
        folder.write(u"Images"_s, "a plain file, no extension");
        auto &p = scanned(folder);
        StateRecorder recorder(p);
        await(p.sortFiles());

        QVERIFY(p.statusMessage().startsWith(u"Error sorting files: Cannot create the folder '"_s));
        // The two entries after the starting message: a.pdf and b.txt go to Documents before
        // c.jpg, the third, meets the obstacle.
        QCOMPARE(recorder.messages().mid(1, 2), (QStringList{u"Sorting... 1/4 files"_s, u"Sorting... 2/4 files"_s}));
        QVERIFY(!p.sortCompleted());
        QVERIFY(!p.isSorting());
        QCOMPARE(p.sortedOperations().size(), 2);  // still there for Unsort
        // A run ended by an error does not clear its plan: all four entries remain, those of the
        // two moved files included.
        QCOMPARE(p.previewOperations().size(), 4);
        QCOMPARE(p.categoryCounts().size(), 1);
        QVERIFY(folder.exists(u"c.jpg"_s) && folder.exists(u"d.pdf"_s));
        QCOMPARE(folder.read(u"Images"_s), "a plain file, no extension");

        // The moves made before the error can still be taken back, although the run never counted
        // as completed.
        await(p.unsortFiles());
        QCOMPARE(folder.read(u"a.pdf"_s), "a");
        QCOMPARE(folder.read(u"b.txt"_s), "b");
    }

    void anErrorDeepInALongRunEndsItThere()
    {
        // Many batches: those already queued behind the failing one must not
        // move a single file more.
        Fixture folder;
        constexpr int fileCount = 1500;
        constexpr int failing = 1000;  // position, counted from 1
        QString uncheckable;
        for (int i = 1; i <= fileCount; ++i) {
            // The number is padded to four digits so that name order is number order: f0999.txt
            // comes just before f1000.txt. Each file holds its own number, which shows later that
            // none was exchanged for another.
            const QString path = folder.write(u"f%1.txt"_s.arg(i, 4, 10, QChar(u'0')), QByteArray::number(i));
            if (i == failing)
                uncheckable = path;
        }
        auto &p = scanned(folder);
        // The rename answers "not found", and the question that follows fails.
        disk->renameRefusals.insert(uncheckable, FileSystemError::Kind::notFound);
        // A file known to be missing merely counts as failed and the run goes on. Here the check
        // itself fails, and that is an error that ends the run.
        disk->uncheckable.insert(uncheckable);
        StateRecorder recorder(p);
        await(p.sortFiles());

        QVERIFY(p.statusMessage().startsWith(u"Error sorting files: "_s));
        QCOMPARE(recorder.messages().size(), failing + 1);  // the start, 999 progress lines, the error
        // Entry 0 is the start and entries 1 to 999 are progress, so entry 999 reads "Sorting...
        // 999/1500 files" and entry 1000 is the error.
        QCOMPARE(recorder.messages().at(failing - 1), u"Sorting... %1/%2 files"_s.arg(failing - 1).arg(fileCount));
        QCOMPARE(p.sortedOperations().size(), failing - 1);
        const auto tree = folder.tree();
        QCOMPARE(tree.size(), fileCount);
        for (int i = 1; i <= fileCount; ++i) {
            const QString name = u"f%1.txt"_s.arg(i, 4, 10, QChar(u'0'));
            // Files 1 to 999 must be in Documents, and 1000 to 1500 still where they were. A batch
            // that ran on after the error would show here as a file missing from its old place.
            QCOMPARE(tree.value((i < failing ? u"Documents/"_s : QString()) + name), QByteArray::number(i));
        }
    }

    // With renames refused, each file must arrive through one copy, and its original must be gone
    // afterwards.
    void refusedRenameFallsBackToCopy()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s, "alpha");
        folder.write(u"b.png"_s, "beta");
        auto &p = scanned(folder);
        disk->refuseRenames = true;
        await(p.sortFiles());

        QCOMPARE(p.statusMessage(), u"Successfully sorted 2 files!"_s);
        QCOMPARE(folder.read(u"Documents/a.pdf"_s), "alpha");
        QCOMPARE(folder.read(u"Images/b.png"_s), "beta");
        QVERIFY(!folder.exists(u"a.pdf"_s) && !folder.exists(u"b.png"_s));
        QCOMPARE(disk->copiesMade, 2);
    }

    // What the system answers to the rename decides what follows; a copy is
    // made only for a target on another volume.
    void renameAnswerDecidesWhatFollows_data()
    {
        using Kind = FileSystemError::Kind;
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("refusal");  // a FileSystemError::Kind, or -1 for the real disk's answer
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("after");  // every file afterwards
        QTest::addColumn<int>("copies");
        QTest::addColumn<QString>("details");
        // The real disk answers here: the name is taken, so the file gets a number, and no copy
        // may be made.
        QTest::newRow("name taken") << u"taken"_s << -1 << u"Successfully sorted 1 files!"_s
                                    << QStringList{u"Documents/a.pdf"_s, u"Documents/a_1.pdf"_s} << 0 << QString();
        QTest::newRow("file gone") << u"gone"_s << -1 << u"Sorted 0 files, 1 failed"_s << QStringList{} << 0
                                   << u"Not moved:\na.pdf: no longer there"_s;
        QTest::newRow("category folder missing") << u"plain"_s << -1 << u"Successfully sorted 1 files!"_s
                                                 << QStringList{u"Documents/a.pdf"_s} << 0 << QString();
        QTest::newRow("other volume") << u"plain"_s << int(Kind::otherVolume) << u"Successfully sorted 1 files!"_s
                                      << QStringList{u"Documents/a.pdf"_s} << 1 << QString();
        QTest::newRow("in use") << u"plain"_s << int(Kind::inUse) << u"Sorted 0 files, 1 failed"_s
                                << QStringList{u"a.pdf"_s} << 0 << u"Not moved:\na.pdf: in use by another program"_s;
        QTest::newRow("access denied") << u"plain"_s << int(Kind::denied) << u"Sorted 0 files, 1 failed"_s
                                       << QStringList{u"a.pdf"_s} << 0 << u"Not moved:\na.pdf: access denied"_s;
        // Both ways are refused, so the original stays and no copy is counted. The empty details
        // do not ask for an empty text: on a row that fails they leave the reason unchecked.
        QTest::newRow("other volume, copy refused") << u"no room"_s << int(Kind::otherVolume)
                                                    << u"Sorted 0 files, 1 failed"_s << QStringList{u"a.pdf"_s} << 0
                                                    << QString();
    }

    void renameAnswerDecidesWhatFollows()
    {
        QFETCH(QString, situation);
        QFETCH(int, refusal);
        QFETCH(QString, status);
        QFETCH(QStringList, after);
        QFETCH(int, copies);
        QFETCH(QString, details);
        Fixture folder;
        folder.write(u"a.pdf"_s, "alpha");
        // The same bytes as the file to be sorted, because the last loop expects "alpha" in all
        // files that remain.
        if (situation == u"taken")
            folder.write(u"Documents/a.pdf"_s, "alpha");
        auto &p = scanned(folder);
        if (situation == u"gone")
            folder.remove(u"a.pdf"_s);
        // Keyed by the full source path, and set after scanned(), which replaces the disk. With -1
        // nothing is scripted and the real rename decides.
        if (refusal >= 0)
            disk->renameRefusals.insert(folder.path(u"a.pdf"_s), FileSystemError::Kind(refusal));
        disk->refuseCopies = situation == u"no room";

        // Again, as auto-sort would: a refused file costs nothing more and
        // nothing piles up.
        for (int pass = 1; pass <= 2; ++pass) {
            await(p.sortFiles());
            QCOMPARE(p.statusMessage(), status);
            QCOMPARE(QStringList(folder.tree().keys()), after);
            QCOMPARE(disk->copiesMade, copies);
            if (!details.isEmpty())
                QCOMPARE(p.failureDetails(), details);
            else if (status.startsWith(u"Successfully"))
                QCOMPARE(p.failureDetails(), QString());
            // Only rows that left the file in place go round again: after a move nothing is left
            // to sort, and in the "gone" row the file no longer exists.
            if (!p.sortedOperations().isEmpty() || situation == u"gone")
                break;
            // The first pass dropped the refused file from the plan, so it takes a new scan to try
            // it again.
            await(p.scanFolder());
        }
        for (const QString &file : after)
            QCOMPARE(folder.read(file), "alpha");
    }

    // Whatever stands at the planned name, the file takes the next free
    // name, with no copy made.
    void anythingAtTheNameCountsAsTaken_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::newRow("file") << u"file"_s;
        QTest::newRow("folder") << u"folder"_s;
#ifdef Q_OS_LINUX
        // A check that follows links would call this name free, since the link's target does not
        // exist; the link itself still occupies it.
        QTest::newRow("dangling link") << u"dangling link"_s;
        QTest::newRow("pipe") << u"pipe"_s;
#endif
    }

    void anythingAtTheNameCountsAsTaken()
    {
        QFETCH(QString, standing);
        Fixture folder;
        folder.write(u"a.pdf"_s, "alpha");
        const QString name = folder.path(u"Documents/a.pdf"_s);
        if (standing == u"file")
            folder.write(u"Documents/a.pdf"_s, "older");
        else if (standing == u"folder")
            folder.write(u"Documents/a.pdf/inside.txt"_s, "inside");
#ifdef Q_OS_LINUX
        // Written for its folder: Documents has to exist before a link or a pipe can be made in
        // it.
        folder.write(u"Documents/keep.txt"_s, "keep");
        if (standing == u"dangling link")
            QVERIFY(QFile::link(folder.path(u"nowhere"_s), name));
        else if (standing == u"pipe")
            QCOMPARE(::mkfifo(nativePath(name).constData(), 0644), 0);
#endif
        auto &p = scanned(folder);
        await(p.sortFiles());

        QCOMPARE(p.statusMessage(), u"Successfully sorted 1 files!"_s);
        QCOMPARE(folder.read(u"Documents/a_1.pdf"_s), "alpha");
        // A taken name must not be mistaken for a target on another volume, which is the case that
        // calls for a copy.
        QCOMPARE(disk->copiesMade, 0);
        QVERIFY(!folder.exists(u"a.pdf"_s));
    }

    // The same refusal made by the system: a shared folder where only a
    // file's owner may delete it (the sticky bit, as on /tmp), and a sort run
    // by another user who may read the file and write the category folder.
    void refusedDeleteInASharedFolderLeavesNoDuplicate()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs a sticky folder and a second user: written for Linux");
#else
        if (::geteuid() != 0)
            QSKIP("runs the sort as the user 'nobody', which needs root");
        if (!::getpwnam("nobody"))
            QSKIP("no user 'nobody' on this system");
        Fixture folder;
        folder.write(u"a.pdf"_s, "alpha");
        // The leading 1 is the sticky bit: anyone may create files here, but only a file's owner,
        // the folder's owner or root may remove or rename one. So "nobody" can read a.pdf but not
        // take it away.
        QCOMPARE(::chmod(nativePath(folder.path()).constData(), 01777), 0);
        QCOMPARE(::chmod(nativePath(folder.path(u"a.pdf"_s)).constData(), 0644), 0);
        QCOMPARE(::mkdir(nativePath(folder.path(u"Documents"_s)).constData(), 0777), 0);
        // mkdir cuts its mode by the umask, so 0777 may become 0755 under the common 022; chmod
        // sets the full mode and lets "nobody" write here.
        QCOMPARE(::chmod(nativePath(folder.path(u"Documents"_s)).constData(), 0777), 0);

        // Repeated because a copy left behind by each refused delete would pile up as a.pdf,
        // a_1.pdf and so on. The tree must hold the one original after each pass.
        for (int pass = 1; pass <= 3; ++pass) {
            QProcess sort;
            sort.start(QStringLiteral(VARNEL_SORT_HELPER), {folder.path(), u"nobody"_s});
            QVERIFY(sort.waitForFinished(120000));
            QCOMPARE(sort.exitCode(), 0);
            QCOMPARE(sort.readAllStandardOutput().trimmed(), "Sorted 0 files, 1 failed");
            QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{{u"a.pdf"_s, "alpha"}}));
            QVERIFY(folder.folders().contains(u"Documents"_s));
        }
#endif
    }

    // A copy cut short for real: a second process sorts a large file into a
    // category folder on another file system (so that the rename fails and
    // the file is copied) and is killed while it writes the copy.
    void interruptedCopyLeavesNoFileUnderAUserName()
    {
#ifndef Q_OS_LINUX
        QSKIP("kills a second process while it copies: written for Linux");
#else
        Fixture folder;
        const auto [otherDisk, room] = otherFileSystem(folder.path());
        // At most 128 MiB, and no more than a third of the free room, which leaves space for the
        // cut-short copy and a whole one. Under 8 MiB the test is skipped, as the copy might end
        // before the kill.
        const qint64 size = std::min<qint64>(qint64(128) << 20, room / 3);
        if (otherDisk.isEmpty() || size < (qint64(8) << 20))
            QSKIP("no second file system with room for the copy");
        QTemporaryDir images(otherDisk + u"/varnel-images-XXXXXX"_s);
        QVERIFY(images.isValid());
        // Makes Images in the chosen folder show the folder on the other volume, so the sort meets
        // a real volume border without any scripted answer.
        const BindMount imagesThere(images.path(), folder.path(u"Images"_s));
        if (!imagesThere.isValid())
            QSKIP("needs root, to show a folder of the other volume in the chosen folder");
        QByteArray content(size, '\0');
        for (qint64 i = 0; i < size; i += 8)
            std::memcpy(content.data() + i, &i, 8);
        folder.write(u"big.jpg"_s, content);

        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        QVERIFY(watch >= 0);
        // The watch has to be in place before the helper starts, or the creation of the temporary
        // copy could be missed.
        QVERIFY(::inotify_add_watch(watch, nativePath(images.path()).constData(), IN_CREATE) >= 0);
        pid_t child = 0;
        const QByteArray helper = VARNEL_SORT_HELPER;
        const QByteArray chosen = nativePath(folder.path());
        char *arguments[] = {const_cast<char *>(helper.constData()), const_cast<char *>(chosen.constData()), nullptr};
        // Spawned directly and not through QProcess, so that this test alone collects the child's
        // exit status with waitpid.
        QCOMPARE(::posix_spawn(&child, helper.constData(), nullptr, nullptr, arguments, environ), 0);

        // Killed as soon as the copy has data in it.
        QString temporary;
        bool killed = false;
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs. The loop also ends when the child
        // finishes by itself, and `killed` is then still false.
        while (!killed && ::waitpid(child, &status, WNOHANG) == 0) {
            pollfd event{watch, POLLIN, 0};
            // Waits up to 10 ms at a time until the name is known; after that the loop goes round
            // without waiting, to catch the first bytes quickly.
            if (temporary.isEmpty() && ::poll(&event, 1, 10) > 0)
                temporary = createdTemporaryCopy(watch);
            // The creation event comes while the copy is still empty. Killing the child then would
            // not leave a partly written file.
            if (!temporary.isEmpty() && QFileInfo(images.filePath(temporary)).size() > 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                killed = true;
            }
        }
        ::close(watch);
        // Without this a copy that was too quick would let the test pass with nothing interrupted.
        QVERIFY2(killed, "the copy ended before it could be cut short");
        // The child may still have finished between the look at the size and the signal; its
        // status then tells of a normal exit, and the test fails here.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        qInfo("killed with %lld of %lld bytes copied", QFileInfo(images.filePath(temporary)).size(), size);

        // Nothing under a name the user would take for a file of theirs.
        QCOMPARE(QDir(images.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{temporary});
        // The original may go only after the copy is complete, so after the kill it must still be
        // there in full.
        QCOMPARE(folder.read(u"big.jpg"_s), content);

        // The next sort clears the leftover and sorts normally.
        SortingProvider provider;
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, folder.path()));
        // The leftover copy in Images is not counted as a file to sort.
        QCOMPARE(provider.statusMessage(), u"1 files found"_s);
        await(provider.sortFiles());
        QCOMPARE(provider.statusMessage(), u"Successfully sorted 1 files!"_s);
        // The exact list shows both results at once: the leftover is gone, and big.jpg has its
        // plain name, not big_1.jpg.
        QCOMPARE(QDir(images.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"big.jpg"_s});
        QCOMPARE(fileBytes(images.filePath(u"big.jpg"_s)), content);
        QVERIFY(!folder.exists(u"big.jpg"_s));
#endif
    }

    void leftoverCopiesAreClearedFromTheFoldersUsed()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s, "a");
        // Both have the full form: the leading dot, the prefix, sixteen lower-case hex digits and
        // the ending ".tmp". The first four names below each depart from it, and the last has it
        // but lies in Images, where a.pdf does not go.
        const QStringList ours{u"Documents/.varnel-copy-0123456789abcdef.tmp"_s,
                               u"Documents/.varnel-copy-fedcba9876543210.tmp"_s};
        // Capitals are not ours; they differ from ours in more than letter
        // case, as one name in two letter cases is one file on Windows.
        const QStringList others{
            u"Documents/.varnel-copy-00112233AABBCCDD.tmp"_s, u"Documents/.varnel-copy-0123456789abcdef.tmp.bak"_s,
            u"Documents/varnel-copy-0123456789abcdef.tmp"_s, u"Documents/notes.tmp"_s,
            u"Images/.varnel-copy-0123456789abcdef.tmp"_s,  // a folder this sort does not use
        };
        for (const QString &name : ours + others)
            folder.write(name, "left");
        auto &p = scanned(folder);
        QCOMPARE(p.statusMessage(), u"1 files found"_s);
        disk->refuseRenames = true;  // only a copy leaves them, and only a copy clears them
        await(p.sortFiles());

        QCOMPARE(p.statusMessage(), u"Successfully sorted 1 files!"_s);
        QCOMPARE(folder.read(u"Documents/a.pdf"_s), "a");
        for (const QString &name : ours)
            QVERIFY2(!folder.exists(name), qPrintable(name));
        // Clearing too much would delete a user's file, so each near miss is checked by name.
        for (const QString &name : others)
            QVERIFY2(folder.exists(name), qPrintable(name));
    }

    void aNumberedNameTooLongFailsOnlyThatFile()
    {
        // The long name is 1 + 250 + 4 = 255 characters. It is taken in Documents, and "_1" would
        // make it 257, which the file system refuses.
        Fixture folder;
        // 255 characters, the longest name most file systems take: its
        // numbered form is two too long.
        const QString longName = u"a"_s + QString(250, u'n') + u".pdf"_s;
        folder.write(longName, "long");
        folder.write(u"Documents/"_s + longName, "already there");
        folder.write(u"b.pdf"_s, "b");
        auto &p = scanned(folder);
        StateRecorder recorder(p);
        await(p.sortFiles());

        // Unlike a file that has gone missing, this failure does get a progress line, so 1/2 and
        // 2/2 both appear beside one failed file.
        QCOMPARE(recorder.messages(), (QStringList{u"Sorting files..."_s, u"Sorting... 1/2 files"_s,
                                                   u"Sorting... 2/2 files"_s, u"Sorted 1 files, 1 failed"_s}));
        QCOMPARE(folder.read(longName), "long");
        QCOMPARE(folder.read(u"Documents/"_s + longName), "already there");
        QCOMPARE(folder.read(u"Documents/b.pdf"_s), "b");
        QCOMPARE(p.sortedOperations().size(), 1);
    }

    // A name that is not valid text (possible on Linux, where names are
    // bytes) is planned, sorted and moved back by its real bytes, and blocks
    // nothing else.
    void rawByteNamesSortAndComeBack()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names are always UTF-16 text");
#else
        Fixture folder;
        const QByteArray root = nativePath(folder.path());
        // The bytes FF and FE never occur in UTF-8, and E9 followed by a dot is not valid there
        // either, so neither name can be decoded as text.
        writeRaw(root + "/\xff\xfe.jpg", "odd");
        writeRaw(root + "/caf\xe9.pdf", "latin");
        folder.write(u"a.pdf"_s, "a");
        folder.write(u"b.png"_s, "b");
        QCOMPARE(::mkdir(QByteArray(root + "/Images").constData(), 0755), 0);
        // Takes the target name byte for byte, so the numbering too has to work on a name that is
        // not text.
        writeRaw(root + "/Images/\xff\xfe.jpg", "already there");
        auto &p = scanned(folder);

        QCOMPARE(p.statusMessage(), u"4 files found"_s);
        QStringList shown;
        for (const auto &planned : p.previewOperations())
            shown.append(displayableText(planned.fileName()) + u" -> "_s + planned.category().name);
        // For display each byte that is not text becomes one U+FFFD: two for FF FE, one for E9.
        // The plan itself must keep the real bytes, as the moves below show.
        QCOMPARE(shown, (QStringList{u"a.pdf -> Documents"_s, u"b.png -> Images"_s, u"caf\ufffd.pdf -> Documents"_s,
                                     u"\ufffd\ufffd.jpg -> Images"_s}));

        await(p.sortFiles());
        QCOMPARE(p.statusMessage(), u"Successfully sorted 4 files!"_s);
        QCOMPARE(readRaw(root + "/Images/\xff\xfe_1.jpg"), "odd");
        QCOMPARE(readRaw(root + "/Images/\xff\xfe.jpg"), "already there");
        QCOMPARE(readRaw(root + "/Documents/caf\xe9.pdf"), "latin");

        await(p.unsortFiles());
        // unsortFiles() can return with a new scan still running, so the test waits for that
        // before it looks at the disk.
        QVERIFY(QTest::qWaitFor([&] { return !p.isScanning(); }));
        // Back under its first name, without the "_1" it was given in Images.
        QCOMPARE(readRaw(root + "/\xff\xfe.jpg"), "odd");
        QCOMPARE(readRaw(root + "/caf\xe9.pdf"), "latin");
        QCOMPARE(readRaw(root + "/Images/\xff\xfe.jpg"), "already there");
        QCOMPARE(folder.read(u"a.pdf"_s), "a");
        QCOMPARE(folder.read(u"b.png"_s), "b");
        // The four files sorted and moved back, and the one that was in Images from the start.
        QCOMPARE(folder.tree().size(), 5);
#endif
    }

    // Every character the system can hold in a name is planned, sorted and
    // moved back as itself, also those whose second UTF-16 half lies where
    // bytes that are not text are kept (see native_path.h), in a chosen
    // folder whose own name holds one. Beside each on Linux lies a file whose
    // bytes a careless conversion would make of that name: each is moved as
    // itself, neither in place of the other.
    void namesBeyondTheFirstPlaneSortAndComeBack_data()
    {
        QTest::addColumn<QString>("chosenName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QByteArray>("lookAlike");
        const QString emojiFolder = u"\U0001F4C1 Downloads"_s;
        // In UTF-16 U+1F4A9 is the pair D83D DCA9. A conversion that takes the halves one by one
        // would make "?" of the first and the single byte A9 of the second, which is exactly the
        // look-alike's name.
        QTest::newRow("emoji U+1F4A9") << emojiFolder << u"\U0001F4A9.png"_s << u"Images"_s
                                       << QByteArray("?\xa9.png");
        QTest::newRow("emoji U+1F4F7") << emojiFolder << u"\U0001F4F7 holiday.jpg"_s << u"Images"_s
                                       << QByteArray("?\xb7 holiday.jpg");
        QTest::newRow("emoji U+1F4BB") << emojiFolder << u"\U0001F4BB notes.pdf"_s << u"Documents"_s
                                       << QByteArray("?\xbb notes.pdf");
        QTest::newRow("math letter U+1D49C") << emojiFolder << u"\U0001D49Clgebra.pdf"_s << u"Documents"_s
                                             << QByteArray("?\x9clgebra.pdf");
        QTest::newRow("CJK extension B U+20089") << emojiFolder << u"\U00020089.mp3"_s << u"Music"_s
                                                 << QByteArray("?\x89.mp3");
        // The second half here is DE00, which does not stand for a single byte, so there is no
        // look-alike to write.
        QTest::newRow("emoji U+1F600") << emojiFolder << u"\U0001F600.png"_s << u"Images"_s << QByteArray();
        // The file and its look-alike alone, in a folder with a plain name.
        QTest::newRow("emoji U+1F4A9, plain folder") << u"Downloads"_s << u"\U0001F4A9.png"_s << u"Images"_s
                                                     << QByteArray("?\xa9.png");
    }

    void namesBeyondTheFirstPlaneSortAndComeBack()
    {
        QFETCH(QString, chosenName);
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(QByteArray, lookAlike);
        Fixture folder;
        const QString chosen = folder.path(chosenName);
#ifdef Q_OS_WIN
        lookAlike.clear();  // Windows names are UTF-16 text: no bytes to mistake
        folder.write(chosenName + u'/' + name, "real");
        const auto bytesAt = [&](const QString &relative) { return folder.read(chosenName + u'/' + relative); };
#else
        // Made by their exact UTF-8 bytes, not through the engine's conversion.
        const QByteArray root = folder.path().toUtf8() + '/' + chosenName.toUtf8();
        QCOMPARE(::mkdir(root.constData(), 0755), 0);
        writeRaw(root + '/' + name.toUtf8(), "real");
        if (!lookAlike.isEmpty())
            writeRaw(root + '/' + lookAlike, "look-alike");
        // Reads by exact UTF-8 bytes, so a file moved to a wrongly converted name gives
        // "(missing)" and cannot pass as the real one.
        const auto bytesAt = [&](const QString &relative) { return readRaw(root + '/' + relative.toUtf8()); };
        const auto lookAlikeAt = [&](const QByteArray &folderPrefix) {
            return readRaw(root + '/' + folderPrefix + lookAlike);
        };
#endif
        const qsizetype files = lookAlike.isEmpty() ? 1 : 2;
        // Built here and not by scanned(), which would choose the fixture's own folder instead of
        // the one inside it that bears the special name.
        disk = std::make_shared<ScriptedFileSystem>();
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(false);
        QVERIFY(selectAndScan(*provider, chosen));
        auto &p = *provider;
        QCOMPARE(p.statusMessage(), u"%1 files found"_s.arg(files));
        QStringList planned;
        for (const auto &operation : p.previewOperations())
            planned.append(operation.fileName());
        // Looks for the name anywhere in the plan, as the place of the look-alike beside it does
        // not matter here.
        QVERIFY2(planned.contains(name), qPrintable(planned.join(u", "_s)));

        await(p.sortFiles());
        QCOMPARE(p.statusMessage(), u"Successfully sorted %1 files!"_s.arg(files));
        QCOMPARE(bytesAt(category + u'/' + name), "real");
#ifndef Q_OS_WIN
        // The look-alike has the same extension, so it lands in the same category folder, where
        // one could overwrite the other if their names were mixed up.
        if (!lookAlike.isEmpty())
            QCOMPARE(lookAlikeAt(category.toUtf8() + '/'), "look-alike");
#endif

        await(p.unsortFiles());
        QVERIFY(QTest::qWaitFor([&] { return !p.isScanning(); }));
        QCOMPARE(bytesAt(name), "real");
#ifndef Q_OS_WIN
        if (!lookAlike.isEmpty())
            QCOMPARE(lookAlikeAt({}), "look-alike");
#endif
        // Counts the whole fixture, so a stray copy or a file left in a category folder would
        // show.
        QCOMPARE(folder.tree().size(), files);
    }

    void choosingAnotherFolderStopsTheSort()
    {
        Fixture first;
        // Enough files that the run is far from its end when the folder is changed at the first
        // progress message.
        constexpr int fileCount = 3000;
        for (int i = 0; i < fileCount; ++i)
            first.write(u"f%1.txt"_s.arg(i, 4, 10, QChar(u'0')), QByteArray::number(i));
        Fixture second;
        second.write(u"x.png"_s);
        second.write(u"y.doc"_s);
        auto &p = scanned(first);

        bool switched = false;
        connect(&p, &SortingProvider::changed, &p, [&] {
            // The trailing space matters: "Sorting... 1/3000 files" matches and the starting
            // "Sorting files..." does not. The flag is set before the folder is changed, since
            // that change may emit the same signal again.
            if (!switched && p.statusMessage().startsWith(u"Sorting... "_s)) {
                switched = true;
                p.setSelectedFolder(second.path());
            }
        });
        await(p.sortFiles());
        QVERIFY(switched);
        // Choosing a folder starts its scan without being asked, and that may still be running
        // when the stopped sort returns.
        QVERIFY(QTest::qWaitFor([&] { return !p.isScanning() && !p.isSorting(); }));

        // The new folder's state only.
        QCOMPARE(p.statusMessage(), u"2 files found"_s);
        QCOMPARE(p.previewOperations().size(), 2);
        for (const auto &planned : p.previewOperations())
            QVERIFY(planned.sourcePath().startsWith(second.path()));
        // Files already moved in the first folder must not appear as moves made in the second.
        QVERIFY(p.sortedOperations().isEmpty());
        QVERIFY(p.categoryCounts().isEmpty());
        QVERIFY(!p.sortCompleted());

        // The old folder: stopped at a file boundary, nothing lost.
        const auto tree = first.tree();
        QCOMPARE(tree.size(), fileCount);
        qsizetype moved = 0;
        // Adds 1 for each file under Documents and 0 for the others.
        for (auto it = tree.begin(); it != tree.end(); ++it)
            moved += it.key().startsWith(u"Documents/"_s);
        // The folder changed at a progress message, so at least one file had been moved; a run
        // that had gone on would have moved all 3000.
        QVERIFY(moved >= 1);
        QVERIFY(moved < fileCount);
        // The new folder is scanned but not sorted: the stopped run must not go on with the new
        // plan.
        QVERIFY(second.exists(u"x.png"_s) && second.exists(u"y.doc"_s));
    }
};

// Makes a main() with a QCoreApplication, which gives the awaited sorts an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestSort)
#include "tst_sort.moc"
