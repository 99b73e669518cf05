#include "platform/file_system_error.h"
#include "platform/local_file_system.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>

#ifdef Q_OS_LINUX
#include "platform/native_path.h"

#include <fcntl.h>
#include <stdio.h>
#endif

using namespace Qt::StringLiterals;

// Another program renames or replaces the chosen folder, or a category folder,
// while a run is under way. Whatever the file layer keeps open, every call
// after the rename must find its folder by path as it is then: nothing lost,
// nothing written outside the chosen folder, and no record claiming a path
// where its file does not lie.
namespace {

// The real disk, with the listing in name order; calls `move` once, on the
// disk worker, just before the given rename of the run.
class DiskMovedMidRun final : public ForwardingFileSystem
{
public:
    int renamesBeforeTheMove = -1;
    std::function<void()> move;

    ListedFiles listFiles(const QString &path) override { return inNameOrder(ForwardingFileSystem::listFiles(path)); }
    void renameFile(FileInFolder from, FileInFolder to) override
    {
        if (m_renames++ == renamesBeforeTheMove)
            moveOnce();
        ForwardingFileSystem::renameFile(from, to);
    }

private:
    void moveOnce()
    {
        if (move)
            std::exchange(move, nullptr)();
    }

    int m_renames = 0;
};

bool renameFolder(const QString &from, const QString &to)
{
    return QDir().rename(from, to);
}

// What another program does to `folder` mid-run: renames it to "moved" beside
// it; renames it and puts an empty folder in its place; the same with a file
// in the new folder that a run would take for free; or takes the files out
// of it (to the fixture's top) and deletes it.
bool changeFolder(Fixture &root, const QString &folder, const QString &action)
{
    const QString path = root.path(folder);
    const QString newName = QDir::toNativeSeparators(QFileInfo(path).path() + u"/moved"_s);
    if (action == u"delete") {
        const QDir dir(path);
        for (const QString &name : dir.entryList(QDir::Files)) {
            if (!QDir().rename(dir.filePath(name), root.path(name)))
                return false;
        }
        return QDir().rmdir(path);
    }
    if (!renameFolder(path, newName))
        return false;
    if (action == u"replace")
        return QDir().mkdir(path);
    if (action == u"replace, b.jpg taken")
        return QDir().mkdir(path) && !root.write(folder + u"/b.jpg"_s, "theirs").isEmpty();
    return true;
}

// Where each file should be, with its own bytes (its name), or with the
// bytes written after a '=' (a file another program put there).
QMap<QString, QByteArray> filesAt(const QStringList &expected)
{
    QMap<QString, QByteArray> where;
    for (const QString &entry : expected) {
        const qsizetype cut = entry.indexOf(u'=');
        const QString path = cut < 0 ? entry : entry.first(cut);
        where.insert(path, cut < 0 ? QFileInfo(path).fileName().toUtf8() : entry.sliced(cut + 1).toUtf8());
    }
    return where;
}

} // namespace

class TestFoldersMoved : public QObject
{
    Q_OBJECT

    // The chosen folder of the runs below: three pictures and a document,
    // each holding its own name.
    static void writeChosenFolder(Fixture &root)
    {
        for (const QString &name : {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s, u"d.pdf"_s})
            root.write(u"chosen/"_s + name, name.toUtf8());
    }

