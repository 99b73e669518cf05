/*
 * Checks string functions for paths against tables of inputs and expected results; no file or
 * folder is touched. Qt Test runs a slot named with _data first and then its partner once per row,
 * which fetches the columns by name. Splitting and joining take the path style as an argument, so
 * the Windows rules are tested on every platform. Only the separator test depends on the system
 * the test is built for.
 */
#include "platform/long_path.h"
#include "platform/paths.h"

#include <QTest>

using namespace Qt::StringLiterals;
using paths::Style;

// addColumn() and QFETCH carry a Style inside a QVariant, which needs the type declared to the
// meta-type system. It has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(paths::Style)

class TestPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values are streamed in the order the columns are added, and split() fetches them by these
    // names, so a renamed or moved column must change in both places.
    void split_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("stem");

        const auto posix = Style::posix;
        const auto windows = Style::windows;
        QTest::newRow("posix file") << posix << u"/home/u/photo.JPG"_s << u"photo.JPG"_s << u"/home/u"_s << u".JPG"_s << u"photo"_s;
        // The extension starts at the last dot: archive.tar.gz gives .gz and leaves archive.tar as
        // the stem.
        QTest::newRow("posix double ext") << posix << u"/d/archive.tar.gz"_s << u"archive.tar.gz"_s << u"/d"_s << u".gz"_s << u"archive.tar"_s;
        // A dot that opens the name starts no extension, so the whole name is the stem.
        QTest::newRow("posix dotfile") << posix << u"/d/.gitignore"_s << u".gitignore"_s << u"/d"_s << QString() << u".gitignore"_s;
        QTest::newRow("posix no dot") << posix << u"/d/README"_s << u"README"_s << u"/d"_s << QString() << u"README"_s;
        // A closing dot does count: the extension is a lone dot, not empty, and hasExtension() is
        // therefore true here.
        QTest::newRow("posix trailing dot") << posix << u"/d/name."_s << u"name."_s << u"/d"_s << u"."_s << u"name"_s;
        QTest::newRow("posix dotdot") << posix << u"/d/.."_s << u".."_s << u"/d"_s << QString() << u".."_s;
        // Directly below the root the separator stays, since dropping it would leave an empty
        // directory. The drive root row further down keeps its backslash likewise.
        QTest::newRow("posix in root") << posix << u"/a.txt"_s << u"a.txt"_s << u"/"_s << u".txt"_s << u"a"_s;
        // Without a separator the directory is the current one, written as a dot.
        QTest::newRow("posix bare name") << posix << u"a.txt"_s << u"a.txt"_s << u"."_s << u".txt"_s << u"a"_s;
        // A separator at the end is ignored first, so sub is the name and /d its directory.
        QTest::newRow("posix trailing separator") << posix << u"/d/sub/"_s << u"sub"_s << u"/d"_s << QString() << u"sub"_s;
        QTest::newRow("posix backslash is a name") << posix << u"/d/a\\b.txt"_s << u"a\\b.txt"_s << u"/d"_s << u".txt"_s << u"a\\b"_s;
        QTest::newRow("windows file") << windows << u"C:\\Users\\u\\photo.jpg"_s << u"photo.jpg"_s << u"C:\\Users\\u"_s << u".jpg"_s << u"photo"_s;
        QTest::newRow("windows slash too") << windows << u"C:/Users/u/a.b.c"_s << u"a.b.c"_s << u"C:/Users/u"_s << u".c"_s << u"a.b"_s;
        QTest::newRow("windows drive root") << windows << u"C:\\a.txt"_s << u"a.txt"_s << u"C:\\"_s << u".txt"_s << u"a"_s;
        QTest::newRow("windows unc") << windows << u"\\\\server\\share\\x.pdf"_s << u"x.pdf"_s << u"\\\\server\\share"_s << u".pdf"_s << u"x"_s;
        QTest::newRow("windows dotfile") << windows << u"D:\\d\\.env"_s << u".env"_s << u"D:\\d"_s << QString() << u".env"_s;
    }

    void split()
    {
        QFETCH(Style, style);
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(QString, directory);
        QFETCH(QString, extension);
        QFETCH(QString, stem);
        // In all rows stem plus extension gives the base name again, for example a.b and .c for
        // a.b.c.
        QCOMPARE(paths::baseName(path, style), base);
        QCOMPARE(paths::directoryPart(path, style), directory);
        QCOMPARE(paths::extension(path, style), extension);
        QCOMPARE(paths::hasExtension(path, style), !extension.isEmpty());
        QCOMPARE(paths::nameWithoutExtension(path, style), stem);
    }

    void join_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("joined");
        QTest::newRow("posix") << Style::posix << u"/home/u"_s << u"Images"_s << u"/home/u/Images"_s;
        // The separator is added only where the first part doesn't already end in one.
        QTest::newRow("posix ends with separator") << Style::posix << u"/"_s << u"Images"_s << u"/Images"_s;
        // An empty first part adds no separator, as /a would turn a relative name into one at the
        // root.
        QTest::newRow("posix empty first") << Style::posix << QString() << u"a"_s << u"a"_s;
        QTest::newRow("windows") << Style::windows << u"C:\\Users\\u"_s << u"Music"_s << u"C:\\Users\\u\\Music"_s;
        QTest::newRow("windows drive root") << Style::windows << u"C:\\"_s << u"Music"_s << u"C:\\Music"_s;
        // A forward slash also counts as a closing separator in Windows style, and is kept as it
        // was written.
        QTest::newRow("windows ends with slash") << Style::windows << u"C:/d/"_s << u"x"_s << u"C:/d/x"_s;
    }

    void join()
    {
        QFETCH(Style, style);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, joined);
        QCOMPARE(paths::join(first, second, style), joined);
    }

    // What the file layer hands Windows: every absolute path in the prefixed
    // form that lifts the 260-character limit, cleaned the way Windows would
    // have cleaned it without the prefix.
    void windowsLongPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("handedToWindows");
        QTest::newRow("drive path") << u"C:\\Users\\u\\Downloads"_s << u"\\\\?\\C:\\Users\\u\\Downloads"_s;
        QTest::newRow("drive root") << u"R:\\"_s << u"\\\\?\\R:\\"_s;
        // The drive letter comes out as a capital: r: becomes R:.
        QTest::newRow("file at a drive root") << u"r:\\a.txt"_s << u"\\\\?\\R:\\a.txt"_s;
        QTest::newRow("forward slashes") << u"C:/Users/u/a.txt"_s << u"\\\\?\\C:\\Users\\u\\a.txt"_s;
        QTest::newRow("doubled separators") << u"C:\\a\\\\b//c"_s << u"\\\\?\\C:\\a\\b\\c"_s;
        // The single dot is dropped and .. takes b away again, which leaves C:\a\c.txt.
        QTest::newRow("dot components") << u"C:\\a\\.\\b\\..\\c.txt"_s << u"\\\\?\\C:\\a\\c.txt"_s;
        QTest::newRow("dotdot stops at the drive") << u"C:\\..\\..\\a"_s << u"\\\\?\\C:\\a"_s;
        QTest::newRow("trailing separator kept") << u"C:\\dir\\"_s << u"\\\\?\\C:\\dir\\"_s;
        QTest::newRow("non-ascii names") << u"C:\\Übung\\Фото\\写真.jpg"_s << u"\\\\?\\C:\\Übung\\Фото\\写真.jpg"_s;
        QTest::newRow("unc") << u"\\\\server\\share\\x\\y.pdf"_s << u"\\\\?\\UNC\\server\\share\\x\\y.pdf"_s;
        QTest::newRow("unc share root") << u"\\\\server\\share"_s << u"\\\\?\\UNC\\server\\share"_s;
        QTest::newRow("unc forward slashes") << u"//server/share/x"_s << u"\\\\?\\UNC\\server\\share\\x"_s;
        // Server and share together are the root of a UNC path, so neither .. climbs above them.
        QTest::newRow("unc dotdot stops at the share") << u"\\\\server\\share\\..\\..\\x"_s << u"\\\\?\\UNC\\server\\share\\x"_s;
        // A prefixed path passes through untouched, even with a slash and .. in it, because
        // Windows takes such a path literally.
        QTest::newRow("already prefixed") << u"\\\\?\\C:\\a/b\\..\\c"_s << u"\\\\?\\C:\\a/b\\..\\c"_s;
        QTest::newRow("already prefixed unc") << u"\\\\?\\UNC\\s\\h\\x"_s << u"\\\\?\\UNC\\s\\h\\x"_s;
        QTest::newRow("device path") << u"\\\\.\\COM1"_s << u"\\\\.\\COM1"_s;
        // This row and the next two depend on the current folder or drive, so they aren't absolute
        // and get no prefix.
        QTest::newRow("relative") << u"a\\b.txt"_s << u"a\\b.txt"_s;
        QTest::newRow("relative to the drive's folder") << u"C:a.txt"_s << u"C:a.txt"_s;
        QTest::newRow("rooted without a drive") << u"\\a\\b"_s << u"\\a\\b"_s;
        QTest::newRow("empty") << QString() << QString();

        // A folder deep enough that its paths pass 260 characters: nothing is cut.
        QString deep = u"C:\\Users\\u"_s;
        // Ten characters plus eight levels of 41 make 338; with the file's part the path has 355
        // characters, and 359 with the prefix. The single names stay at 40, well below the limit
        // for one name.
        for (int level = 0; level < 8; ++level)
            deep += u"\\"_s + QString(40, QChar(u'a' + level));
        QTest::newRow("longer than 260") << deep + u"\\Images\\photo.jpg"_s
                                         << u"\\\\?\\"_s + deep + u"\\Images\\photo.jpg"_s;
    }

    void windowsLongPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, handedToWindows);
        // The function works on text alone and takes no style, so these rows run on Linux too.
        QCOMPARE(paths::toWindowsLongPath(path), handedToWindows);
    }

    void nativeStyleSeparator()
    {
#ifdef Q_OS_WIN
        // Called without a style, separator() follows the platform of the build.
        QCOMPARE(paths::separator(), u'\\');
#else
        QCOMPARE(paths::separator(), u'/');
#endif
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
