#include "platform/file_system_error.h"
#include "platform/local_file_system.h"
#include "platform/paths.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

// The real disk layer: it must never replace a file, never leave a partial
// copy, and report every failure with the system's own words.
class TestLocalFileSystem : public QObject
{
    Q_OBJECT

    LocalFileSystem disk;
    bool linksMade = false;

    // The system's own words for a refused rename.
#ifdef Q_OS_WIN
    const QString fileExists = qt_error_string(ERROR_ALREADY_EXISTS);
#else
    const QString fileExists = u"File exists"_s;
#endif

    // A link to a.txt and a dangling one, where the system has symbolic links
    // for everyone. On Windows QFile::link() makes a shell shortcut, which is
    // an ordinary file, and a symbolic link needs a privilege: no links there.
    void makeLinks(const Fixture &folder)
    {
#ifdef Q_OS_WIN
        Q_UNUSED(folder);
        linksMade = false;
#else
        linksMade = QFile::link(folder.path(u"a.txt"_s), folder.path(u"link.txt"_s))
            && QFile::link(folder.path(u"gone.txt"_s), folder.path(u"dangling.txt"_s));
        QVERIFY(linksMade);
#endif
    }

private Q_SLOTS:
    void questions()
    {
        Fixture folder;
        folder.write(u"a.txt"_s, "abc");
        folder.write(u"sub/b.txt"_s);
        makeLinks(folder);

        QVERIFY(disk.directoryExists(folder.path()));
        QVERIFY(!disk.directoryExists(folder.path(u"a.txt"_s)));
        QVERIFY(!disk.directoryExists(folder.path(u"missing"_s)));
        QCOMPARE(disk.fileLength(fileAt(folder.path(u"a.txt"_s))), 3);
        if (linksMade) {
            // Links are followed: the size of the file a link leads to.
            QCOMPARE(disk.fileLength(fileAt(folder.path(u"link.txt"_s))), 3);
            QVERIFY(!failureOf([&] { disk.fileLength(fileAt(folder.path(u"dangling.txt"_s))); }).isEmpty());
        }
        QVERIFY(!failureOf([&] { disk.fileLength(fileAt(folder.path(u"sub"_s))); }).isEmpty());
        const QString missing = failureOf([&] { disk.fileLength(fileAt(folder.path(u"missing.txt"_s))); });
#ifdef Q_OS_WIN
        // Windows' words come from the C++ runtime in use: the path and a reason.
        QVERIFY2(missing.contains(u"'"_s + folder.path(u"missing.txt"_s) + u"': "_s) && !missing.endsWith(u": "_s),
                 qPrintable(missing));
#else
        QVERIFY(missing.contains(u"No such file or directory"_s));
#endif
    }

    // A run names its files by their folder's prefix and their name; the
    // answers are those for the whole path, however the two are made up.
    void questionsByFolderAndName_data()
    {
        QTest::addColumn<QString>("prefix");  // after the fixture's folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("length");  // -1: reading it fails
        const QString separator = paths::separator();
        QTest::newRow("plain") << separator << u"a.txt"_s << qint64(3);
        QTest::newRow("doubled separator") << separator + separator << u"a.txt"_s << qint64(3);
        QTest::newRow("beyond ASCII") << separator << u"\u00e9t\u00e9 \u65e5\u672c.txt"_s << qint64(2);
        QTest::newRow("a folder") << separator << u"sub"_s << qint64(-1);
        QTest::newRow("missing") << separator << u"missing.txt"_s << qint64(-1);
        QTest::newRow("a name with a folder in it") << separator << u"sub/b.txt"_s << qint64(1);
        QTest::newRow("the folder above") << separator + u"sub"_s + separator << u".."_s << qint64(-1);
        QTest::newRow("a folder's path cut inside a name") << separator + u"su"_s << u"b"_s << qint64(-1);
    }

