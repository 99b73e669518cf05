#include "platform/file_system_error.h"
#include "platform/local_file_system.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

// Another program renames or replaces the chosen folder, or a category folder,
// while a run is under way. Whatever the file layer keeps open, every call
// after the rename must find its folder by path as it is then: nothing lost,
// nothing written outside the chosen folder, and no record claiming a path
// where its file does not lie.
namespace {

// The real disk, with the listing in name order; calls `beforeRename` once,
// on the disk worker, just before the given rename of the run.
class DiskMovedMidRun final : public FileSystem
{
public:
    int renamesBeforeTheMove = 0;
    std::function<void()> beforeRename;

    bool directoryExists(const QString &path) override { return m_disk.directoryExists(path); }
    QList<DirectoryEntry> listDirectory(const QString &path) override
    {
        QList<DirectoryEntry> entries = m_disk.listDirectory(path);
        std::sort(entries.begin(), entries.end(),
                  [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.path < b.path; });
        return entries;
    }
    qint64 fileLength(const QString &path) override { return m_disk.fileLength(path); }
    bool fileExists(const QString &path) override { return m_disk.fileExists(path); }
    void createDirectory(const QString &path) override { m_disk.createDirectory(path); }
    void renameFile(const QString &from, const QString &to) override
    {
        if (m_renames++ == renamesBeforeTheMove && beforeRename)
            beforeRename();
        m_disk.renameFile(from, to);
    }
    void copyFile(const QString &from, const QString &to) override { m_disk.copyFile(from, to); }
    void deleteFile(const QString &path) override { m_disk.deleteFile(path); }
    void releaseFolders() override { m_disk.releaseFolders(); }

private:
    LocalFileSystem m_disk;
    int m_renames = 0;
};

bool renameFolder(const QString &from, const QString &to)
{
    return QDir().rename(from, to);
}

} // namespace

class TestFoldersMoved : public QObject
{
    Q_OBJECT

    template <typename Call>
    QString failureOf(Call call)
    {
        try {
            call();
        } catch (const FileSystemError &error) {
            return error.message();
        }
        return {};
    }

private Q_SLOTS:
    void folderMovedDuringASort_data()
    {
        QTest::addColumn<QString>("moved");          // the folder renamed, below the fixture
        QTest::addColumn<bool>("replaced");          // an empty folder is put in its place
        QTest::addColumn<QString>("status");         // as with whole paths on every call
        QTest::addColumn<QStringList>("expected");   // where the files end up, below the fixture

        QTest::newRow("chosen folder") << u"chosen"_s << false << u"Sorted 1 files, 3 failed"_s
                                       << QStringList{u"moved/Images/a.jpg"_s, u"moved/b.jpg"_s, u"moved/c.jpg"_s,
                                                      u"moved/d.pdf"_s};
        QTest::newRow("chosen folder, replaced") << u"chosen"_s << true << u"Sorted 1 files, 3 failed"_s
                                                 << QStringList{u"moved/Images/a.jpg"_s, u"moved/b.jpg"_s,
                                                                u"moved/c.jpg"_s, u"moved/d.pdf"_s};
        QTest::newRow("category folder") << u"chosen/Images"_s << false << u"Sorted 3 files, 1 failed"_s
                                         << QStringList{u"chosen/moved/a.jpg"_s, u"chosen/b.jpg"_s,
                                                        u"chosen/Images/c.jpg"_s, u"chosen/Documents/d.pdf"_s};
        QTest::newRow("category folder, replaced") << u"chosen/Images"_s << true << u"Successfully sorted 4 files!"_s
                                                   << QStringList{u"chosen/moved/a.jpg"_s, u"chosen/Images/b.jpg"_s,
                                                                  u"chosen/Images/c.jpg"_s,
                                                                  u"chosen/Documents/d.pdf"_s};
    }

