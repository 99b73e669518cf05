/*
 * Sorts a folder through SortingProvider, undoes the sort with unsortFiles(), and checks what is
 * left: the files, the sort records and the messages shown on the way. Except for the first test,
 * each goes through sorted(), which puts a new provider and a new scripted disk into the shared
 * members. Tests then change the folder or make the disk refuse, so that only the way back meets
 * the trouble. Failures counted per file end in a result message and a new scan, while an error
 * stops the pass and keeps the records.
 */
#include "test_support.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestUnsort : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedFileSystem> disk;
    // Owns what sorted() returns by reference: the next call of sorted() destroys the provider
    // that an earlier reference points to.
    std::unique_ptr<SortingProvider> provider;

    // A provider on the scripted disk that has really sorted `folder`.
    SortingProvider &sorted(const Fixture &folder)
    {
        // A new disk per sort, so refusals set on it beforehand would be lost. They have to be set
        // after sorted() returns.
        disk = std::make_shared<ScriptedFileSystem>();
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(false);
        // QVERIFY contains a plain return and cannot be used in a function that returns a
        // reference.
        if (!selectAndScan(*provider, folder.path()))
            qFatal("scan did not end");
        await(provider->sortFiles());
        return *provider;
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, when the locals of the test,
    // such as its folder and recorder, are already gone.
    void cleanup() { provider.reset(); }

    void nothingRecordedNothingHappens()
    {
        SortingProvider p;
        StateRecorder recorder(p);
        await(p.unsortFiles());
        QVERIFY(recorder.states().isEmpty());
        QCOMPARE(p.statusMessage(), u"Ready"_s);
    }

    // The name in Images is taken, so the sort stores the file as photo_1.jpg. The way back has to
    // restore the recorded name, not the numbered one.
    void numberedNameGoesBack()
    {
        Fixture folder;
        folder.write(u"photo.jpg"_s, "mine");
        folder.write(u"Images/photo.jpg"_s, "already there");
        auto &p = sorted(folder);
        QCOMPARE(folder.read(u"Images/photo_1.jpg"_s), "mine");
        StateRecorder recorder(p);
        await(p.unsortFiles());

        // The last two messages belong to the scan that follows the unsort. It finds 1 file, since
        // photo.jpg in Images is not counted.
        QCOMPARE(recorder.messages(),
                 (QStringList{u"Reversing sort operation..."_s, u"Unsorting... 1/1 files"_s,
                              u"Successfully moved back 1 files!"_s, u"Scanning folder..."_s, u"1 files found"_s}));
        QVERIFY(recorder.states()[1].unsorting);
        QVERIFY(!recorder.states()[2].unsorting);
        QCOMPARE(folder.read(u"photo.jpg"_s), "mine");
        QCOMPARE(folder.read(u"Images/photo.jpg"_s), "already there");
        QVERIFY(!folder.exists(u"Images/photo_1.jpg"_s));
        QVERIFY(!p.canUnsort());
        QVERIFY(!p.sortCompleted());
        QVERIFY(p.categoryCounts().isEmpty());
        // Comes from the closing scan: photo.jpg is back and is offered for sorting again.
        QCOMPARE(p.previewOperations().size(), 1);
        QVERIFY(folder.folders().contains(u"Images"_s));  // category folders stay
    }

    // One missing file does not stop the pass: of three records, a.pdf and c.pdf go back and b.pdf
    // is counted as failed.
    void missingFileCountsAsFailed()
    {
        Fixture folder;
        for (const auto &name : {u"a.pdf"_s, u"b.pdf"_s, u"c.pdf"_s})
            folder.write(name, name.toUtf8());
        auto &p = sorted(folder);
        folder.remove(u"Documents/b.pdf"_s);
        StateRecorder recorder(p);
        await(p.unsortFiles());

        // Progress is not reported for every file: with three, only the first and the last show.
        // The scan messages after the result are cut off.
        QCOMPARE(recorder.messages().mid(0, 4),
                 (QStringList{u"Reversing sort operation..."_s, u"Unsorting... 1/3 files"_s,
                              u"Unsorting... 3/3 files"_s, u"Moved back 2 files, 1 failed"_s}));
        // A counted failure does not keep its record, so this file cannot be retried.
        QVERIFY(p.sortedOperations().isEmpty());
        QCOMPARE(folder.read(u"a.pdf"_s), "a.pdf");
        QCOMPARE(folder.read(u"c.pdf"_s), "c.pdf");
    }

    void neverOverwritesAFileAtTheOriginalPlace()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s, "sorted");
        folder.write(u"b.pdf"_s, "b");
        auto &p = sorted(folder);
        // Written after the sort, so the place recorded for a.pdf is taken when the unsort begins.
        folder.write(u"a.pdf"_s, "a newer file");
        await(p.unsortFiles());

        QCOMPARE(folder.read(u"a.pdf"_s), "a newer file");
        QCOMPARE(folder.read(u"Documents/a.pdf"_s), "sorted");
        QCOMPARE(folder.read(u"b.pdf"_s), "b");
        QVERIFY(p.sortedOperations().isEmpty());
        QCOMPARE(p.previewOperations().size(), 2);  // the closing scan ran
        QCOMPARE(p.statusMessage(), u"2 files found"_s);

        // The refusal was counted: catch the result before the scan replaced it.
        Fixture again;
        again.write(u"a.pdf"_s, "sorted");
        // Replaces the provider, so `p` must not be used from here on.
        auto &q = sorted(again);
        again.write(u"a.pdf"_s, "newer");
        StateRecorder recorder(q);
        await(q.unsortFiles());
        QVERIFY(recorder.messages().contains(u"Moved back 0 files, 1 failed"_s));
    }

    void errorKeepsTheRecords()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s, "a");
        folder.write(u"b.pdf"_s, "b");
        auto &p = sorted(folder);
        // The rename reports the file as not found, and the check whether it is there fails too.
        // With its presence unknown, the pass ends in an error instead of counting a failure.
        disk->renameRefusals.insert(folder.path(u"Documents/b.pdf"_s), FileSystemError::Kind::notFound);
        disk->uncheckable.insert(folder.path(u"Documents/b.pdf"_s));
        StateRecorder recorder(p);
        await(p.unsortFiles());

        QVERIFY(p.statusMessage().startsWith(u"Error unsorting files: Cannot check"_s));
        QVERIFY(!recorder.messages().contains(u"Scanning folder..."_s));  // no scan follows
        // Both records stay, even that of a.pdf, which is already back.
        QCOMPARE(p.sortedOperations().size(), 2);
        QVERIFY(p.sortCompleted());
        QCOMPARE(p.categoryCounts().size(), 1);
        QCOMPARE(folder.read(u"a.pdf"_s), "a");

        // A second try: the file already back fails its presence test.
        disk->uncheckable.clear();
        disk->renameRefusals.clear();
        recorder.clear();
        await(p.unsortFiles());
        QVERIFY(recorder.messages().contains(u"Moved back 1 files, 1 failed"_s));
        QCOMPARE(folder.read(u"b.pdf"_s), "b");
    }

    void refusedRenameFallsBackToCopy()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s, "alpha");
        auto &p = sorted(folder);
        // Set after the sort, so the one copy counted below is made by the unsort alone.
        disk->refuseRenames = true;
        StateRecorder recorder(p);
        await(p.unsortFiles());
        QVERIFY(recorder.messages().contains(u"Successfully moved back 1 files!"_s));
        QCOMPARE(folder.read(u"a.pdf"_s), "alpha");
        // The fallback has to remove the sorted file after copying it, or it would exist twice.
        QVERIFY(!folder.exists(u"Documents/a.pdf"_s));
        QCOMPARE(disk->copiesMade, 1);
    }

    // A name taken again at the source is never replaced, and no copy is
    // made to find that out.
    void takenSourceFailsWithoutACopy_data()
    {
        QTest::addColumn<bool>("otherVolume");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("details");
        QTest::newRow("file") << false << false << u"Not moved:\na.pdf: a file of that name is in the way"_s;
        QTest::newRow("folder") << false << true << u"Not moved:\na.pdf: a folder of that name is in the way"_s;
        QTest::newRow("file, other volume") << true << false << u"Not moved:\na.pdf: a file of that name is in the way"_s;
    }

    void takenSourceFailsWithoutACopy()
    {
        QFETCH(bool, otherVolume);
        QFETCH(bool, folder);
        QFETCH(QString, details);
        Fixture chosen;
        chosen.write(u"a.pdf"_s, "alpha");
        auto &p = sorted(chosen);
        // Writing a.pdf/inside.txt makes a.pdf a folder, so the name is taken by something other
        // than a file.
        chosen.write(folder ? u"a.pdf/inside.txt"_s : u"a.pdf"_s, "newer");
        // Another volume is played by refusing renames, which would otherwise lead to a copy, as
        // in refusedRenameFallsBackToCopy().
        disk->refuseRenames = otherVolume;
        StateRecorder recorder(p);
        await(p.unsortFiles());

        QCOMPARE(recorder.messages().mid(0, 3), (QStringList{u"Reversing sort operation..."_s,
                                                             u"Unsorting... 1/1 files"_s,
                                                             u"Moved back 0 files, 1 failed"_s}));
        QCOMPARE(p.failureDetails(), details);
        QCOMPARE(chosen.read(u"Documents/a.pdf"_s), "alpha");
        QCOMPARE(chosen.read(folder ? u"a.pdf/inside.txt"_s : u"a.pdf"_s), "newer");
        QCOMPARE(disk->copiesMade, 0);
    }

    void leftoverCopiesAreClearedFromTheChosenFolder()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s, "alpha");
        auto &p = sorted(folder);
        folder.write(u".varnel-copy-00000000deadbeef.tmp"_s, "left by a copy cut short");
        folder.write(u".varnel-copy-11111111CAFEF00D.tmp"_s, "not ours");  // capitals: not our pattern
        folder.write(u"Documents/.varnel-copy-00000000deadbeef.tmp"_s, "in a folder the unsort does not copy into");
        disk->refuseRenames = true;
        await(p.unsortFiles());
        QVERIFY(QTest::qWaitFor([&] { return !p.isScanning(); }));

        // The whole tree is compared, so a sorted file left in Documents or a temporary file of
        // the unsort's own copy would show as well.
        QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{
                                    {u"a.pdf"_s, "alpha"},
                                    {u".varnel-copy-11111111CAFEF00D.tmp"_s, "not ours"},
                                    {u"Documents/.varnel-copy-00000000deadbeef.tmp"_s, "in a folder the unsort does not copy into"},
                                }));
    }

    // Choosing a folder drops the records even when it is the same one, so the earlier sort can no
    // longer be undone, though its files stay where they were sorted to.
    void choosingAFolderForgetsTheSort()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s);
        auto &p = sorted(folder);
        QVERIFY(p.canUnsort() && p.sortCompleted());
        QVERIFY(selectAndScan(p, folder.path()));  // the same folder again
        QVERIFY(!p.canUnsort());
        QVERIFY(!p.sortCompleted());
        QVERIFY(p.categoryCounts().isEmpty());
    }
};

// Sets up a QCoreApplication, so the tests have an event loop but need no display.
QTEST_GUILESS_MAIN(TestUnsort)
#include "tst_unsort.moc"