    void questionsByFolderAndName()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, name);
        QFETCH(qint64, length);
        Fixture folder;
        folder.write(u"a.txt"_s, "abc");
        folder.write(u"\u00e9t\u00e9 \u65e5\u672c.txt"_s, "ab");
        folder.write(u"sub/b.txt"_s, "b");
        // Asked once in the fixture's folder first, so that the folder is
        // held where the file layer holds folders.
        QCOMPARE(disk.fileLength(fileAt(folder.path(u"a.txt"_s))), 3);

        const QString folderPrefix = folder.path() + prefix;
        const FileInFolder file{folderPrefix, name};
        qint64 measured = -1;
        const QString failure = failureOf([&] { measured = disk.fileLength(file); });
        QCOMPARE(measured, length);
        QCOMPARE(failure.isEmpty(), length >= 0);
        // The same answer for the whole path cut after its last separator.
        const QString path = file.path();
        QCOMPARE(failure, failureOf([&] { disk.fileLength(fileAt(path)); }));
    }

    // The scan lists a folder by its files' names alone: every file (links
    // followed), no folder, no dangling link, each name whole, so that the
    // folder's prefix and the name name the file; with its size where the
    // listing gives sizes.
    void listingNamesTheFiles_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain") << QStringList{u"b.JPG"_s, u"README"_s, u"c.txt"_s};
        QTest::newRow("odd but valid everywhere")
            << QStringList{u".gitignore"_s, u"\u00e9t\u00e9 \u65e5\u672c.png"_s, u"emoji \U0001F600.mp3"_s,
                           u"archive.tar.gz"_s, u"semi;colon,comma'quote [1].doc"_s};
#ifndef Q_OS_WIN
        // A backslash and a colon are ordinary characters in a Linux name.
        QTest::newRow("backslash and colon") << QStringList{u"a\\b.txt"_s, u"C:\\x.jpg"_s, u"\\.txt"_s};
        QTest::newRow("blanks and dots at the ends") << QStringList{u"name ending in a dot."_s, u"  spaced  .pdf "_s};
