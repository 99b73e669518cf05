/*
 * Checks the table of file categories, the lookup from an extension to its row, the wording of
 * sizes, and the records that describe moving a file into its category's folder. A record combines
 * a table row with a file name, a size and either a shared folder or two whole paths, and the
 * tests compare what both kinds answer. The longest test follows a move from planned to performed
 * and checks names, paths and equality at each stage. Paths are plain texts here: no test creates
 * a file, and Windows paths are reached by passing a style. Each test builds its own records, but
 * several pick their row by its position in the table.
 */
#include "models/file_category.h"
#include "models/file_move_operation.h"
#include "models/record_folder.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, so the two must be renamed together. A QFETCH must repeat a column's name and type
// exactly, or the test aborts.
class TestModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the table's size, order and contents. A change to the table has to be repeated here on
    // purpose, and the tests below that take a row by index depend on the order.
    void categoryTable()
    {
        const auto &all = FileCategoryConfig::allCategories();
        QCOMPARE(all.size(), 8);
        QStringList names;
        qsizetype extensionCount = 0;
        QSet<QString> seen;
        for (const auto *row : all) {
            names << row->name;
            extensionCount += row->extensions.size();
            for (const auto &extension : row->extensions) {
                // An extension listed in two rows would leave its category to the order of the
                // search. The message names the duplicate, as the loop alone would not tell which
                // one failed.
                QVERIFY2(!seen.contains(extension), qPrintable(extension));
                seen.insert(extension);
            }
        }
        // Order counts as well as content: other tests here take Images at 0, Documents at 1 and
        // Others as the last row.
        QCOMPARE(names, (QStringList{u"Images"_s, u"Documents"_s, u"Videos"_s, u"Archives"_s, u"Audio"_s,
                                     u"Code"_s, u"Installers"_s, u"Others"_s}));
        // The total catches an extension dropped or added by accident, which the check for
        // duplicates would let through.
        QCOMPARE(extensionCount, 82);
        QVERIFY(all.last()->category == FileCategory::others);
        // Others has no extensions of its own; it is the answer when no other row matches, as the
        // lookup rows for empty and unknown extensions show.
        QVERIFY(all.last()->extensions.isEmpty());
        // Audio is the row whose shown name and folder differ: files are counted as Audio but go
        // into Music. Code that uses one text for the other would still pass for Images.
        QCOMPARE(all[4]->folderName, u"Music"_s);
        QCOMPARE(toString(FileCategory::audio), u"FileCategory.audio"_s);
    }

    // The rows fix how an extension is normalised before the search: case and dots do not matter,
    // blanks do, and the match is on the whole extension.
    void lookup_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("folder");  // where a sort puts the file
        QTest::newRow(".JPG") << u".JPG"_s << u"Images"_s << u"Images"_s;
        QTest::newRow(".jpg") << u".jpg"_s << u"Images"_s << u"Images"_s;
        QTest::newRow("JPG") << u"JPG"_s << u"Images"_s << u"Images"_s;
        QTest::newRow("jpg") << u"jpg"_s << u"Images"_s << u"Images"_s;
        QTest::newRow(".Tar") << u".Tar"_s << u"Archives"_s << u"Archives"_s;
        QTest::newRow(".c") << u".c"_s << u"Code"_s << u"Code"_s;
        QTest::newRow(".h") << u".h"_s << u"Code"_s << u"Code"_s;
        QTest::newRow(".mp3") << u".mp3"_s << u"Audio"_s << u"Music"_s;
        QTest::newRow(".AppImage") << u".AppImage"_s << u"Installers"_s << u"Installers"_s;
        // Dots are dropped wherever they stand, not just in front: p.d.f is looked up as pdf.
        QTest::newRow("dots anywhere") << u"p.d.f"_s << u"Documents"_s << u"Documents"_s;
        QTest::newRow("empty") << QString() << u"Others"_s << u"Others"_s;
        QTest::newRow("lone dot") << u"."_s << u"Others"_s << u"Others"_s;
        // The same rule makes tar.gz into targz, which no row lists, so it falls to Others
        // although tar alone is in Archives. Callers must pass the last extension only.
        QTest::newRow("tar.gz") << u"tar.gz"_s << u"Others"_s << u"Others"_s;
        // Blanks are not trimmed, so this is a different extension from jpg.
        QTest::newRow("trailing blank") << u"jpg "_s << u"Others"_s << u"Others"_s;
        QTest::newRow("unknown") << u".xyz"_s << u"Others"_s << u"Others"_s;
        QTest::newRow("prefix only") << u".jp"_s << u"Others"_s << u"Others"_s;
    }

    void lookup()
    {
        QFETCH(QString, extension);
        QFETCH(QString, category);
        QFETCH(QString, folder);
        const FileCategoryConfig &row = FileCategoryConfig::getCategoryForExtension(extension);
        QCOMPARE(row.name, category);
        QCOMPARE(row.folderName, folder);
    }

    // Sizes sit on both sides of each change of unit. The unit is chosen by the exact size in
    // steps of 1024, and the value is rounded to one decimal afterwards.
    void formattedSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
        QTest::newRow("1024") << qint64(1024) << u"1.0 KB"_s;
        // 1280 / 1024 is exactly 1.25, a true tie. It must give 1.3; formatting that rounds ties
        // to the even digit would give 1.2.
        QTest::newRow("1280 half rounds up") << qint64(1280) << u"1.3 KB"_s;
        QTest::newRow("1331") << qint64(1331) << u"1.3 KB"_s;
        // 1075 / 1024 is about 1.0498, just under the tie at 1.05, so it rounds down.
        QTest::newRow("1075 below half") << qint64(1075) << u"1.0 KB"_s;
        // One byte short of a megabyte is 1023.999 KB. Rounding comes after the choice of unit, so
        // the text is 1024.0 KB and not 1.0 MB.
        QTest::newRow("1048575") << qint64(1048575) << u"1024.0 KB"_s;
        QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
        QTest::newRow("2.5 MiB") << qint64(2621440) << u"2.5 MB"_s;
        QTest::newRow("1073741823") << qint64(1073741823) << u"1024.0 MB"_s;
        QTest::newRow("1073741824") << qint64(1073741824) << u"1.0 GB"_s;
        // GB is the largest unit, so the number goes on growing: 5 * 1024 gives 5120.0 GB.
        // Starting the product with qint64 keeps it from overflowing an int.
        QTest::newRow("5 TiB") << qint64(5) * 1024 * 1024 * 1024 * 1024 << u"5120.0 GB"_s;
    }

    void formattedSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        const auto &others = *FileCategoryConfig::allCategories().last();
        // The names and paths are fillers; only the size decides the text under test.
        const FileMoveOperation record(u"a.bin"_s, u"/x/a.bin"_s, u"/x/Others/a.bin"_s, others, size);
        QCOMPARE(record.formattedSize(), text);
        QCOMPARE(record.category().name, u"Others"_s);
    }
    // The planned and performed moves of a file lying in a chosen folder:
    // where the file is, where it goes, and what the preview and the
    // summary show of it.
    void folderRecord_data()
    {
        QTest::addColumn<QString>("folder");
        // The style is a column rather than the platform's own, so the Windows rows are checked on
        // Linux too, and the other way round.
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("receivedName");  // empty: moved under its own name
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("sourceFolder");
        QTest::addColumn<QString>("destinationFolder");

        QTest::newRow("posix folder") << u"/home/ann/Downloads"_s << false << u"report.PDF"_s << QString()
                                      << u"/home/ann/Downloads/report.PDF"_s
                                      << u"/home/ann/Downloads/Documents/report.PDF"_s << u"/home/ann/Downloads"_s
                                      << u"/home/ann/Downloads/Documents"_s;
        // A root keeps its separator as a source folder, and joining must not add a second one:
        // the result is /a.jpg, not //a.jpg.
        QTest::newRow("posix root") << u"/"_s << false << u"a.jpg"_s << QString() << u"/a.jpg"_s
                                    << u"/Images/a.jpg"_s << u"/"_s << u"/Images"_s;
        // Anywhere but at a root, a trailing separator is dropped from the folder shown: /data/ is
        // reported as /data, and the paths get a single separator.
        QTest::newRow("posix trailing separator")
            << u"/data/"_s << false << u"song.mp3"_s << QString() << u"/data/song.mp3"_s << u"/data/Music/song.mp3"_s
            << u"/data"_s << u"/data/Music"_s;
        QTest::newRow("posix numbered name")
            << u"/data"_s << false << u"photo.jpg"_s << u"photo_2.jpg"_s << u"/data/photo.jpg"_s
            << u"/data/Images/photo_2.jpg"_s << u"/data"_s << u"/data/Images"_s;
        // The category comes from the last extension, gz, since tar.gz as a whole would be Others.
        QTest::newRow("posix numbered, two dots")
            << u"/data"_s << false << u"archive.tar.gz"_s << u"archive.tar_1.gz"_s << u"/data/archive.tar.gz"_s
            << u"/data/Archives/archive.tar_1.gz"_s << u"/data"_s << u"/data/Archives"_s;
        QTest::newRow("posix backslash is a name's character")
            << u"/data"_s << false << u"a\\b.txt"_s << QString() << u"/data/a\\b.txt"_s
            << u"/data/Documents/a\\b.txt"_s << u"/data"_s << u"/data/Documents"_s;
        // Bytes that are not UTF-8 come from the listing as lone surrogates.
        QTest::newRow("name that is not text")
            << u"/data"_s << false << QString(u"caf"_s + QChar(0xDCE9) + u".txt"_s) << QString()
            << QString(u"/data/caf"_s + QChar(0xDCE9) + u".txt"_s)
            << QString(u"/data/Documents/caf"_s + QChar(0xDCE9) + u".txt"_s)
            << u"/data"_s << u"/data/Documents"_s;
        // The backslash must stay on a drive root: on Windows, C: alone means the current folder
        // of that drive, not its root.
        QTest::newRow("drive root") << u"C:\\"_s << true << u"setup.exe"_s << QString() << u"C:\\setup.exe"_s
                                    << u"C:\\Installers\\setup.exe"_s << u"C:\\"_s << u"C:\\Installers"_s;
        QTest::newRow("drive root, numbered")
            << u"D:\\"_s << true << u"clip.mp4"_s << u"clip_1.mp4"_s << u"D:\\clip.mp4"_s << u"D:\\Videos\\clip_1.mp4"_s
            << u"D:\\"_s << u"D:\\Videos"_s;
        QTest::newRow("windows folder")
            << u"C:\\Users\\ann\\Downloads"_s << true << u"notes.xyz"_s << QString()
            << u"C:\\Users\\ann\\Downloads\\notes.xyz"_s << u"C:\\Users\\ann\\Downloads\\Others\\notes.xyz"_s
            << u"C:\\Users\\ann\\Downloads"_s << u"C:\\Users\\ann\\Downloads\\Others"_s;
        QTest::newRow("windows trailing separator")
            << u"C:\\Users\\ann\\"_s << true << u"x.c"_s << QString() << u"C:\\Users\\ann\\x.c"_s
            << u"C:\\Users\\ann\\Code\\x.c"_s << u"C:\\Users\\ann"_s << u"C:\\Users\\ann\\Code"_s;
        // The two leading backslashes belong to the share's name and must survive the joining and
        // cutting of paths.
        QTest::newRow("network share")
            << u"\\\\server\\share"_s << true << u"a.zip"_s << u"a_1.zip"_s << u"\\\\server\\share\\a.zip"_s
            << u"\\\\server\\share\\Archives\\a_1.zip"_s << u"\\\\server\\share"_s
            << u"\\\\server\\share\\Archives"_s;
    }

    // Builds the planned record from a shared folder, derives the performed one if the row has a
    // received name, and compares both with the expected texts. It then builds the same move in
    // other ways to test equality, and last checks that records sharing one placement stay
    // independent.
    void folderRecord()
    {
        QFETCH(QString, folder);
        QFETCH(bool, windows);
        QFETCH(QString, fileName);
        QFETCH(QString, receivedName);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, sourceFolder);
        QFETCH(QString, destinationFolder);
        const paths::Style style = windows ? paths::Style::windows : paths::Style::posix;
        const FileMoveOperation::SharedFolder shared(new RecordFolder(folder, style));
        // As the scan finds it: the category of its extension.
        const FileCategoryConfig &category =
            FileCategoryConfig::getCategoryForExtension(paths::extension(fileName, style));

        const FileMoveOperation planned(shared, fileName, category, 4242);
        // performedAs() gives a new record and leaves the planned one as it was; the comparisons
        // with planned further down rely on that.
        const FileMoveOperation record = receivedName.isEmpty() ? planned : planned.performedAs(receivedName);
        QCOMPARE(record.fileName(), fileName);
        QCOMPARE(record.sourcePath(), source);
        QCOMPARE(record.destinationPath(), destination);
        QCOMPARE(record.category().name, category.name);
        QCOMPARE(record.size(), 4242);
        // 4242 / 1024 is about 4.14, hence 4.1 KB.
        QCOMPARE(record.formattedSize(), u"4.1 KB"_s);
        QCOMPARE(record.destinationName(), receivedName.isEmpty() ? fileName : receivedName);
        QCOMPARE(record.sourceFolder(), sourceFolder);
        QCOMPARE(record.destinationFolder(), destinationFolder);
        // The folders a record reports must agree with cutting its own paths, roots and trailing
        // separators included, so that the two ways of getting a folder never show different
        // texts.
        QCOMPARE(paths::directoryPart(record.sourcePath(), style), sourceFolder);
        QCOMPARE(paths::directoryPart(record.destinationPath(), style), destinationFolder);
        QCOMPARE(paths::join(destinationFolder, record.destinationName(), style), destination);
        // What a run hands the file layer: the file to move, and the name it
        // takes in the folder it goes into.
        QCOMPARE(record.source().path(), source);
        QCOMPARE(record.source().name, fileName);
        QCOMPARE(record.destination().path(), destination);
        QCOMPARE(record.destination().name, record.destinationName());

        // The same move given as five whole values is the same record.
        const FileMoveOperation whole(fileName, source, destination, category, 4242);
        // The whole record was given no folder and no style, so equality has to rest on the values
        // and not on how a record stores them. It is checked from both sides because the operands
        // are built differently.
        QVERIFY(whole == record);
        QVERIFY(record == whole);
        // The received name counts in a comparison: a numbered move differs from its plan even
        // though the source, category and size are the same.
        QVERIFY(receivedName.isEmpty() ? record == planned : record != planned);
        // Another folder with the same texts makes equal records; another size does not.
        const FileMoveOperation::SharedFolder again(new RecordFolder(folder, style));
        QVERIFY(FileMoveOperation(again, fileName, category, 4242) == planned);
        QVERIFY(FileMoveOperation(again, fileName, category, 4243) != planned);
        // Moved back under its own name, the record is the planned one again.
        QVERIFY(record.performedAs(fileName) == planned);
        // Compares the path itself too, so the check does not depend on the equality operator
        // alone.
        QCOMPARE(record.performedAs(fileName).destinationPath(), planned.destinationPath());

        // Two planned moves of one folder and category, as a scan makes
        // them; the sort gives one of them a numbered name: it goes there,
        // and the other one still goes under its own name.
        const auto placement = FileMoveOperation::plannedPlacement(shared, category);
        // Both records are made from the same placement, so a change made through one could show
        // up in the other.
        const FileMoveOperation first(placement, fileName, 4242);
        const QString siblingName = u"sibling"_s + paths::extension(fileName, style);
        const FileMoveOperation sibling(placement, siblingName, 1);
        QVERIFY(first == planned);
        const QString numberedName = u"numbered"_s + paths::extension(fileName, style);
        // The checks on first and sibling come after this call on purpose: they would fail if
        // giving one record a new name altered the placement it shares.
        const FileMoveOperation numbered = first.performedAs(numberedName);
        QCOMPARE(numbered.fileName(), fileName);
        QCOMPARE(numbered.sourcePath(), source);
        QCOMPARE(numbered.destinationPath(), paths::join(destinationFolder, numberedName, style));
        QCOMPARE(numbered.destination().path(), numbered.destinationPath());
        QCOMPARE(first.destinationPath(), paths::join(destinationFolder, fileName, style));
        QCOMPARE(first.destination().path(), planned.destinationPath());
        QCOMPARE(sibling.sourcePath(), paths::join(sourceFolder, siblingName, style));
        QCOMPARE(sibling.destinationPath(), paths::join(destinationFolder, siblingName, style));
        QCOMPARE(sibling.destination().path(), sibling.destinationPath());
        QCOMPARE(sibling.category().name, category.name);
    }

    // Five values that are not of a folder's form come back exactly as given.
    void wholeRecord_data()
    {
        // These rows cannot be rebuilt from one folder, a category's folder and a name, so a
        // record that kept only those parts would lose some of the text.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::newRow("another name at the destination")
            << u"a.txt"_s << u"/x/a.txt"_s << u"/x/Documents/b.txt"_s;
        // Joining the parts again with single separators would give /x/a.txt; the record must
        // return /x//a.txt.
        QTest::newRow("doubled separators") << u"a.txt"_s << u"/x//a.txt"_s << u"/x//Documents//a.txt"_s;
        QTest::newRow("unrelated folders") << u"a.txt"_s << u"relative/a.txt"_s << u"/elsewhere/a.txt"_s;
        QTest::newRow("empty texts") << QString() << QString() << QString();
    }

    void wholeRecord()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        // Row 1 is Documents, by the order categoryTable() pins.
        const auto &documents = *FileCategoryConfig::allCategories().at(1);
        const FileMoveOperation record(fileName, source, destination, documents, 7);
        QCOMPARE(record.fileName(), fileName);
        QCOMPARE(record.sourcePath(), source);
        QCOMPARE(record.destinationPath(), destination);
        // Compares addresses, not texts: the record refers to the table's own row instead of a
        // copy of it.
        QCOMPARE(&record.category(), &documents);
        QCOMPARE(record.size(), 7);
        QCOMPARE(record.destinationName(), paths::baseName(destination));
        QCOMPARE(record.sourceFolder(), paths::directoryPart(source));
        QCOMPARE(record.destinationFolder(), paths::directoryPart(destination));
        // Handed to the file layer cut after their last separators, the
        // paths stay exactly as given.
        QCOMPARE(record.source().path(), source);
        QCOMPARE(record.destination().path(), destination);
        QCOMPARE(record.destination().name, record.destinationName());

        // Performed under a numbered name: the destination's folder keeps its text.
        const FileMoveOperation performed = record.performedAs(u"a_1.txt"_s);
        QCOMPARE(performed.fileName(), fileName);
        QCOMPARE(performed.sourcePath(), source);
        QCOMPARE(performed.destinationPath(), paths::join(paths::directoryPart(destination), u"a_1.txt"_s));
        // Performing the move under the name it already has must give the destination back
        // character for character, doubled separators and empty text included.
        QCOMPARE(record.performedAs(record.destinationName()).destinationPath(), destination);
    }

    // A name that is more than one component, or a category row of no
    // table: the paths are still the folder, the category's folder and the
    // name joined.
    void folderRecordThatDoesNotFit()
    {
        const FileMoveOperation::SharedFolder folder(new RecordFolder(u"/data"_s, paths::Style::posix));
        const auto &images = *FileCategoryConfig::allCategories().at(0);
        // The inner folder is part of the name, so it is kept below the category's folder as well:
        // sub/a.jpg goes to Images/sub/a.jpg.
        const FileMoveOperation nested(folder, u"sub/a.jpg"_s, images, 1);
        QCOMPARE(nested.sourcePath(), u"/data/sub/a.jpg"_s);
        QCOMPARE(nested.destinationPath(), u"/data/Images/sub/a.jpg"_s);
        QCOMPARE(nested.fileName(), u"sub/a.jpg"_s);

        // The row carries the images category but its own folder, so a record that looked the
        // folder up by category would answer Images instead of Pictures. It is declared before the
        // record that uses it and therefore outlives it.
        const FileCategoryConfig ownRow{FileCategory::images, u"Pictures"_s, u"Pictures"_s, {}, u"image"_s, 0};
        const FileMoveOperation own(folder, u"a.jpg"_s, ownRow, 1);
        QCOMPARE(own.sourcePath(), u"/data/a.jpg"_s);
        QCOMPARE(own.destinationPath(), u"/data/Pictures/a.jpg"_s);
        QCOMPARE(own.category().name, u"Pictures"_s);
        QCOMPARE(own.destinationFolder(), u"/data/Pictures"_s);
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display. The moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
