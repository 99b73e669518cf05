#include "platform/file_system_error.h"
#include "platform/native_path.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cstring>
#include <optional>
#include <string_view>

#include <windows.h>

using namespace Qt::StringLiterals;

// Sorting on Windows' own terms: folders given with backslashes, a drive
// root, names beyond ASCII, a target that already exists in another letter
// case, and folders deeper than the old 260-character limit. Each case sorts
// a real folder and unsorts it again. A Windows program only; the Windows
// check (scripts/windows-check.sh) runs it under Wine.
class TestWindowsFolders : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedFileSystem> disk;
    std::unique_ptr<SortingProvider> provider;

    // Every file below `root`, by path relative to it with '/', and its bytes.
    static QMap<QString, QByteArray> filesBelow(const QString &root)
    {
        QMap<QString, QByteArray> files;
        const QDir dir(root);
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString full = it.next();
            QFile file(full);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(full));
            files.insert(dir.relativeFilePath(full), file.readAll());
        }
        return files;
    }

    static void writeFiles(const QString &root, const QMap<QString, QByteArray> &files)
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString full = QDir(root).filePath(it.key());
            QDir().mkpath(QFileInfo(full).path());
            QFile file(full);
            if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
                qFatal("cannot write %s", qPrintable(full));
        }
    }

    // Chooses `folder` exactly as given, sorts it for real and checks that
    // each file in `moves` (relative source -> relative destination, '/') went
    // where it was planned, with its bytes, and that every planned and
    // performed path is in Windows' style; then unsorts and checks that the
    // folder holds what it held before, plus the category folders.
    void sortAndUnsort(const QString &folder, const QString &root, const QMap<QString, QString> &moves)
    {
        const QMap<QString, QByteArray> before = filesBelow(root);
        disk = std::make_shared<ScriptedFileSystem>();
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(false);
        QVERIFY(selectAndScan(*provider, folder));
        QCOMPARE(provider->statusMessage(), u"%1 files found"_s.arg(moves.size()));

        const QString rootNative = QDir::toNativeSeparators(QDir::cleanPath(root));
        const QString prefix = rootNative.endsWith(u'\\') ? rootNative : rootNative + u'\\';
        for (const FileMoveOperation &planned : provider->previewOperations()) {
            QVERIFY2(!planned.sourcePath().contains(u'/') && !planned.destinationPath().contains(u'/'),
                     qPrintable(planned.destinationPath()));
            QVERIFY2(!planned.destinationPath().mid(2).contains(u"\\\\"_s), qPrintable(planned.destinationPath()));
            const QString source = planned.sourcePath().mid(prefix.size()).replace(u'\\', u'/');
            QVERIFY2(planned.sourcePath().startsWith(prefix, Qt::CaseInsensitive), qPrintable(planned.sourcePath()));
            QVERIFY2(moves.contains(source), qPrintable(source));
        }

        await(provider->sortFiles());
        QCOMPARE(provider->statusMessage(), u"Successfully sorted %1 files!"_s.arg(moves.size()));
        QMap<QString, QByteArray> sorted = before;
        for (auto it = moves.cbegin(); it != moves.cend(); ++it)
            sorted.insert(it.value(), sorted.take(it.key()));
        QCOMPARE(filesBelow(root), sorted);
        for (const FileMoveOperation &performed : provider->sortedOperations()) {
            QVERIFY2(!performed.destinationPath().contains(u'/'), qPrintable(performed.destinationPath()));
            QVERIFY(QFileInfo(performed.destinationPath()).isFile());
        }

        await(provider->unsortFiles());
        QCOMPARE(filesBelow(root), before);
        QVERIFY(provider->sortedOperations().isEmpty());
        provider.reset();
    }

    // Windows' "\\?\" form of a path: the file by its exact name, whatever
    // Windows would otherwise make of it.
    static std::wstring exactForm(const QString &path)
    {
        return QString(u"\\\\?\\"_s + QDir::toNativeSeparators(path)).toStdWString();
    }

    static bool writeExact(const QString &path, const QByteArray &bytes)
    {
        const HANDLE file = CreateFileW(exactForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        const bool ok = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
            && written == DWORD(bytes.size());
        CloseHandle(file);
        return ok;
    }

    // The bytes of the file of exactly that name, or nothing when there is none.
    static std::optional<QByteArray> readExact(const QString &path)
    {
        const HANDLE file = CreateFileW(exactForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return std::nullopt;
        QByteArray bytes(1024, Qt::Uninitialized);
        DWORD read = 0;
        ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
        CloseHandle(file);
        return bytes.left(qsizetype(read));
    }

    // Whether the file at `path` has the named stream `stream` (":name:$DATA").
    static bool hasStream(const QString &path, std::wstring_view stream)
    {
        WIN32_FIND_STREAM_DATA found{};
        const HANDLE search = FindFirstStreamW(exactForm(path).c_str(), FindStreamInfoStandard, &found, 0);
        if (search == INVALID_HANDLE_VALUE)
            return false;
        bool has = false;
        do {
            has = has || std::wstring_view(found.cStreamName) == stream;
        } while (FindNextStreamW(search, &found));
        FindClose(search);
        return has;
    }

private Q_SLOTS:
    void cleanup() { provider.reset(); }

    void folderAsWindowsWritesIt_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("backslashes") << QString();
        QTest::newRow("trailing backslash") << u"\\"_s;
    }

    void folderAsWindowsWritesIt()
    {
        QFETCH(QString, suffix);
        Fixture folder;
        folder.write(u"photo.jpg"_s, "jpg");
        folder.write(u"notes.TXT"_s, "txt");
        folder.write(u"README"_s, "stays");
        folder.write(u"Sub/inner.pdf"_s, "not listed");
        QVERIFY(folder.path().contains(u'\\') && !folder.path().contains(u'/'));
        sortAndUnsort(folder.path() + suffix, folder.path(),
                      {{u"photo.jpg"_s, u"Images/photo.jpg"_s}, {u"notes.TXT"_s, u"Documents/notes.TXT"_s}});
        QVERIFY(QFileInfo(folder.path(u"Images"_s)).isDir());  // no run deletes a category folder
        QCOMPARE(folder.read(u"README"_s), "stays");
    }

    // A folder at the root of a drive: "R:\" joined with "Images" must give
    // "R:\Images", not "R:\\Images" nor "R:Images" (which is relative to the
    // drive's current folder). Needs a spare drive letter mapped to an empty
    // folder, named by VARNEL_TEST_SPARE_DRIVE (for example "R:"); under Wine
    // the Windows check maps one, on Windows `subst R: <empty folder>` does.
    void driveRoot()
    {
        const QString drive = qEnvironmentVariable("VARNEL_TEST_SPARE_DRIVE");
        if (drive.isEmpty())
            QSKIP("no spare drive letter: set VARNEL_TEST_SPARE_DRIVE to a drive mapped to an empty folder");
        const QString root = drive.left(2).toUpper() + u'\\';
        QVERIFY2(QFileInfo(root).isDir(), qPrintable(root));
        QVERIFY2(filesBelow(root).isEmpty(), "the spare drive must be empty");
        writeFiles(root, {{u"a.jpg"_s, "a"}, {u"b.zip"_s, "b"}, {u"c"_s, "no extension"}});

        sortAndUnsort(root, root, {{u"a.jpg"_s, u"Images/a.jpg"_s}, {u"b.zip"_s, u"Archives/b.zip"_s}});

        // What the scan planned: straight below the root.
        disk = std::make_shared<ScriptedFileSystem>();
        provider = std::make_unique<SortingProvider>(disk);
        QVERIFY(selectAndScan(*provider, root));
        QStringList destinations;
        for (const FileMoveOperation &planned : provider->previewOperations())
            destinations.append(planned.destinationPath());
        destinations.sort(Qt::CaseInsensitive);
        QCOMPARE(destinations, (QStringList{root + u"Archives\\b.zip"_s, root + u"Images\\a.jpg"_s}));
        provider.reset();

        for (const QString &name : {u"a.jpg"_s, u"b.zip"_s, u"c"_s})
            QFile::remove(root + name);
        for (const QString &category : {u"Images"_s, u"Archives"_s})
            QDir(root + category).removeRecursively();
    }

    void namesBeyondAscii()
    {
        Fixture folder;
        const QString inside = u"Ordner Äß ü"_s;
        writeFiles(folder.path(inside), {{u"Übung Fünf.pdf"_s, "de"},
                                         {u"фото.JPG"_s, "ru"},
                                         {u"写真.png"_s, "ja"},
                                         {u"café au lait.mp3"_s, "fr"},
                                         {u"smile 😀.txt"_s, "outside the basic plane"}});
        sortAndUnsort(folder.path(inside), folder.path(inside),
                      {{u"Übung Fünf.pdf"_s, u"Documents/Übung Fünf.pdf"_s},
                       {u"фото.JPG"_s, u"Images/фото.JPG"_s},
                       {u"写真.png"_s, u"Images/写真.png"_s},
                       {u"café au lait.mp3"_s, u"Music/café au lait.mp3"_s},
                       {u"smile 😀.txt"_s, u"Documents/smile 😀.txt"_s}});
    }

    // MoveFileExW without MOVEFILE_REPLACE_EXISTING: an existing target is
    // refused, also when only its letter case differs, and both files stay.
    void renameRefusesAnExistingTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("same name") << u"b.txt"_s;
        QTest::newRow("other letter case") << u"B.TXT"_s;
    }

    void renameRefusesAnExistingTarget()
    {
        QFETCH(QString, target);
        Fixture folder;
        const QString from = folder.write(u"a.txt"_s, "new");
        folder.write(u"b.txt"_s, "old");
        LocalFileSystem local;
        const QString to = folder.path(target);
        const QString failure
            = failureOf([&] { local.renameFile(fileAt(from), fileAt(to)); });
        QVERIFY2(failure.contains(folder.path(target)), qPrintable(failure));
        QCOMPARE(folder.read(u"a.txt"_s), "new");
        QCOMPARE(folder.read(u"b.txt"_s), "old");
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), (QStringList{u"a.txt"_s, u"b.txt"_s}));
    }

    // Every failure carries GetLastError()'s code and the kind a run reads
    // from it, told of its file in the system's words for that code.
    void failuresCarryTheSystemsCode_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("from");  // in the test's folder; a.txt, b.txt and sub/c.txt are there
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kind");
        using Kind = FileSystemError::Kind;
        const QString nul = u"a"_s + QChar(u'\0') + u".txt"_s;
        QTest::newRow("rename onto a file") << u"rename"_s << u"a.txt"_s << u"b.txt"_s << int(ERROR_ALREADY_EXISTS)
                                            << int(Kind::taken);
        QTest::newRow("rename of a missing file")
            << u"rename"_s << u"gone.txt"_s << u"d.txt"_s << int(ERROR_FILE_NOT_FOUND) << int(Kind::notFound);
        QTest::newRow("rename into a missing folder")
            << u"rename"_s << u"a.txt"_s << u"gone/a.txt"_s << int(ERROR_PATH_NOT_FOUND) << int(Kind::folderMissing);
        QTest::newRow("rename of a name with NUL")
            << u"rename"_s << nul << u"d.txt"_s << int(ERROR_INVALID_NAME) << int(Kind::other);
        QTest::newRow("copy into a missing folder")
            << u"copy"_s << u"a.txt"_s << u"gone/a.txt"_s << int(ERROR_PATH_NOT_FOUND) << int(Kind::folderMissing);
        QTest::newRow("copy of a missing file")
            << u"copy"_s << u"gone.txt"_s << u"sub/gone.txt"_s << int(ERROR_FILE_NOT_FOUND) << int(Kind::notFound);
        QTest::newRow("size of a folder") << u"size"_s << u"sub"_s << QString() << 336 /* ERROR_DIRECTORY_NOT_SUPPORTED */
                                          << int(Kind::other);
        QTest::newRow("size of a missing file")
            << u"size"_s << u"gone.txt"_s << QString() << int(ERROR_FILE_NOT_FOUND) << int(Kind::notFound);
        QTest::newRow("listing of a missing folder")
            << u"list"_s << u"gone"_s << QString() << int(ERROR_PATH_NOT_FOUND) << int(Kind::folderMissing);
        QTest::newRow("deleting a missing file")
            << u"delete"_s << u"gone.txt"_s << QString() << int(ERROR_FILE_NOT_FOUND) << int(Kind::notFound);
    }

    void failuresCarryTheSystemsCode()
    {
        QFETCH(QString, call);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, code);
        QFETCH(int, kind);
        Fixture folder;
        folder.write(u"a.txt"_s, "a");
        folder.write(u"b.txt"_s, "b");
        folder.write(u"sub/c.txt"_s, "c");
        const QMap<QString, QByteArray> before = folder.tree();
        const QString source = folder.path(from);
        const QString target = to.isEmpty() ? QString() : folder.path(to);
        LocalFileSystem local;
        QString expected;
        try {
            if (call == u"rename"_s) {
                expected = u"Cannot move '"_s + source + u"' to '"_s + target;
                local.renameFile(fileAt(source), fileAt(target));
            } else if (call == u"copy"_s) {
                expected = u"Cannot move '"_s + source + u"' to '"_s + target;
                local.moveByCopy(source, target);
            } else if (call == u"size"_s) {
                expected = u"Cannot read the size of '"_s + source;
                local.fileLength(fileAt(source));
            } else if (call == u"list"_s) {
                expected = u"Cannot list the folder '"_s + source;
                local.listFiles(source);
            } else {
                expected = u"Cannot delete '"_s + source;
                local.deleteFile(source);
            }
            QFAIL("the call did not fail");
        } catch (const FileSystemError &failure) {
            QCOMPARE(failure.code(), code);
            QCOMPARE(int(failure.kind()), kind);
            QCOMPARE(failure.message(), displayableText(expected + u"': "_s + qt_error_string(code)));
        }
        QCOMPARE(folder.tree(), before);
    }

    // Windows compares names without letter case: "PHOTO_1.JPG" takes the
    // name "photo_1.jpg" too.
    void freeNameIgnoresLetterCase()
    {
        Fixture folder;
        folder.write(u"photo.jpg"_s, "mine");
        folder.write(u"Images/Photo.JPG"_s, "older");
        folder.write(u"Images/PHOTO_1.JPG"_s, "oldest");
        sortAndUnsort(folder.path(), folder.path(), {{u"photo.jpg"_s, u"Images/photo_2.jpg"_s}});
        QCOMPARE(folder.read(u"Images/Photo.JPG"_s), "older");
        QCOMPARE(folder.read(u"Images/PHOTO_1.JPG"_s), "oldest");
    }

    // A file another program holds open without letting it be deleted (a
    // recording, a download in a torrent client) is left where it is, whole,
    // with no copy made; one held with delete sharing moves; the others sort.
    void heldFilesAreLeftWhole()
    {
        Fixture folder;
        const QByteArray recording(2 * 1024 * 1024, 'r');
        folder.write(u"clip.mp4"_s, recording);
        folder.write(u"song.mp3"_s, "song");
        folder.write(u"notes.pdf"_s, "notes");
        QProcess holdsWithoutDelete;
        QProcess holdsWithDelete;
        const auto hold = [](QProcess &process, const QString &path, const QString &share) {
            process.start(QCoreApplication::applicationDirPath() + u"/windows_hold_file.exe"_s,
                          {QDir::toNativeSeparators(path), share});
            return process.waitForReadyRead(60000) && process.readAllStandardOutput().startsWith("held");
        };
        QVERIFY(hold(holdsWithoutDelete, folder.path(u"clip.mp4"_s), u"no-delete"_s));
        QVERIFY(hold(holdsWithDelete, folder.path(u"song.mp3"_s), u"delete"_s));
        const auto release = qScopeGuard([&] {
            for (QProcess *process : {&holdsWithoutDelete, &holdsWithDelete}) {
                process->closeWriteChannel();
                process->waitForFinished(60000);
            }
        });

        disk = std::make_shared<ScriptedFileSystem>();
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(false);
        QVERIFY(selectAndScan(*provider, folder.path()));
        await(provider->sortFiles());

        QCOMPARE(provider->statusMessage(), u"Sorted 2 files, 1 failed"_s);
        QCOMPARE(provider->failureDetails(), u"Not moved:\nclip.mp4: in use by another program"_s);
        QCOMPARE(disk->copiesMade, 0);
        QCOMPARE(folder.read(u"clip.mp4"_s), recording);
        QCOMPARE(folder.read(u"Music/song.mp3"_s), "song");
        QCOMPARE(folder.read(u"Documents/notes.pdf"_s), "notes");
        QVERIFY(!folder.exists(u"Videos/clip.mp4"_s));
    }

    // A program that writes a file under its final name, 64 KiB at a time
    // (a download, a recording): every move while it writes fails as in use
    // with the file left whole, and the first after it has closed the file
    // moves all of it.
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
        const QString from = folder.path(u"recording.mp4"_s);
        const QString to = folder.path(u"Videos/recording.mp4"_s);
        folder.write(u"Videos/keep.txt"_s, "keep");
        QProcess writer;
        writer.start(QCoreApplication::applicationDirPath() + u"/windows_hold_file.exe"_s,
                     {from, u"append"_s, QString::number(pauseMs), QString::number(writes)});
        QVERIFY(writer.waitForReadyRead(60000) && writer.readAllStandardOutput().startsWith("held"));

        // As scheduled passes would, until one moves it.
        LocalFileSystem disk;
        int refused = 0;
        for (bool moved = false; !moved;) {
            try {
                disk.moveByCopy(from, to);
                moved = true;
            } catch (const FileSystemError &error) {
                QCOMPARE(error.kind(), FileSystemError::Kind::inUse);
                ++refused;
                QTest::qSleep(pauseMs / 4 + 1);
            }
        }
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
        QByteArray expected(qsizetype(writes) * 64 * 1024, '\0');
        for (qint64 at = 0; at < expected.size(); at += 8)
            std::memcpy(expected.data() + at, &at, 8);
        const QByteArray moved = folder.read(u"Videos/recording.mp4"_s);
        QVERIFY2(moved == expected, qPrintable(u"%1 of %2 bytes moved"_s.arg(moved.size()).arg(expected.size())));
        QVERIFY(!folder.exists(u"recording.mp4"_s));
        QVERIFY2(refused > 0, "no move met the writer");
    }

    // A category folder on another file system (the Windows check links
    // VARNEL_TEST_LINKED_FOLDER's "Images" to a folder on a Linux tmpfs): the
    // rename says so, and the copy keeps the read-only and hidden attributes
    // and the times.
    void categoryFolderOnAnotherVolume()
    {
        const QString chosen = qEnvironmentVariable("VARNEL_TEST_LINKED_FOLDER");
        if (chosen.isEmpty())
            QSKIP("no folder whose Images folder lies on another volume: set VARNEL_TEST_LINKED_FOLDER");
        const QString photo = QDir(chosen).filePath(u"photo.jpg"_s);
        QVERIFY(writeExact(photo, "picture"));
        const auto cleanUp = qScopeGuard([&] {
            for (const QString &path : {photo, QDir(chosen).filePath(u"Images/photo.jpg"_s)}) {
                SetFileAttributesW(exactForm(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(exactForm(path).c_str());
            }
        });
        FILETIME written{};
        written.dwHighDateTime = 0x01c00000;  // 1998
        {
            const HANDLE file = CreateFileW(exactForm(photo).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
            QVERIFY(file != INVALID_HANDLE_VALUE);
            QVERIFY(SetFileTime(file, nullptr, nullptr, &written));
            CloseHandle(file);
        }
        QVERIFY(SetFileAttributesW(exactForm(photo).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

        disk = std::make_shared<ScriptedFileSystem>();
        try {
            const QString target = QDir(chosen).filePath(u"Images/photo.jpg"_s);
            disk->renameFile(fileAt(photo), fileAt(target));
            QFAIL("the rename reached the other volume");
        } catch (const FileSystemError &error) {
            QVERIFY2(error.kind() == FileSystemError::Kind::otherVolume, qPrintable(error.message()));
        }
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(false);
        QVERIFY(selectAndScan(*provider, QDir::toNativeSeparators(chosen)));
        await(provider->sortFiles());
        QCOMPARE(provider->statusMessage(), u"Successfully sorted 1 files!"_s);
        QCOMPARE(disk->copiesMade, 1);

        const QString moved = QDir(chosen).filePath(u"Images/photo.jpg"_s);
        QCOMPARE(readExact(moved), std::optional<QByteArray>("picture"));
        QVERIFY(!readExact(photo));
        WIN32_FILE_ATTRIBUTE_DATA data{};
        QVERIFY(GetFileAttributesExW(exactForm(moved).c_str(), GetFileExInfoStandard, &data));
        QVERIFY(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
        QVERIFY(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
        QCOMPARE(data.ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
        QCOMPARE(data.ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
    }

    // Two sorts of one folder at the same time, in two processes (two
    // windows, two users, two computers on one share), its Images folder on
    // another volume: every file ends up in exactly one place, whole.
    void twoRunsAtOnceLoseNothing()
    {
        const QString chosen = qEnvironmentVariable("VARNEL_TEST_LINKED_FOLDER");
        if (chosen.isEmpty())
            QSKIP("no folder whose Images folder lies on another volume: set VARNEL_TEST_LINKED_FOLDER");
        const QString images = QDir(chosen).filePath(u"Images"_s);
        const auto cleanUp = qScopeGuard([&] {
            for (const QString &folder : {chosen, images}) {
                for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                    QFile::remove(QDir(folder).filePath(name));
            }
        });
        constexpr int files = 300;
        constexpr int trials = 3;
        const QString helper = QCoreApplication::applicationDirPath() + u"/varnel_sort_helper.exe"_s;
        for (int trial = 0; trial < trials; ++trial) {
            QMap<QByteArray, int> expected;
            for (int i = 0; i < files; ++i) {
                const QByteArray bytes = "photo " + QByteArray::number(i) + ' ' + QByteArray(i % 4096, 'p');
                QVERIFY(writeExact(QDir(chosen).filePath(u"photo"_s + QString::number(i) + u".jpg"_s), bytes));
                expected.insert(bytes, 1);
            }
            QProcess first;
            QProcess second;
            first.start(helper, {QDir::toNativeSeparators(chosen)});
            second.start(helper, {QDir::toNativeSeparators(chosen)});
            QVERIFY(first.waitForFinished(240000) && second.waitForFinished(240000));
            QCOMPARE(first.exitCode(), 0);
            QCOMPARE(second.exitCode(), 0);
            QMap<QByteArray, int> found;
            for (const QString &folder : {chosen, images}) {
                for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
                    ++found[*readExact(QDir(folder).filePath(name))];
            }
            QCOMPARE(found, expected);
            for (const QString &name : QDir(images).entryList(QDir::Files | QDir::Hidden | QDir::System))
                QVERIFY(QFile::remove(QDir(images).filePath(name)));
        }
    }

    // A copy to another drive carries every named stream: Zone.Identifier is
    // the mark that a file came from the internet, which SmartScreen and
    // Office's Protected View read. Needs a file system with named streams
    // (NTFS): Wine keeps none, so it is shown on a real Windows machine.
    void copyKeepsNamedStreams()
    {
        Fixture folder;
        const QString from = folder.write(u"setup.exe"_s, "installer");
        const QByteArray mark = "[ZoneTransfer]\r\nZoneId=3\r\n";
        if (!writeExact(from + u":Zone.Identifier"_s, mark) || !hasStream(from, L":Zone.Identifier:$DATA")) {
            DeleteFileW(exactForm(from + u":Zone.Identifier"_s).c_str());  // a plain file of that name, if any
            QSKIP("this file system keeps no named streams (Wine keeps none): shown on a Windows runner");
        }
        LocalFileSystem disk;
        const QString to = folder.path(u"Installers/setup.exe"_s);
        disk.createDirectory(folder.path(u"Installers"_s));
        disk.moveByCopy(from, to);
        QCOMPARE(readExact(to), std::optional<QByteArray>("installer"));
        QCOMPARE(readExact(to + u":Zone.Identifier"_s), std::optional<QByteArray>(mark));
        QVERIFY(!readExact(from));
    }

    // A move across volumes ended at the hand-over (the copy has its final
    // name, the original is still there), as a crash ends it: the next sort
    // finds the copy's mark and removes the original, leaving one file. The
    // mark is a named stream: Wine keeps none, so there the copy is unmarked
    // and both halves stay, and the rest is shown on a Windows runner (NTFS).
    void moveCutShortAtTheHandOverIsFinished()
    {
        Fixture folder;
        const QByteArray bytes(300 * 1024, 'm');
        const QString from = folder.write(u"movie.mp4"_s, bytes);
        const QString to = folder.path(u"Videos/movie.mp4"_s);
        QVERIFY(QDir().mkpath(folder.path(u"Videos"_s)));
        QProcess move;
        move.start(QCoreApplication::applicationDirPath() + u"/windows_cut_short_move.exe"_s, {from, to});
        QVERIFY(move.waitForFinished(60000));
        QCOMPARE(move.exitCode(), 42);
        // Both halves, and nothing else: no temporary copy, no stray file.
        const QMap<QString, QByteArray> both{{u"movie.mp4"_s, bytes}, {u"Videos/movie.mp4"_s, bytes}};
        QCOMPARE(folder.tree(), both);
        if (!hasStream(to, L":varnel.copy-of:$DATA"))
            QSKIP("this file system keeps no named streams (Wine keeps none): the copy is unmarked and both "
                  "halves stay; shown on a Windows runner with NTFS");

        disk = std::make_shared<ScriptedFileSystem>();
        disk->refuseRenames = true;  // every move goes across, as to another drive
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(false);
        QVERIFY(selectAndScan(*provider, folder.path()));
        await(provider->sortFiles());
        QCOMPARE(provider->statusMessage(), u"Successfully sorted 1 files!"_s);
        QCOMPARE(disk->copiesMade, 0);
        QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{{u"Videos/movie.mp4"_s, bytes}}));
        QVERIFY(!hasStream(to, L":varnel.copy-of:$DATA"));
    }

    // A file encrypted with EFS is not copied to another drive, where the
    // copy would be plain: it stays, whole and encrypted.
    void encryptedFileIsNotCopied()
    {
        Fixture folder;
        const QString from = folder.write(u"secret.pdf"_s, "secret");
        // Wine says yes and encrypts nothing: the attribute tells.
        if (!EncryptFileW(exactForm(from).c_str())
            || !(GetFileAttributesW(exactForm(from).c_str()) & FILE_ATTRIBUTE_ENCRYPTED))
            QSKIP("no encryption (EFS) here (Wine has none): shown on a Windows runner with NTFS");
        LocalFileSystem disk;
        disk.createDirectory(folder.path(u"Documents"_s));
        QVERIFY(!failureOf([&] { disk.moveByCopy(from, folder.path(u"Documents/secret.pdf"_s)); }).isEmpty());
        QCOMPARE(readExact(from), std::optional<QByteArray>("secret"));
        QVERIFY(!readExact(folder.path(u"Documents/secret.pdf"_s)));
        DecryptFileW(exactForm(from).c_str(), 0);
    }

    // A rename that Windows refuses as a move to another volume makes the
    // copy; no copy is left behind under any name.
    void copyFallback()
    {
        Fixture folder;
        folder.write(u"a.pdf"_s, QByteArray(300 * 1024, 'a'));
        folder.write(u"b.png"_s, "beta");
        folder.write(u"Images/b.png"_s, "taken");
        disk = std::make_shared<ScriptedFileSystem>();
        disk->refuseRenames = true;
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(false);
        QVERIFY(selectAndScan(*provider, folder.path()));
        await(provider->sortFiles());
        QCOMPARE(provider->statusMessage(), u"Successfully sorted 2 files!"_s);
        QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{{u"Documents/a.pdf"_s, QByteArray(300 * 1024, 'a')},
                                                            {u"Images/b.png"_s, "taken"},
                                                            {u"Images/b_1.png"_s, "beta"}}));
        await(provider->unsortFiles());
        QCOMPARE(folder.tree(), (QMap<QString, QByteArray>{{u"a.pdf"_s, QByteArray(300 * 1024, 'a')},
                                                            {u"b.png"_s, "beta"},
                                                            {u"Images/b.png"_s, "taken"}}));
    }

    // Names that Windows changes on their way in unless the path comes in the
    // "\\?\" form: a trailing space or dot is dropped, and "CON" names the
    // console. Such files come from other systems (a network share, an
    // archive). They are sorted and moved back by their real names only when
    // the file layer hands Windows every path in that form, so this shows
    // the form on a real disk, at any path length.
    void namesOnlyTheExactFormReaches()
    {
        Fixture folder;
        const QMap<QString, QString> moves{{u"report.pdf "_s, u"Others\\report.pdf "_s},
                                           {u"draft."_s, u"Others\\draft."_s},
                                           {u"CON.txt"_s, u"Documents\\CON.txt"_s}};
        // Qt reaches these names no more than Windows does: remove them here.
        const auto removeThem = qScopeGuard([&] {
            for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
                DeleteFileW(exactForm(folder.path(it.key())).c_str());
                DeleteFileW(exactForm(folder.path(it.value())).c_str());
            }
        });
        for (auto it = moves.cbegin(); it != moves.cend(); ++it)
            QVERIFY(writeExact(folder.path(it.key()), it.key().toUtf8()));
        // Without the prefix Windows misses the file.
        QCOMPARE(GetFileAttributesW(folder.path(u"report.pdf "_s).toStdWString().c_str()), INVALID_FILE_ATTRIBUTES);

        disk = std::make_shared<ScriptedFileSystem>();
        provider = std::make_unique<SortingProvider>(disk);
        provider->toggleDryRun(false);
        QVERIFY(selectAndScan(*provider, folder.path()));
        QCOMPARE(provider->statusMessage(), u"3 files found"_s);
        await(provider->sortFiles());
        QCOMPARE(provider->statusMessage(), u"Successfully sorted 3 files!"_s);
        for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
            QCOMPARE(readExact(folder.path(it.value())), std::optional(it.key().toUtf8()));
            QVERIFY(!readExact(folder.path(it.key())));
        }

        await(provider->unsortFiles());
        QCOMPARE(provider->statusMessage(), u"3 files found"_s);
        for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
            QCOMPARE(readExact(folder.path(it.key())), std::optional(it.key().toUtf8()));
            QVERIFY(!readExact(folder.path(it.value())));
        }
    }

    // What the file layer hands Windows for a path: its "\\?\" form, which
    // Windows takes at any length. Wine does not hold programs to the
    // 260-character limit, so passing at depth under Wine does not prove the
    // form; this does.
    void pathFormHandedToWindows_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("handedToWindows");
        QString deep = u"C:\\Users\\me\\Downloads"_s;
        QString deepShare = u"\\\\nas\\family\\Downloads"_s;
        for (int level = 0; level < 6; ++level) {
            deep += u"\\"_s + QString(45, QChar(u'a' + level));
            deepShare += u"\\"_s + QString(45, QChar(u'a' + level));
        }
        const auto row = [](const char *tag, const QString &path, const QString &form) {
            QTest::newRow(tag) << path << form;
        };
        row("deeper than 260", deep + u"\\Images\\a.jpg"_s, u"\\\\?\\"_s + deep + u"\\Images\\a.jpg"_s);
        row("folder at a drive root", u"R:\\Images"_s, u"\\\\?\\R:\\Images"_s);
        row("share", u"\\\\nas\\family\\a.pdf"_s, u"\\\\?\\UNC\\nas\\family\\a.pdf"_s);
        row("share deeper than 260", deepShare + u"\\a.pdf"_s, u"\\\\?\\UNC"_s + deepShare.mid(1) + u"\\a.pdf"_s);
        row("already in that form", u"\\\\?\\C:\\a.txt"_s, u"\\\\?\\C:\\a.txt"_s);
        row("drive root", u"R:\\"_s, u"\\\\?\\R:\\"_s);
    }

    void pathFormHandedToWindows()
    {
        QFETCH(QString, path);
        QFETCH(QString, handedToWindows);
        QCOMPARE(QString::fromStdWString(nativePath(path)), handedToWindows);
        QCOMPARE(QString::fromStdWString(nativeFsPath(path).native()), handedToWindows);
    }

    // A folder whose own path is longer than 260 characters, so that every
    // path the file layer hands Windows is too.
    void folderDeeperThan260Characters()
    {
        Fixture folder;
        QString deep;
        for (int level = 0; folder.path().size() + deep.size() <= 270; ++level)
            deep += QString(40, QChar(u'a' + level)) + u'/';
        writeFiles(folder.path(deep), {{u"long photo name.jpeg"_s, "jpeg"},
                                       {u"report.pdf"_s, "pdf"},
                                       {u"Documents/report.pdf"_s, "taken"}});
        const QString longFolder = QDir::toNativeSeparators(folder.path(deep.chopped(1)));
        QVERIFY(longFolder.size() > 260);
        QCOMPARE(QString::fromStdWString(nativePath(longFolder)), u"\\\\?\\"_s + longFolder);
        sortAndUnsort(longFolder, longFolder,
                      {{u"long photo name.jpeg"_s, u"Images/long photo name.jpeg"_s},
                       {u"report.pdf"_s, u"Documents/report_1.pdf"_s}});
        QVERIFY(QDir(folder.path()).removeRecursively());
    }
};

QTEST_GUILESS_MAIN(TestWindowsFolders)
#include "tst_windows_folders.moc"