#endif
    }

    void listingNamesTheFiles()
    {
        QFETCH(QStringList, names);
        Fixture folder;
        for (const QString &name : names)
            folder.write(name, name.toUtf8());
        folder.write(u"a.txt"_s, "abc");  // the links' target
        folder.write(u"sub/inner.txt"_s);
        makeLinks(folder);

        const ListedFiles listed = disk.listFiles(folder.path());
        QStringList expected = names;
        expected << u"a.txt"_s;
        if (linksMade)
            expected << u"link.txt"_s;
        QStringList sorted = listed.names;
        sorted.sort();
        expected.sort();
        QCOMPARE(sorted, expected);
        QVERIFY(listed.sizes.isEmpty() || listed.sizes.size() == listed.names.size());
        for (qsizetype i = 0; i < listed.names.size(); ++i) {
            const QString path = paths::join(folder.path(), listed.names.at(i));
            const qint64 length = disk.fileLength(fileAt(path));
            QCOMPARE(length, listed.names.at(i) == u"link.txt"_s ? 3 : qint64(folder.read(listed.names.at(i)).size()));
            if (!listed.sizes.isEmpty())
                QCOMPARE(listed.sizes.at(i), length);
        }

        QVERIFY(!failureOf([&] { disk.listFiles(folder.path(u"missing"_s)); }).isEmpty());
    }

    void renameNeverReplaces()
    {
        Fixture folder;
        const QString from = folder.write(u"a.txt"_s, "new");
        const QString to = folder.write(u"b.txt"_s, "old");
        QVERIFY(failureOf([&] { disk.renameFile(fileAt(from), fileAt(to)); }).contains(fileExists));
        QCOMPARE(folder.read(u"a.txt"_s), "new");
        QCOMPARE(folder.read(u"b.txt"_s), "old");

        disk.renameFile(fileAt(from), fileAt(folder.path(u"c.txt"_s)));
        QVERIFY(!folder.exists(u"a.txt"_s));
        QCOMPARE(folder.read(u"c.txt"_s), "new");

        // The same by folder and name.
        const QString prefix = folder.path() + paths::separator();
        folder.write(u"sub/d.txt"_s, "sub");
        const QString subPrefix = folder.path(u"sub"_s) + paths::separator();
        QVERIFY(failureOf([&] { disk.renameFile({prefix, u"c.txt"_s}, {prefix, u"b.txt"_s}); }).contains(fileExists));
        QVERIFY(failureOf([&] { disk.renameFile({subPrefix, u"d.txt"_s}, {prefix, u"c.txt"_s}); })
                    .contains(fileExists));
        QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{{u"b.txt"_s, "old"}, {u"c.txt"_s, "new"}, {u"sub/d.txt"_s, "sub"}}));
        disk.renameFile({prefix, u"c.txt"_s}, {subPrefix, u"c.txt"_s});
        QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{{u"b.txt"_s, "old"}, {u"sub/c.txt"_s, "new"}, {u"sub/d.txt"_s, "sub"}}));
    }

    void copyNeverReplacesNorLeavesPartialFiles()
    {
        Fixture folder;
        const QString from = folder.write(u"a.txt"_s, "new");
        const QString taken = folder.write(u"b.txt"_s, "old");
        QVERIFY(!failureOf([&] { disk.moveByCopy(from, taken); }).isEmpty());
        QCOMPARE(folder.read(u"b.txt"_s), "old");
        QCOMPARE(folder.read(u"a.txt"_s), "new");

        disk.moveByCopy(from, folder.path(u"c.txt"_s));
        QCOMPARE(folder.read(u"c.txt"_s), "new");
        QVERIFY(!folder.exists(u"a.txt"_s));

        QVERIFY(!failureOf([&] { disk.moveByCopy(folder.path(u"missing.txt"_s), folder.path(u"d.txt"_s)); }).isEmpty());
        QVERIFY(!folder.exists(u"d.txt"_s));
        QCOMPARE(folder.tree().keys(), (QStringList{u"b.txt"_s, u"c.txt"_s}));
    }

    void copyStoppedPartWayLeavesNothing()
    {
#ifdef Q_OS_UNIX
        // Cap the size of files this process may write, so that the copy of a
        // larger file fails part-way: nothing may be left at the target, not
        // even a temporary file.
        Fixture folder;
        folder.write(u"big.bin"_s, QByteArray(256 * 1024, 'x'));
        const auto before = folder.tree().keys();
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit capped = saved;
        capped.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &capped);
        const QString failure = failureOf([&] { disk.moveByCopy(folder.path(u"big.bin"_s), folder.path(u"e.bin"_s)); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!failure.isEmpty());
        QCOMPARE(folder.tree().keys(), before);
#else
        QSKIP("needs a cap on the size of files a process may write (RLIMIT_FSIZE), which Windows does not have");
#endif
    }

    void copyKeepsPermissionsAndTimes()
    {
        Fixture folder;
        const QString from = folder.write(u"a.pdf"_s, "alpha");
        const QDateTime modified(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        {
            QFile file(from);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QVERIFY(QFile::setPermissions(from, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QString to = folder.path(u"sub/a.pdf"_s);
        disk.createDirectory(folder.path(u"sub"_s));

        const QFile::Permissions permissions = QFileInfo(from).permissions();
        disk.moveByCopy(from, to);

        const QFileInfo copy(to);
        QVERIFY(!QFileInfo::exists(from));
        QCOMPARE(copy.size(), 5);
        QCOMPARE(copy.permissions(), permissions);
        QVERIFY(!copy.permissions().testFlag(QFile::WriteOwner));  // read-only stays read-only
        QCOMPARE(copy.lastModified().toUTC(), modified);
        // Nothing else in the target folder: the temporary file became the copy.
        QCOMPARE(QDir(folder.path(u"sub"_s)).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{u"a.pdf"_s});
        QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner));
    }

    void copyIntoAMissingFolderFailsAtOnce()
    {
        Fixture folder;
        const QString from = folder.write(u"a.pdf"_s, "alpha");
        const QString failure = failureOf([&] { disk.moveByCopy(from, folder.path(u"gone/a.pdf"_s)); });
#ifdef Q_OS_WIN
        QVERIFY2(failure.contains(qt_error_string(ERROR_PATH_NOT_FOUND)), qPrintable(failure));
#else
        QVERIFY2(failure.contains(u"No such file or directory"_s), qPrintable(failure));
#endif
        QCOMPARE(folder.tree().keys(), QStringList{u"a.pdf"_s});
    }

    void deleteIsNotRecursive()
    {
        Fixture folder;
        folder.write(u"sub/inner.txt"_s);
        QVERIFY(!failureOf([&] { disk.deleteFile(folder.path(u"sub"_s)); }).isEmpty());
        QVERIFY(folder.exists(u"sub/inner.txt"_s));
        QVERIFY(!failureOf([&] { disk.deleteFile(folder.path(u"missing.txt"_s)); }).isEmpty());

        const QString file = folder.write(u"a.txt"_s);
        disk.deleteFile(file);
        QVERIFY(!folder.exists(u"a.txt"_s));
    }

    void createDirectory()
    {
        Fixture folder;
        disk.createDirectory(folder.path(u"x/y/z"_s));
        QVERIFY(disk.directoryExists(folder.path(u"x/y/z"_s)));
        disk.createDirectory(folder.path(u"x/y/z"_s));  // already there: fine

        folder.write(u"Images"_s, "not a folder");
        QVERIFY(!failureOf([&] { disk.createDirectory(folder.path(u"Images"_s)); }).isEmpty());
        QCOMPARE(folder.read(u"Images"_s), "not a folder");
    }
};

QTEST_GUILESS_MAIN(TestLocalFileSystem)
#include "tst_local_file_system.moc"