    // Asks about the chosen folder, one of its files and a category folder,
    // so that the layer holds what a run holds.
    void useFolders(LocalFileSystem &disk, const Fixture &root)
    {
        QVERIFY(disk.directoryExists(root.path(u"chosen"_s)));
        QCOMPARE(disk.fileLength(fileAt(root.path(u"chosen/a.txt"_s))), 5);
        QCOMPARE(disk.listFiles(root.path(u"chosen"_s)).names, QStringList{u"a.txt"_s});
        QCOMPARE(disk.fileLength(fileAt(root.path(u"chosen/Images/x.txt"_s))), 1);
    }

private Q_SLOTS:
    void folderMovedDuringASort_data()
    {
        QTest::addColumn<QString>("folder");         // the folder changed, below the fixture
        QTest::addColumn<QString>("action");         // see changeFolder()
        QTest::addColumn<bool>("beforeQuestions");   // before b.jpg is looked for, else just before it moves
        QTest::addColumn<QString>("status");         // as with whole paths on every call
        QTest::addColumn<QStringList>("expected");   // where the files end up, below the fixture

        const QStringList chosenMoved{u"moved/Images/a.jpg"_s, u"moved/b.jpg"_s, u"moved/c.jpg"_s, u"moved/d.pdf"_s};
        const QString oneSorted = u"Sorted 1 files, 3 failed"_s;
        QTest::newRow("chosen folder") << u"chosen"_s << u"rename"_s << false << oneSorted << chosenMoved;
        QTest::newRow("chosen folder, replaced") << u"chosen"_s << u"replace"_s << false << oneSorted << chosenMoved;

        // The category folder is gone from its path when b.jpg moves: it is
        // made again there, as for the first file of a category.
        QTest::newRow("category folder") << u"chosen/Images"_s << u"rename"_s << false << u"Successfully sorted 4 files!"_s
                                         << QStringList{u"chosen/moved/a.jpg"_s, u"chosen/Images/b.jpg"_s,
                                                        u"chosen/Images/c.jpg"_s, u"chosen/Documents/d.pdf"_s};
        QTest::newRow("category folder, replaced")
            << u"chosen/Images"_s << u"replace"_s << false << u"Successfully sorted 4 files!"_s
            << QStringList{u"chosen/moved/a.jpg"_s, u"chosen/Images/b.jpg"_s, u"chosen/Images/c.jpg"_s,
                           u"chosen/Documents/d.pdf"_s};
        // Taken when it moves: the other program's file stays as it is, and
        // b.jpg takes the next free name.
        QTest::newRow("category folder, replaced, name taken")
            << u"chosen/Images"_s << u"replace, b.jpg taken"_s << false << u"Successfully sorted 4 files!"_s
            << QStringList{u"chosen/moved/a.jpg"_s, u"chosen/Images/b.jpg=theirs"_s, u"chosen/Images/b_1.jpg=b.jpg"_s,
                           u"chosen/Images/c.jpg"_s, u"chosen/Documents/d.pdf"_s};
        // Emptied and deleted: the next file that needs it makes it again.
        QTest::newRow("category folder, deleted")
            << u"chosen/Images"_s << u"delete"_s << false << u"Successfully sorted 4 files!"_s
            << QStringList{u"a.jpg"_s, u"chosen/Images/b.jpg"_s, u"chosen/Images/c.jpg"_s, u"chosen/Documents/d.pdf"_s};
    }

