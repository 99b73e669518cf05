#include "platform/native_path.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A file that the system will not let go of (chattr +i, +a) is known before a
// byte is copied to another volume: it fails as "access denied", and nothing
// is written on the other volume. Otherwise every pass would copy it whole
// and throw the copy away.
class TestUnremovableSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownBeforeAnyByteIsCopied_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("onTheFolder");
        QTest::newRow("immutable file") << u"+i"_s << false;
        QTest::newRow("append-only file") << u"+a"_s << false;
        QTest::newRow("append-only folder") << u"+a"_s << true;
    }

    void knownBeforeAnyByteIsCopied()
    {
        QFETCH(QString, attribute);
        QFETCH(bool, onTheFolder);
        const QString chattr = systemTool(u"chattr"_s);
        if (chattr.isEmpty() || ::geteuid() != 0)
            QSKIP("needs root and chattr, to make a file immutable or append-only");
        Fixture fixture;
        QTemporaryDir tmpfs(u"/dev/shm/varnel-test-XXXXXX"_s);
        QVERIFY(tmpfs.isValid());
        const QString from = fixture.write(u"chosen/report.pdf"_s, QByteArray(1 << 20, 'r'));
        const QString locked = onTheFolder ? fixture.path(u"chosen"_s) : from;
        if (QProcess::execute(chattr, {attribute, locked}) != 0)
            QSKIP("this file system keeps no such attribute");
        const auto unlock = qScopeGuard([&] { QProcess::execute(chattr, {u"-i"_s, u"-a"_s, locked}); });
        // Anything made there, even for an instant, shows.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0 && ::inotify_add_watch(watch, nativePath(tmpfs.path()).constData(), IN_CREATE) >= 0);
        const auto unwatch = qScopeGuard([&] { ::close(watch); });
        LocalFileSystem disk;
        try {
            disk.moveByCopy(from, tmpfs.path() + u"/report.pdf"_s);
            QFAIL("the file was moved");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.kind(), FileSystemError::Kind::denied);
        }
        char events[4096];
        QCOMPARE(::read(watch, events, sizeof events), ssize_t(-1));  // nothing was created
        QCOMPARE(QDir(tmpfs.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(fileBytes(from), QByteArray(1 << 20, 'r'));
    }
};

QTEST_GUILESS_MAIN(TestUnremovableSource)

#include "tst_unremovable_source.moc"
