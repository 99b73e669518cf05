/*
 * Checks the conversions between a file name's raw bytes and the QString that holds it, the form
 * of that text fit for display, and the pattern of temporary copy names. Table rows feed a byte
 * name through `pathFromNative`, then require `nativePath`, `nativeFsPath` and, on Linux,
 * `NativeName` to return the same bytes. A second part repeats the check on a real disk, comparing
 * what `LocalFileSystem` does with what the system calls see. The byte tests are built only
 * outside Windows, while the display and temporary name tests run everywhere.
 */
#include "platform/file_system_error.h"
#include "platform/local_file_system.h"
#include "platform/native_path.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"
#include "test_support.h"

#include <QTest>

#ifdef __linux__
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

// Names as the system gives them and as the engine holds them: every name
// survives the trip to text and back unchanged, and shows as well as it can.
class TestNativePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
#ifndef Q_OS_WIN
    // Qt Test runs this before the function of the same name without `_data`, then calls that one
    // once per row. `text` must convert back to `bytes`; `shown` need not, since different bad
    // bytes all become U+FFFD.
    void bytesSurviveTheTripThroughText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("photo.jpg") << u"photo.jpg"_s << u"photo.jpg"_s;
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x98\x80.pdf") << u"café 😀.pdf"_s
                               << u"café 😀.pdf"_s;
        // A byte that is not part of valid UTF-8 is held as the lone low surrogate 0xDC00 plus the
        // byte, so 0xFF becomes U+DCFF and 0xFE becomes U+DCFE.
        QTest::newRow("bytes that are not text") << QByteArray("\xff\xfe.jpg") << u"\xdcff\xdcfe.jpg"_s
                                                 << u"\ufffd\ufffd.jpg"_s;
        QTest::newRow("latin-1") << QByteArray("caf\xe9.pdf") << u"caf\xdce9.pdf"_s << u"caf\ufffd.pdf"_s;
        QTest::newRow("truncated sequence") << QByteArray("a\xe2\x82") << u"a\xdce2\xdc82"_s << u"a\ufffd\ufffd"_s;
        // These three bytes would decode to U+D800, which UTF-8 forbids, so each byte is escaped
        // by itself.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80.mp3") << u"\xdced\xdca0\xdc80.mp3"_s
                                           << u"\ufffd\ufffd\ufffd.mp3"_s;
        // A lax decoder would read C0 AF as "/" and turn a file name into a path with a separator.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << u"\xdcc0\xdcaf"_s << u"\ufffd\ufffd"_s;
        // Characters beyond the first 65,536 whose second UTF-16 half lies
        // in the range of the escaped bytes: still one character each.
        QTest::newRow("emoji U+1F4A9") << QByteArray("\xf0\x9f\x92\xa9.png") << u"\U0001F4A9.png"_s
                                       << u"\U0001F4A9.png"_s;
        QTest::newRow("emoji U+1F4F7, U+1F4BB") << QByteArray("\xf0\x9f\x93\xb7\xf0\x9f\x92\xbb")
                                                << u"\U0001F4F7\U0001F4BB"_s << u"\U0001F4F7\U0001F4BB"_s;
        QTest::newRow("math letter U+1D49C") << QByteArray("\xf0\x9d\x92\x9c.txt") << u"\U0001D49C.txt"_s
                                             << u"\U0001D49C.txt"_s;
        QTest::newRow("CJK extension B U+20089") << QByteArray("\xf0\xa0\x82\x89") << u"\U00020089"_s
                                                 << u"\U00020089"_s;
        // U+1F4A9 is the pair D83D DCA9, and here the same DCA9 follows "?", which is no high
        // surrogate, so it stands for the byte A9.
        QTest::newRow("look-alike of U+1F4A9") << QByteArray("?\xa9.png") << u"?\xdca9.png"_s << u"?\ufffd.png"_s;
        // The text is D83D DCA9 DCA9: the first DCA9 completes the pair, the second is the escaped
        // byte. Only reading from left to right tells them apart.
        QTest::newRow("escaped byte after a pair") << QByteArray("\xf0\x9f\x92\xa9\xa9")
                                                   << u"\U0001F4A9\xdca9"_s << u"\U0001F4A9\ufffd"_s;
        QTest::newRow("pair after an escaped byte") << QByteArray("\xa9\xf0\x9f\x92\xa9")
                                                    << u"\xdca9\U0001F4A9"_s << u"\ufffd\U0001F4A9"_s;
        QTest::newRow("valid between invalid") << QByteArray("\x80\xc3\xa9\x80") << u"\xdc80\xe9\xdc80"_s
                                               << u"\ufffd\xe9\ufffd"_s;
        // Around the length the file layer converts on the stack.
        for (const int length : {511, 512, 600}) {
            const QByteArray name(length, 'n');
            QTest::addRow("ascii, %d bytes", length) << name << QString::fromLatin1(name) << QString::fromLatin1(name);
        }
    }

    void bytesSurviveTheTripThroughText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QString decoded = pathFromNative(bytes.constData(), bytes.size());
        QCOMPARE(decoded, text);
        // The way back starts from the decoded text, not from `shown`, where the original bytes
        // can no longer be told.
        QCOMPARE(nativePath(decoded), bytes);
        QCOMPARE(displayableText(decoded), shown);
        const std::filesystem::path path = nativeFsPath(decoded);
        QCOMPARE(QByteArray::fromStdString(path.native()), bytes);
