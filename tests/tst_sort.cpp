#include "test_support.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSort : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedFileSystem> disk;
    std::unique_ptr<SortingProvider> provider;

    // A provider on the scripted disk with `folder` chosen and scanned, ready
    // for a real sort.
    SortingProvider &scanned(const Fixture &folder, bool dryRun = false)
    {
        disk = std::make_shared<ScriptedFileSystem>();
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(dryRun);
        if (!selectAndScan(*provider, folder.path()))
            qFatal("scan did not end");
        return *provider;
    }

private Q_SLOTS:
    void cleanup() { provider.reset(); }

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
        await(p.scanFolder());
        p.toggleDryRun(true);
        const auto before = folder.tree();
        StateRecorder recorder(p);

        QElapsedTimer clock;
        clock.start();
        await(p.sortFiles());

        QVERIFY(clock.elapsed() >= 450);
        QCOMPARE(recorder.messages(),
                 (QStringList{u"Sorting files..."_s, u"Dry run completed - Preview 3 files to be sorted"_s}));
        QVERIFY(recorder.states()[0].sorting);
        QVERIFY(!p.isSorting());
        QCOMPARE(folder.tree(), before);
        QCOMPARE(p.previewOperations().size(), 3);
        QCOMPARE(p.sortedOperations().size(), 1);
        QVERIFY(p.sortCompleted());
    }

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
        QCOMPARE(records[1].fileName(), u"report.pdf"_s);
        QCOMPARE(records[1].sourcePath(), folder.path(u"report.pdf"_s));
        QCOMPARE(records[1].destinationPath(), folder.path(u"Documents/report_2.pdf"_s));
        QVERIFY(p.previewOperations().isEmpty());
        QVERIFY(p.sortCompleted());
        QVERIFY(p.canUnsort());
    }

    void missingFilesAreCountedAsFailed_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QString>("result");
        QTest::newRow("second of three") << QStringList{u"b.pdf"_s}
                                         << QStringList{u"Sorting... 1/3 files"_s, u"Sorting... 3/3 files"_s}
                                         << u"Sorted 2 files, 1 failed"_s;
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
        for (const auto &name : removed)
            folder.remove(name);
        StateRecorder recorder(p);
        await(p.sortFiles());

        QCOMPARE(recorder.messages(), QStringList{u"Sorting files..."_s} + progress + QStringList{result});
        QVERIFY(p.sortCompleted());
        QVERIFY(p.previewOperations().isEmpty());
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
        QVERIFY(folder.exists(u"Music/song.mp3"_s));

        // A second run after a new scan, as the scheduler makes it.
        folder.write(u"a.pdf"_s);
        folder.write(u"b.mp3"_s);
        await(p.scanFolder());
        QVERIFY(p.sortCompleted());  // a scan leaves the summary alone
        QCOMPARE(p.sortedOperations().size(), 3);
        await(p.sortFiles());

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
        folder.write(u"Images"_s, "a plain file, no extension");
        auto &p = scanned(folder);
        StateRecorder recorder(p);
        await(p.sortFiles());

        QVERIFY(p.statusMessage().startsWith(u"Error sorting files: Cannot create the folder '"_s));
        QCOMPARE(recorder.messages().mid(1, 2), (QStringList{u"Sorting... 1/4 files"_s, u"Sorting... 2/4 files"_s}));
        QVERIFY(!p.sortCompleted());
        QVERIFY(!p.isSorting());
        QCOMPARE(p.sortedOperations().size(), 2);  // still there for Unsort
        QCOMPARE(p.previewOperations().size(), 4);
        QCOMPARE(p.categoryCounts().size(), 1);
        QVERIFY(folder.exists(u"c.jpg"_s) && folder.exists(u"d.pdf"_s));
        QCOMPARE(folder.read(u"Images"_s), "a plain file, no extension");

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
            const QString path = folder.write(u"f%1.txt"_s.arg(i, 4, 10, QChar(u'0')), QByteArray::number(i));
            if (i == failing)
                uncheckable = path;
        }
        auto &p = scanned(folder);
        disk->uncheckable.insert(uncheckable);
        StateRecorder recorder(p);
        await(p.sortFiles());

        QVERIFY(p.statusMessage().startsWith(u"Error sorting files: "_s));
        QCOMPARE(recorder.messages().size(), failing + 1);  // the start, 999 progress lines, the error
        QCOMPARE(recorder.messages().at(failing - 1), u"Sorting... %1/%2 files"_s.arg(failing - 1).arg(fileCount));
        QCOMPARE(p.sortedOperations().size(), failing - 1);
        const auto tree = folder.tree();
        QCOMPARE(tree.size(), fileCount);
        for (int i = 1; i <= fileCount; ++i) {
            const QString name = u"f%1.txt"_s.arg(i, 4, 10, QChar(u'0'));
            QCOMPARE(tree.value((i < failing ? u"Documents/"_s : QString()) + name), QByteArray::number(i));
        }
    }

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
    }

    void refusedCopyOrDeleteIsCounted_data()
    {
        QTest::addColumn<bool>("refuseCopies");
        QTest::addColumn<bool>("copyStays");
        QTest::newRow("copy refused") << true << false;
        QTest::newRow("delete refused") << false << true;
    }

    void refusedCopyOrDeleteIsCounted()
    {
        QFETCH(bool, refuseCopies);
        QFETCH(bool, copyStays);
        Fixture folder;
        folder.write(u"a.pdf"_s, "alpha");
        auto &p = scanned(folder);
        disk->refuseRenames = true;
        disk->refuseCopies = refuseCopies;
        disk->refuseDeletes = !refuseCopies;
        await(p.sortFiles());

        QCOMPARE(p.statusMessage(), u"Sorted 0 files, 1 failed"_s);
        QVERIFY(p.sortedOperations().isEmpty());
        QCOMPARE(folder.read(u"a.pdf"_s), "alpha");  // the original never goes
        QCOMPARE(folder.exists(u"Documents/a.pdf"_s), copyStays);
        if (copyStays)
            QCOMPARE(folder.read(u"Documents/a.pdf"_s), "alpha");
        QVERIFY(folder.folders().contains(u"Documents"_s));
    }

    void choosingAnotherFolderStopsTheSort()
    {
        Fixture first;
        constexpr int fileCount = 3000;
        for (int i = 0; i < fileCount; ++i)
            first.write(u"f%1.txt"_s.arg(i, 4, 10, QChar(u'0')), QByteArray::number(i));
        Fixture second;
        second.write(u"x.png"_s);
        second.write(u"y.doc"_s);
        auto &p = scanned(first);

        bool switched = false;
        connect(&p, &SortingProvider::changed, &p, [&] {
            if (!switched && p.statusMessage().startsWith(u"Sorting... "_s)) {
                switched = true;
                p.setSelectedFolder(second.path());
            }
        });
        await(p.sortFiles());
        QVERIFY(switched);
        QVERIFY(QTest::qWaitFor([&] { return !p.isScanning() && !p.isSorting(); }));

        // The new folder's state only.
        QCOMPARE(p.statusMessage(), u"2 files found"_s);
        QCOMPARE(p.previewOperations().size(), 2);
        for (const auto &planned : p.previewOperations())
            QVERIFY(planned.sourcePath().startsWith(second.path()));
        QVERIFY(p.sortedOperations().isEmpty());
        QVERIFY(p.categoryCounts().isEmpty());
        QVERIFY(!p.sortCompleted());

        // The old folder: stopped at a file boundary, nothing lost.
        const auto tree = first.tree();
        QCOMPARE(tree.size(), fileCount);
        qsizetype moved = 0;
        for (auto it = tree.begin(); it != tree.end(); ++it)
            moved += it.key().startsWith(u"Documents/"_s);
        QVERIFY(moved >= 1);
        QVERIFY(moved < fileCount);
        QVERIFY(second.exists(u"x.png"_s) && second.exists(u"y.doc"_s));
    }
};

QTEST_GUILESS_MAIN(TestSort)
#include "tst_sort.moc"
