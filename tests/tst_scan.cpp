/*
 * Runs SortingProvider's scan on real files in scratch folders and checks the plan, the status
 * messages and the notifications that come out of it. Most tests write files into a Fixture,
 * choose its folder, wait for the scan to end and then read previewOperations(). A StateRecorder
 * listens where the order or number of notifications matters. ScriptedFileSystem stands in for the
 * disk layer where a test needs a listing in name order or a failure on demand. Scans run in the
 * background and report back through the event loop, so a test has to wait before it looks at
 * results.
 */
#include "test_support.h"

#include "platform/off_thread.h"
#include "platform/temporary_copy_name.h"

#include <QFile>
#include <QSemaphore>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/file.h>
#endif

using namespace Qt::StringLiterals;

class TestScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the state before any folder is chosen. Dry run is on from the start, so a test that
    // wants files really moved must switch it off first.
    void newHolder()
    {
        SortingProvider provider;
        QVERIFY(!provider.selectedFolder());
        QCOMPARE(provider.statusMessage(), u"Ready"_s);
        QVERIFY(provider.isDryRun());
        QVERIFY(provider.useSmartPresets());
        QVERIFY(!provider.isScanning() && !provider.isSorting() && !provider.isUnsorting());
        QVERIFY(!provider.canUnsort());
        QVERIFY(provider.previewOperations().isEmpty() && provider.categoryCounts().isEmpty());
        QVERIFY(!provider.platformName().isEmpty());
    }

    // A crash in the middle of an unsort's copy back leaves a hidden
    // temporary copy in the chosen folder, where no sort copies into: the
    // next scan removes it, but never one that a run is writing now (on
    // Linux a run holds its copy with flock(); on Windows it has it open for
    // writing, shared for no deleting), and never a file that merely looks
    // like one.
    void leftoverCopiesGoAtTheScan()
    {
        Fixture folder;
        const QString leftover = folder.write(u".varnel-copy-0123456789abcdef.tmp"_s, QByteArray(20000, 'p'));
        const QString beingWritten = folder.write(u".varnel-copy-fedcba9876543210.tmp"_s, "still being written");
        folder.write(u".varnel-copy-notours.tmp"_s, "a file of the user's");
        folder.write(u"photo.jpg"_s, "photo");
        QFile held(beingWritten);
        // The file has to stay open until the checks are done, since closing it would give up the
        // hold that protects the copy from the scan.
        QVERIFY(held.open(QIODevice::ReadWrite));
#ifndef Q_OS_WIN
        // flock() belongs to the open file, not to the process, so the scan meets this lock
        // although it runs in the same process. LOCK_NB makes a lock that can't be had fail at
        // once instead of hanging the test.
        QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
#endif
        SortingProvider provider(std::make_shared<ScriptedFileSystem>());
        QVERIFY(selectAndScan(provider, folder.path()));
        // Of four files one is removed and the held one is left out of the plan, which leaves two.
        QCOMPARE(provider.previewOperations().size(), 2);  // photo.jpg and the user's .tmp
        QVERIFY(!folder.exists(u".varnel-copy-0123456789abcdef.tmp"_s));
        QVERIFY(folder.exists(u".varnel-copy-fedcba9876543210.tmp"_s));
        QVERIFY(folder.exists(u".varnel-copy-notours.tmp"_s));
    }

    // With no folder chosen the scan ends without a single notification, and the message stays as
    // it was.
    void withoutFolderNothingHappens()
    {
        SortingProvider provider;
        StateRecorder recorder(provider);
        await(provider.scanFolder());
        QVERIFY(recorder.states().isEmpty());
        QCOMPARE(provider.statusMessage(), u"Ready"_s);
    }

    // The toggles take the new value rather than flipping the old one. The first call sets what is
    // already set and still notifies, so three calls give three states.
    void togglesAlwaysNotify()
    {
        SortingProvider provider;
        StateRecorder recorder(provider);
        provider.toggleDryRun(true);
        provider.toggleSmartPresets(false);
        provider.toggleSmartPresets(true);
        QCOMPARE(recorder.states().size(), 3);
        QVERIFY(provider.isDryRun() && provider.useSmartPresets());
    }

    void plansFilesWithExtension()
    {
        Fixture folder;
        folder.write(u"report.PDF"_s, "12345");
        folder.write(u"notes.xyz"_s, "1");
        folder.write(u"song.mp3"_s, QByteArray(1280, 'm'));
        // Neither this file nor .gitignore has an extension, as a leading dot starts none, so both
        // stay out of the plan.
        folder.write(u"README"_s);
        folder.write(u".gitignore"_s);
        folder.write(u"Images/old.jpg"_s);  // a category folder of an earlier sort
        auto disk = std::make_shared<ScriptedFileSystem>();
        SortingProvider provider(disk);
        StateRecorder recorder(provider);

        QVERIFY(selectAndScan(provider, folder.path()));

        QCOMPARE(recorder.messages(),
                 (QStringList{u"Folder selected"_s, u"Scanning folder..."_s, u"3 files found"_s}));
        // State 0 is the choice of the folder and state 1 the start of the scan, where scanning is
        // already set and the plan still empty.
        const Snapshot &start = recorder.states().at(1);
        QVERIFY(start.scanning);
        QCOMPARE(start.planned, 0);
        QVERIFY(!recorder.states().last().scanning);

        const auto &planned = provider.previewOperations();
        QCOMPARE(planned.size(), 3);
        // Name order, as the scripted listing gives it.
        QCOMPARE(planned[0].fileName(), u"notes.xyz"_s);
        QCOMPARE(planned[0].category().name, u"Others"_s);
        QCOMPARE(planned[0].destinationPath(), folder.path(u"Others/notes.xyz"_s));
        QCOMPARE(planned[1].fileName(), u"report.PDF"_s);
        QCOMPARE(planned[1].sourcePath(), folder.path(u"report.PDF"_s));
        // The category is found whatever the letter case of the extension, and the file keeps its
        // name as written.
        QCOMPARE(planned[1].destinationPath(), folder.path(u"Documents/report.PDF"_s));
        QCOMPARE(planned[1].size(), 5);
        QCOMPARE(planned[2].category().name, u"Audio"_s);
        // A category's name and its folder can differ: Audio files go to Music.
        QCOMPARE(planned[2].destinationPath(), folder.path(u"Music/song.mp3"_s));
        // 1280 bytes are 1.25 times 1024, shown with one decimal as 1.3.
        QCOMPARE(planned[2].formattedSize(), u"1.3 KB"_s);
    }

    // Files that are not the user's to sort are neither planned nor counted;
    // they are told by name only.
    void filesLeftAlone_data()
    {
        // All of names are written to the folder; readOnly picks those that lose their write
        // permission. The planned column must be in the listing's order, where capitals come
        // before small letters.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("readOnly");
        QTest::addColumn<QStringList>("planned");

        // The ending alone decides, in any letter case, so song.MP3.PART is left alone as well.
        QTest::newRow("partial downloads")
            << QStringList{u"movie.mkv.crdownload"_s, u"song.MP3.PART"_s, u"a.partial"_s, u"b.OpDownload"_s,
                           u"c.zip.download"_s, u"photo.jpg"_s, u"Unconfirmed 1234.crdownload"_s}
            << QStringList{} << QStringList{u"photo.jpg"_s};
        // report.pdf is left alone because report.pdf.part lies beside it. The .bak file has no
        // such ending and no partner, so it is planned.
        QTest::newRow("placeholder beside its partial download")
            << QStringList{u"report.pdf"_s, u"report.pdf.part"_s, u"notes.txt"_s, u"report.pdf.bak"_s}
            << QStringList{} << QStringList{u"notes.txt"_s, u"report.pdf.bak"_s};
        QTest::newRow("placeholder in another letter case")
            << QStringList{u"Report.PDF"_s, u"report.pdf.crdownload"_s} << QStringList{} << QStringList{};
        // The comparison must fold Ä and ä too, which an ASCII-only one would miss. Ärger.pdfx
        // stays planned, since the name before .part has to match as a whole.
        QTest::newRow("placeholder with letters beyond ASCII, in another letter case")
            << QStringList{u"Ärger.PDF"_s, u"ärger.pdf.part"_s, u"Ärger.pdfx"_s} << QStringList{}
            << QStringList{u"Ärger.pdfx"_s};
        // An ending that goes on, as in .parts, or one in the middle of the name doesn't count.
        // With no partial download there, report.pdf is planned too.
        QTest::newRow("names that only look alike")
            << QStringList{u"report.pdf"_s, u"report.pdf.parts"_s, u"part.pdf"_s, u"a.crdownload.pdf"_s}
            << QStringList{} << QStringList{u"a.crdownload.pdf"_s, u"part.pdf"_s, u"report.pdf"_s, u"report.pdf.parts"_s};
        QTest::newRow("torrent programs' partial files")
            << QStringList{u"movie.mkv.!qB"_s, u"album.zip.!UT"_s, u"notes.txt"_s} << QStringList{}
            << QStringList{u"notes.txt"_s};
        // The control file marks video.mkv as unfinished; done.mkv has none and is planned. In
        // aria2.txt the word is the stem, not the ending.
        QTest::newRow("aria2's download beside its control file")
            << QStringList{u"video.mkv"_s, u"video.mkv.aria2"_s, u"done.mkv"_s, u"aria2.txt"_s} << QStringList{}
            << QStringList{u"aria2.txt"_s, u"done.mkv"_s};
        // The mark ~$ counts only at the start of a name, and .~lock. only together with the
        // closing #.
        QTest::newRow("office lock files")
            << QStringList{u"~$report.docx"_s, u".~lock.sheet.ods#"_s, u"report.docx"_s, u".~lock.sheet.ods"_s,
                           u"costs~$.xlsx"_s}
            << QStringList{} << QStringList{u".~lock.sheet.ods"_s, u"costs~$.xlsx"_s, u"report.docx"_s};
        // These names must match as a whole, in any letter case: thumbs.DB is skipped,
        // Thumbs.db.bak is not.
        QTest::newRow("Windows' own files")
            << QStringList{u"Desktop.ini"_s, u"thumbs.DB"_s, u"setup.ini"_s, u"Thumbs.db.bak"_s, u"my desktop.ini"_s}
            << QStringList{} << QStringList{u"Thumbs.db.bak"_s, u"my desktop.ini"_s, u"setup.ini"_s};
        // (Capitals differ from ours in more than letter case: on Windows one
        // name in two letter cases is one file.)
        QTest::newRow("temporary copies of ours")
            << QStringList{u".varnel-copy-0123456789abcdef.tmp"_s, u".varnel-copy-FEDCBA9876543210.tmp"_s,
                           u".varnel-copy-123.tmp"_s, u"x.tmp"_s}
            << QStringList{} << QStringList{u".varnel-copy-123.tmp"_s, u".varnel-copy-FEDCBA9876543210.tmp"_s, u"x.tmp"_s};
        QTest::newRow("hidden and read-only files stay planned")
            << QStringList{u".hidden.jpg"_s, u"locked.pdf"_s, u"desktop.jpg"_s} << QStringList{u"locked.pdf"_s}
            << QStringList{u".hidden.jpg"_s, u"desktop.jpg"_s, u"locked.pdf"_s};
    }

    void filesLeftAlone()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, readOnly);
        QFETCH(QStringList, planned);
        Fixture folder;
        // Each file holds its own name, so no two have the same contents.
        for (const QString &name : names)
            folder.write(name, name.toUtf8());
        for (const QString &name : readOnly)
            QVERIFY(QFile::setPermissions(folder.path(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        auto disk = std::make_shared<ScriptedFileSystem>();
        SortingProvider provider(disk);
        QVERIFY(selectAndScan(provider, folder.path()));

        // Skipped files don't show in the count: the first row writes seven files and reports 1.
        QCOMPARE(provider.statusMessage(), u"%1 files found"_s.arg(planned.size()));
        QStringList plannedNames;
        for (const auto &move : provider.previewOperations())
            plannedNames.append(move.fileName());
        QCOMPARE(plannedNames, planned);  // name order, as the scripted listing gives it

        // A real sort moves exactly those and nothing else; a leftover copy
        // of ours went at the scan (leftoverCopiesGoAtTheScan()).
        provider.toggleDryRun(false);
        // Dry run has to be off by now, or the files would stay where they are and the check below
        // would fail for the planned ones.
        await(provider.sortFiles());
        // A name is expected to remain only if it was neither planned nor a temporary copy. In the
        // first row photo.jpg is gone because it was moved; in the row of temporary copies the one
        // in small letters is gone because the scan removed it.
        for (const QString &name : names)
            QCOMPARE(folder.exists(name), !planned.contains(name) && !isTemporaryCopyName(name));
    }

    // One file has no extension and the other lies in a subfolder, which the scan doesn't enter,
    // so the folder counts as empty though it isn't.
    void emptyFolderFindsNothing()
    {
        Fixture folder;
        folder.write(u"Makefile"_s);
        folder.write(u"sub/inner.txt"_s);
        SortingProvider provider;
        QVERIFY(selectAndScan(provider, folder.path()));
        QCOMPARE(provider.statusMessage(), u"0 files found"_s);
        QVERIFY(provider.previewOperations().isEmpty());
    }

    void folderThatIsNotThere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << u"gone"_s;
        // This path exists but is no folder, and must end in the same message as a missing one.
        QTest::newRow("a file") << u"file.txt"_s;
    }

    void folderThatIsNotThere()
    {
        QFETCH(QString, name);
        Fixture folder;
        folder.write(u"file.txt"_s);
        SortingProvider provider;
        StateRecorder recorder(provider);
        // A true result means that the scan came to its end, not that it succeeded; the message
        // tells which.
        QVERIFY(selectAndScan(provider, folder.path(name)));

        QCOMPARE(recorder.messages(), (QStringList{u"Folder selected"_s, u"Scanning folder..."_s,
                                                   u"Folder does not exist"_s, u"Folder does not exist"_s}));
        // State 2 is the first of the two that carry the error, and scanning must already be off
        // there.
        QVERIFY(!recorder.states().at(2).scanning);
        QVERIFY(provider.previewOperations().isEmpty());
    }

    void unmeasurableFileEndsTheScan_data()
    {
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<int>("brokenIndex");
        QTest::newRow("short folder") << 3 << 1;
        // Measured in several batches: none after the failure adds a record.
        QTest::newRow("long folder") << 1500 << 1000;
    }

    void unmeasurableFileEndsTheScan()
    {
        QFETCH(int, fileCount);
        QFETCH(int, brokenIndex);
        Fixture folder;
        QString broken;
        for (int i = 0; i < fileCount; ++i) {
            // Padding to four digits makes name order the same as number order; without it f10
            // would come before f2 and brokenIndex would no longer tell how many files precede the
            // broken one.
            const QString path = folder.write(u"f%1.pdf"_s.arg(i, 4, 10, QChar(u'0')));
            if (i == brokenIndex)
                broken = path;
        }
        auto disk = std::make_shared<ScriptedFileSystem>();
        // The failure is set by full path and must be in place before the scan starts.
        disk->unmeasurable.insert(broken);
        SortingProvider provider(disk);
        QVERIFY(selectAndScan(provider, folder.path()));

        QCOMPARE(provider.statusMessage(),
                 u"Error scanning folder: Cannot read the size of '"_s + broken + u"': Input/output error"_s);
        // What was measured before the failure stays in the plan. With the broken file at index
        // 1000 that is 1000 records, f0000.pdf to f0999.pdf, and nothing from the files after it.
        QCOMPARE(provider.previewOperations().size(), brokenIndex);
        QCOMPARE(provider.previewOperations().constLast().fileName(),
                 u"f%1.pdf"_s.arg(brokenIndex - 1, 4, 10, QChar(u'0')));
        QVERIFY(!provider.isScanning());
    }

    void newerChoiceSupersedesARunningScan()
    {
        Fixture first;
        for (int i = 0; i < 2000; ++i)
            first.write(u"file%1.txt"_s.arg(i));
        Fixture second;
        second.write(u"only.png"_s);
        SortingProvider provider;
        StateRecorder recorder(provider);

        // The disk worker is held until both choices are made, so the first
        // scan is surely still running when the second choice supersedes it
        // (on a busy machine it could otherwise end before the second choice).
        QSemaphore workerHeld;
        // The lambda refers to the semaphore on this function's stack, so it must be released
        // before the function ends.
        QtConcurrent::run(&fileWorkPool(), [&workerHeld] { workerHeld.acquire(); });
        // Choosing a folder starts a scan by itself, and isScanning() is true as soon as the call
        // returns.
        provider.setSelectedFolder(first.path());
        QVERIFY(provider.isScanning());
        provider.setSelectedFolder(second.path());
        workerHeld.release();
        // This ends with the second scan; the first may still have a batch under way, which is why
        // a further wait follows.
        QVERIFY(QTest::qWaitFor([&] { return !provider.isScanning(); }, 20000));
        // Let the superseded scan's last batch come back; it must change nothing.
        QTest::qWait(200);

        QCOMPARE(provider.previewOperations().size(), 1);
        // One record alone could still come from the wrong folder, so its path is checked as well.
        QCOMPARE(provider.previewOperations()[0].sourcePath(), second.path(u"only.png"_s));
        QCOMPARE(provider.statusMessage(), u"1 files found"_s);
        // The first scan must not announce its end either, not even for a moment between other
        // messages.
        QVERIFY(!recorder.messages().contains(u"2000 files found"_s));
    }

    // dispose() stops the notifications, not the scan: the work runs on and the provider's own
    // state is still brought up to date.
    void disposeSilencesListeners()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s);
        SortingProvider provider;
        StateRecorder recorder(provider);
        provider.setSelectedFolder(folder.path());
        provider.dispose();
        // Counted after dispose(), so the notifications from choosing the folder are already in it
        // and anything later would show as a difference.
        const auto seen = recorder.states().size();
        QVERIFY(QTest::qWaitFor([&] { return !provider.isScanning(); }));
        QCOMPARE(recorder.states().size(), seen);
        // The final message proves that the scan did finish, so the unchanged count isn't just a
        // scan that had nothing to report.
        QCOMPARE(provider.statusMessage(), u"1 files found"_s);
    }
};

// A QCoreApplication is enough: the tests need its event loop for results from other threads, but
// no window system.
QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