#ifdef __linux__
        // The file layer's shortcut for plain names gives the very same bytes.
        QCOMPARE(QByteArray(NativeName(decoded).get()), bytes);
        // And so does it for a folder's text and a name, cut anywhere.
        for (const qsizetype cut : {qsizetype(0), qsizetype(1), decoded.size() / 2, decoded.size()}) {
            // A cut at 1 splits the emoji D83D DCA9 between the two parts. Converted separately,
            // the second part would seem to start with the escaped byte A9, so both must be read
            // as one text.
            const QStringView whole(decoded);
            QCOMPARE(QByteArray(NativeName(whole.first(cut), whole.sliced(cut)).get()), bytes);
        }
#endif
    }

    // A raw-byte name on a real disk: listed, measured, moved, copied and
    // deleted by its real bytes, never by a look-alike.
    void theFileLayerNamesRawFilesByTheirBytes()
    {
        Fixture folder;
        const QByteArray root = nativePath(folder.path());
        const QByteArray raw = root + "/\xff\xfe.jpg";
        // Creating the file with the system call keeps the code under test out of the setup, and
        // O_EXCL makes it fail if the name is already there.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "odd", 3), 3);
        ::close(fd);

        LocalFileSystem disk;
        // Listed by name alone, the folder's prefix and the name name the file.
        const QStringList names = disk.listFiles(folder.path()).names;
        QCOMPARE(names.size(), 1);
        const QString listed = paths::join(folder.path(), names[0]);
        QCOMPARE(listed, folder.path(u"\xdcff\xdcfe.jpg"_s));
        // The joined empty name gives the folder's prefix, and the listed name is passed beside
        // it; 3 is the length of "odd".
        QCOMPARE(disk.fileLength({paths::join(folder.path(), QString()), names[0]}), 3);
        QVERIFY(disk.entryExists(listed));

        const QString moved = folder.path(u"\xdcff\xdcfe_1.jpg"_s);
        disk.renameFile(fileAt(listed), fileAt(moved));
        struct stat status{};
        // Asking the system with raw bytes proves the real name on disk, which a check through the
        // file layer could not if both directions shared a mistake.
        QCOMPARE(::stat(QByteArray(root + "/\xff\xfe_1.jpg").constData(), &status), 0);
        QCOMPARE(::stat(raw.constData(), &status), -1);

        // Moves the file back to its first name by the copying route, so both routes are tried
        // with such names.
        disk.moveByCopy(moved, listed);
        QCOMPARE(fileBytes(listed), "odd");
        QCOMPARE(::stat(raw.constData(), &status), 0);
        QCOMPARE(::stat(QByteArray(root + "/\xff\xfe_1.jpg").constData(), &status), -1);

        // Failures name the file as well as text can.
        try {
            // The escaped byte must appear in the message as U+FFFD, not as the lone surrogate
            // that the path holds.
            disk.fileLength(fileAt(folder.path(u"\xdcff-missing.jpg"_s)));
            QFAIL("no error for a missing file");
        } catch (const FileSystemError &error) {
            QVERIFY2(error.message().contains(u"\ufffd-missing.jpg"_s), qPrintable(error.message()));
        }
    }
#endif

    void displayKeepsRealCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << u"C:\\Users\\me\\report.pdf"_s << u"C:\\Users\\me\\report.pdf"_s;
        QTest::newRow("a pair") << u"\U0001F600.png"_s << u"\U0001F600.png"_s;
        QTest::newRow("high alone") << u"a\xd83d.png"_s << u"a\ufffd.png"_s;
        // DE00 lies outside DC80 to DCFF, where the escaped bytes fall, yet it is replaced too, as
        // it has no high half before it.
        QTest::newRow("low alone") << u"a\xde00.png"_s << u"a\ufffd.png"_s;
        // The first D83D has no low half after it and is replaced alone; the second must still
        // pair with DE00 to give U+1F600, so a bad unit may not swallow the next one.
        QTest::newRow("two highs") << u"\xd83d\xd83d\xde00"_s << u"\ufffd\U0001F600"_s;
    }

    void displayKeepsRealCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(displayableText(text), shown);
    }

    void temporaryCopyNames()
    {
        const QString made = newTemporaryCopyName();
        QVERIFY2(isTemporaryCopyName(made), qPrintable(made));
        QVERIFY(made.startsWith(u'.'));  // hidden
        QVERIFY(made != newTemporaryCopyName());
        QVERIFY(isTemporaryCopyName(u".varnel-copy-0123456789abcdef.tmp"));
        // Each name breaks one rule of the accepted form: upper-case digits, 15 or 17 digits
        // instead of 16, no leading dot, an extra ending, a "g" that is no hex digit, a capital in
        // the prefix.
        for (const QStringView other : {u".varnel-copy-0123456789ABCDEF.tmp", u".varnel-copy-0123456789abcde.tmp",
                                        u".varnel-copy-0123456789abcdef0.tmp", u"varnel-copy-0123456789abcdef.tmp",
                                        u".varnel-copy-0123456789abcdef.tmp.bak", u".varnel-copy-0123456789abcdeg.tmp",
                                        u".Varnel-copy-0123456789abcdef.tmp"})
            QVERIFY2(!isTemporaryCopyName(other), qPrintable(other.toString()));
    }
};

// The guiless main sets up a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestNativePath)
#include "tst_native_path.moc"