    void folderMovedDuringASort()
    {
        QFETCH(QString, moved);
        QFETCH(bool, replaced);
        QFETCH(QString, status);
        QFETCH(QStringList, expected);

        Fixture root;
        const QStringList names{u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s, u"d.pdf"_s};
        for (const QString &name : names)
            root.write(u"chosen/"_s + name, name.toUtf8());
        const QString movedFolder = root.path(moved);
        const QString newName = QDir::toNativeSeparators(QFileInfo(movedFolder).path() + u"/moved"_s);

        auto disk = std::make_shared<DiskMovedMidRun>();
        // After a.jpg is in Images, before b.jpg is moved.
        disk->renamesBeforeTheMove = 1;
        bool movedAway = false;
        disk->beforeRename = [&] {
            movedAway = renameFolder(movedFolder, newName) && (!replaced || QDir().mkdir(movedFolder));
        };
        SortingProvider provider(disk);
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, root.path(u"chosen"_s)));
        QCOMPARE(provider.previewOperations().size(), 4);
        await(provider.sortFiles());
        QVERIFY(movedAway);
        QCOMPARE(provider.statusMessage(), status);

        // Every file is where the table says, with its own bytes, and nowhere else.
        QMap<QString, QByteArray> where;
        for (const QString &path : expected)
            where.insert(path, QFileInfo(path).fileName().toUtf8());
        QCOMPARE(root.tree(), where);
        // Every record made after the move names the file's real place. (The
        // one before it named the real place when it was made.)
        const auto &records = provider.sortedOperations();
        for (qsizetype i = 1; i < records.size(); ++i) {
            QCOMPARE(fileBytes(records[i].destinationPath()), records[i].fileName().toUtf8());
        }
        // Nothing written outside the chosen folder: a folder moved away is
        // not made again at its old path, unless the test put one there.
        if (!replaced && moved == u"chosen")
            QVERIFY(!QFileInfo::exists(movedFolder));
    }

    void folderMovedBetweenCalls_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("file exists") << u"file exists"_s;
        QTest::newRow("file length") << u"file length"_s;
        QTest::newRow("listing") << u"listing"_s;
        QTest::newRow("rename") << u"rename"_s;
        QTest::newRow("copy") << u"copy"_s;
        QTest::newRow("delete") << u"delete"_s;
    }

    // The file layer driven directly: a folder used once, then renamed and
    // another put in its place, is found by its path on the next call.
    void folderMovedBetweenCalls()
    {
        QFETCH(QString, call);
        Fixture root;
        root.write(u"chosen/a.txt"_s, "old a");
        root.write(u"chosen/Images/x.txt"_s, "x");
        LocalFileSystem disk;
        QVERIFY(disk.fileExists(root.path(u"chosen/a.txt"_s)));
        QCOMPARE(disk.listDirectory(root.path(u"chosen"_s)).size(), 2);
        QVERIFY(disk.fileExists(root.path(u"chosen/Images/x.txt"_s)));

        QVERIFY(renameFolder(root.path(u"chosen"_s), root.path(u"moved"_s)));
        root.write(u"chosen/b.txt"_s, "new b");  // a new folder at the old path
        const QString a = root.path(u"chosen/a.txt"_s);
        const QString b = root.path(u"chosen/b.txt"_s);

        if (call == u"file exists") {
            QVERIFY(!disk.fileExists(a));
            QVERIFY(disk.fileExists(b));
        } else if (call == u"file length") {
            qint64 length = -1;
            QCOMPARE(failureOf([&] { length = disk.fileLength(b); }), QString());
            QCOMPARE(length, 5);
            QVERIFY(!failureOf([&] { disk.fileLength(a); }).isEmpty());
        } else if (call == u"listing") {
            QList<DirectoryEntry> entries;
            QCOMPARE(failureOf([&] { entries = disk.listDirectory(root.path(u"chosen"_s)); }), QString());
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().path, b);
        } else if (call == u"rename") {
            QVERIFY(!failureOf([&] { disk.renameFile(a, root.path(u"chosen/Images/a.txt"_s)); }).isEmpty());
            QCOMPARE(failureOf([&] { disk.renameFile(b, root.path(u"chosen/c.txt"_s)); }), QString());
        } else if (call == u"copy") {
            QVERIFY(!failureOf([&] { disk.copyFile(a, root.path(u"chosen/Images/a.txt"_s)); }).isEmpty());
            QCOMPARE(failureOf([&] { disk.copyFile(b, root.path(u"chosen/c.txt"_s)); }), QString());
        } else if (call == u"delete") {
            QVERIFY(!failureOf([&] { disk.deleteFile(a); }).isEmpty());
            QCOMPARE(failureOf([&] { disk.deleteFile(b); }), QString());
        }

        // The moved folder is as it was; the new one holds only what the call made there.
        QMap<QString, QByteArray> expected{{u"moved/a.txt"_s, "old a"}, {u"moved/Images/x.txt"_s, "x"}};
        if (call == u"rename" || call == u"copy")
            expected.insert(u"chosen/c.txt"_s, "new b");
        if (call != u"rename" && call != u"delete")
            expected.insert(u"chosen/b.txt"_s, "new b");
        QCOMPARE(root.tree(), expected);
    }
};

QTEST_GUILESS_MAIN(TestFoldersMoved)
#include "tst_folders_moved.moc"