    void folderMovedDuringASort()
    {
        QFETCH(QString, folder);
        QFETCH(QString, action);
        QFETCH(bool, beforeQuestions);
        QFETCH(QString, status);
        QFETCH(QStringList, expected);

        Fixture root;
        writeChosenFolder(root);

        auto disk = std::make_shared<DiskMovedMidRun>();
        // After a.jpg is in Images: before b.jpg is looked for, or just before it moves.
        // a.jpg's first rename finds no Images folder; the folder is made and
        // the second moves it. The third rename is b.jpg's.
        Q_UNUSED(beforeQuestions);
        disk->renamesBeforeTheMove = 2;
        bool changed = false;
        disk->move = [&] { changed = changeFolder(root, folder, action); };
        SortingProvider provider(disk);
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, root.path(u"chosen"_s)));
        QCOMPARE(provider.previewOperations().size(), 4);
        await(provider.sortFiles());
        QVERIFY(changed);
        QCOMPARE(provider.statusMessage(), status);

        // Every file is where the table says, with its own bytes, and nowhere else.
        QCOMPARE(root.tree(), filesAt(expected));
        // Every record made after the change names the file's real place.
        // (The one before it named the real place when it was made.)
        const auto &records = provider.sortedOperations();
        for (qsizetype i = 1; i < records.size(); ++i) {
            QCOMPARE(fileBytes(records[i].destinationPath()), records[i].fileName().toUtf8());
        }
        // Nothing written outside the chosen folder: a folder moved away is
        // not made again at its old path.
        if (action == u"rename" && folder == u"chosen")
            QVERIFY(!QFileInfo::exists(root.path(folder)));
    }

    void folderMovedDuringAnUnsort_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("expected");

        const QStringList chosenMoved{u"moved/a.jpg"_s, u"moved/Images/b.jpg"_s, u"moved/Images/c.jpg"_s,
                                      u"moved/Documents/d.pdf"_s};
        const QStringList imagesMoved{u"chosen/a.jpg"_s, u"chosen/moved/b.jpg"_s, u"chosen/moved/c.jpg"_s,
                                      u"chosen/d.pdf"_s};
        const QString oneBack = u"Moved back 1 files, 3 failed"_s;
        const QString twoBack = u"Moved back 2 files, 2 failed"_s;
        QTest::newRow("chosen folder") << u"chosen"_s << u"rename"_s << oneBack << chosenMoved;
        QTest::newRow("chosen folder, replaced") << u"chosen"_s << u"replace"_s << oneBack << chosenMoved;
        QTest::newRow("category folder") << u"chosen/Images"_s << u"rename"_s << twoBack << imagesMoved;
        QTest::newRow("category folder, replaced") << u"chosen/Images"_s << u"replace"_s << twoBack << imagesMoved;
    }

    // The sort went well; the folder is changed just before b.jpg moves back.
    // The files in the moved folder stay there, and nothing is moved into or
    // out of the folder now at the old path.
    void folderMovedDuringAnUnsort()
    {
        QFETCH(QString, folder);
        QFETCH(QString, action);
        QFETCH(QString, result);
        QFETCH(QStringList, expected);

        Fixture root;
        writeChosenFolder(root);
        auto disk = std::make_shared<DiskMovedMidRun>();
        SortingProvider provider(disk);
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, root.path(u"chosen"_s)));
        await(provider.sortFiles());
        QCOMPARE(provider.statusMessage(), u"Successfully sorted 4 files!"_s);

        // Six renames sorted four files (the first into each new category
        // folder is made twice); a.jpg moves back first.
        disk->renamesBeforeTheMove = 7;
        bool changed = false;
        disk->move = [&] { changed = changeFolder(root, folder, action); };
        QStringList messages;
        connect(&provider, &SortingProvider::changed, this,
                [&] { messages.append(provider.statusMessage()); });
        await(provider.unsortFiles());
        QVERIFY(changed);
        QVERIFY2(messages.contains(result), qPrintable(messages.join(u" | ")));
        QCOMPARE(root.tree(), filesAt(expected));
    }

    void changeAfterAFolderMoved_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("rename") << u"rename"_s;
        QTest::newRow("copy") << u"copy"_s;
        QTest::newRow("delete") << u"delete"_s;
        QTest::newRow("create folder") << u"create folder"_s;
    }

    // The file layer driven directly: a folder used once, then renamed and
    // another put in its place. The very next change acts on what is at its
    // path now, whatever the layer still holds.
    void changeAfterAFolderMoved()
    {
        QFETCH(QString, call);
        Fixture root;
        root.write(u"chosen/a.txt"_s, "old a");
        root.write(u"chosen/Images/x.txt"_s, "x");
        LocalFileSystem disk;
        useFolders(disk, root);

        QVERIFY(renameFolder(root.path(u"chosen"_s), root.path(u"moved"_s)));
        root.write(u"chosen/b.txt"_s, "new b");  // a new folder at the old path
        const QString a = root.path(u"chosen/a.txt"_s);
        const QString b = root.path(u"chosen/b.txt"_s);

        if (call == u"rename") {
            QVERIFY(!failureOf([&] { disk.renameFile(fileAt(a), fileAt(root.path(u"chosen/Images/a.txt"_s))); }).isEmpty());
            QCOMPARE(failureOf([&] { disk.renameFile(fileAt(b), fileAt(root.path(u"chosen/c.txt"_s))); }), QString());
        } else if (call == u"copy") {
            QVERIFY(!failureOf([&] { disk.moveByCopy(a, root.path(u"chosen/Images/a.txt"_s)); }).isEmpty());
            QCOMPARE(failureOf([&] { disk.moveByCopy(b, root.path(u"chosen/c.txt"_s)); }), QString());
        } else if (call == u"delete") {
            QVERIFY(!failureOf([&] { disk.deleteFile(a); }).isEmpty());
            QCOMPARE(failureOf([&] { disk.deleteFile(b); }), QString());
        } else if (call == u"create folder") {
            QCOMPARE(failureOf([&] { disk.createDirectory(root.path(u"chosen/Images/New"_s)); }), QString());
            QVERIFY(disk.directoryExists(root.path(u"chosen/Images/New"_s)));
        }

        // The moved folder is as it was; the new one holds only what the call made there.
        QMap<QString, QByteArray> expected{{u"moved/a.txt"_s, "old a"}, {u"moved/Images/x.txt"_s, "x"}};
        if (call == u"rename" || call == u"copy")
            expected.insert(u"chosen/c.txt"_s, "new b");
        if (call != u"rename" && call != u"delete" && call != u"copy")
            expected.insert(u"chosen/b.txt"_s, "new b");
        QCOMPARE(root.tree(), expected);
        QCOMPARE(QFileInfo::exists(root.path(u"moved/Images/New"_s)), false);
        QCOMPARE(QFileInfo::exists(root.path(u"chosen/Images/New"_s)), call == u"create folder");
    }

    void questionAfterAFolderMoved_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("afterAFailedChange");  // else after a pause
        for (const bool failed : {true, false}) {
            const char *when = failed ? ", after a failed change" : ", after a pause";
            QTest::addRow("entry exists%s", when) << u"entry exists"_s << failed;
            QTest::addRow("folder exists%s", when) << u"folder exists"_s << failed;
            QTest::addRow("file length%s", when) << u"file length"_s << failed;
            QTest::addRow("listing%s", when) << u"listing"_s << failed;
        }
    }

    // A question may still be answered for the folder as it was a moment
    // before it moved (the change that follows is made by path). Once a change
    // has failed, or a few milliseconds later, it is answered for what is at
    // the path now.
    void questionAfterAFolderMoved()
    {
        QFETCH(QString, call);
        QFETCH(bool, afterAFailedChange);
        Fixture root;
        root.write(u"chosen/a.txt"_s, "old a");
        root.write(u"chosen/Images/x.txt"_s, "x");
        LocalFileSystem disk;
        useFolders(disk, root);

        QVERIFY(renameFolder(root.path(u"chosen"_s), root.path(u"moved"_s)));
        root.write(u"chosen/b.txt"_s, "new b");
        const QString a = root.path(u"chosen/a.txt"_s);
        const QString b = root.path(u"chosen/b.txt"_s);
        if (afterAFailedChange) {
            // a.txt is no longer at its path: the move fails.
            QVERIFY(!failureOf([&] { disk.renameFile(fileAt(a), fileAt(root.path(u"chosen/a2.txt"_s))); }).isEmpty());
        } else {
            QTest::qSleep(20);
        }

        if (call == u"entry exists") {
            QVERIFY(!disk.entryExists(a));
            QVERIFY(disk.entryExists(b));
        } else if (call == u"folder exists") {
            QVERIFY(!disk.directoryExists(root.path(u"chosen/Images"_s)));
        } else if (call == u"file length") {
            qint64 length = -1;
            QCOMPARE(failureOf([&] { length = disk.fileLength(fileAt(b)); }), QString());
            QCOMPARE(length, 5);
            QVERIFY(!failureOf([&] { disk.fileLength(fileAt(a)); }).isEmpty());
        } else if (call == u"listing") {
            ListedFiles listed;
            QCOMPARE(failureOf([&] { listed = disk.listFiles(root.path(u"chosen"_s)); }), QString());
            QCOMPARE(listed.names, QStringList{u"b.txt"_s});
        }
    }

    // A category folder swapped for a link to a folder outside the chosen
    // folder (renameat2(RENAME_EXCHANGE), in one step) half-way through a
    // sort of 20,000 files: the files after it fail and stay where they are;
    // not one goes through the link, and the files moved before it stay in
    // the folder they were moved into.
    void categoryFolderSwappedForALink()
    {
#ifndef Q_OS_LINUX
        QSKIP("swaps two names in one step, as only Linux can (renameat2)");
#else
        constexpr int files = 20000;
        constexpr int beforeTheSwap = files / 2;
        Fixture root;
        for (int i = 0; i < files; ++i)
            root.write(u"chosen/photo-%1.jpg"_s.arg(i, 5, 10, QChar(u'0')), QByteArray::number(i));
        QVERIFY(QDir().mkpath(root.path(u"chosen/Images"_s)) && QDir().mkpath(root.path(u"outside"_s)));
        QVERIFY(QFile::link(root.path(u"outside"_s), root.path(u"link"_s)));

        auto disk = std::make_shared<DiskMovedMidRun>();
        disk->renamesBeforeTheMove = beforeTheSwap;
        int swapped = -1;
        disk->move = [&] {
            swapped = ::renameat2(AT_FDCWD, nativePath(root.path(u"chosen/Images"_s)).constData(), AT_FDCWD,
                                  nativePath(root.path(u"link"_s)).constData(), RENAME_EXCHANGE);
        };
        SortingProvider provider(disk);
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, root.path(u"chosen"_s)));
        QCOMPARE(provider.previewOperations().size(), files);
        await(provider.sortFiles());
        QCOMPARE(swapped, 0);

        QCOMPARE(QDir(root.path(u"outside"_s)).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(provider.statusMessage(), u"Sorted %1 files, %2 failed"_s.arg(beforeTheSwap).arg(files - beforeTheSwap));
        // The real Images folder now lies where the link was.
        QCOMPARE(QDir(root.path(u"link"_s)).entryList(QDir::Files).size(), beforeTheSwap);
        QCOMPARE(QDir(root.path(u"chosen"_s)).entryList(QDir::Files).size(), files - beforeTheSwap);
        QCOMPARE(root.tree().size(), files);
#endif
    }

    // A category folder deleted while a handle on it is open is not reported
    // as deleted by the folder itself; the folder above it reports it.
    void deletedFolderIsNoLongerUsed()
    {
        Fixture root;
        root.write(u"chosen/Images/x.txt"_s, "x");
        LocalFileSystem disk;
        const QString x = root.path(u"chosen/Images/x.txt"_s);
        QVERIFY(disk.entryExists(x));
        root.remove(u"chosen/Images/x.txt"_s);
        QVERIFY(QDir().rmdir(root.path(u"chosen/Images"_s)));
        root.write(u"chosen/Images/x.txt"_s, "new x");  // made again, with a file of that name
        disk.createDirectory(root.path(u"chosen/Documents"_s));  // a change: the layer looks
        QVERIFY(disk.entryExists(x));
        QCOMPARE(disk.fileLength(fileAt(x)), 5);
    }
};

QTEST_GUILESS_MAIN(TestFoldersMoved)
#include "tst_folders_moved.moc"
