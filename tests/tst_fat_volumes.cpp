#include "platform/off_thread.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// Sorting and unsorting on real FAT32 and exFAT volumes, mounted through
// FUSE from an image file: neither has RENAME_NOREPLACE nor hard links, and
// both match names without regard to letter case. Needs root, /dev/fuse and
// Debian's fusefat, exfat-fuse, dosfstools and exfatprogs; skipped otherwise.
namespace {

// A volume made from an image file and mounted on a temporary folder;
// unmounted again (and its loop device detached) however the test ends.
class MountedVolume
{
public:
    ~MountedVolume()
    {
        if (mounted && runTool(systemTool(u"fusermount"_s), {u"-u"_s, mountPoint}) != 0)
            runTool(systemTool(u"fusermount"_s), {u"-u"_s, u"-z"_s, mountPoint});
        if (!loopDevice.isEmpty())
            runTool(systemTool(u"losetup"_s), {u"-d"_s, loopDevice});
    }
    QString mountPoint;
    QString loopDevice;
    bool mounted = false;
};

// Waits until the disk worker has done everything queued, the folders'
// release included, so that nothing of ours keeps the volume busy.
void waitForTheDiskWorker()
{
    offThread([] {}).waitForFinished();
}

} // namespace

class TestFatVolumes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortAndUnsort_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("makeFileSystem");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("needsBlockDevice");
        QTest::newRow("FAT32 (fusefat)") << u"mkfs.vfat"_s << QStringList{u"-F"_s, u"32"_s} << u"fusefat"_s << false;
        // exfat-fuse run as root mounts block devices only: the image goes
        // through a loop device.
        QTest::newRow("exFAT (exfat-fuse)") << u"mkfs.exfat"_s << QStringList{} << u"mount.exfat-fuse"_s << true;
    }

    void sortAndUnsort()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, makeFileSystem);
        QFETCH(QString, driver);
        QFETCH(bool, needsBlockDevice);
        if (::geteuid() != 0)
            QSKIP("mounting a volume through FUSE from an image file needs root");
        if (!QFile::exists(u"/dev/fuse"_s))
            QSKIP("no /dev/fuse on this machine");
        for (const QString &name : {format, driver, u"fusermount"_s}) {
            if (systemTool(name).isEmpty())
                QSKIP(qPrintable(name + u" is not installed (scripts/setup.sh installs it)"_s));
        }
        if (needsBlockDevice && systemTool(u"losetup"_s).isEmpty())
            QSKIP("losetup is not installed");

        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString image = scratch.filePath(u"volume.img"_s);
        {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(64 * 1024 * 1024));
        }
        QString output;
        QVERIFY2(runTool(systemTool(format), makeFileSystem + QStringList{image}, &output) == 0, qPrintable(output));

        MountedVolume volume;
        volume.mountPoint = scratch.filePath(u"mounted"_s);
        QVERIFY(QDir().mkpath(volume.mountPoint));
        QString device = image;
        if (needsBlockDevice) {
            if (runTool(systemTool(u"losetup"_s), {u"--find"_s, u"--show"_s, image}, &output) != 0)
                QSKIP(qPrintable(u"no loop device for the image: "_s + output));
            volume.loopDevice = device = output;
        }
        const QStringList options = driver == u"fusefat" ? QStringList{u"-o"_s, u"rw+"_s} : QStringList{};
        if (runTool(systemTool(driver), options + QStringList{device, volume.mountPoint}, &output) != 0)
            QSKIP(qPrintable(u"the volume cannot be mounted here: "_s + output));
        volume.mounted = true;

        const QString folder = volume.mountPoint + u"/Downloads"_s;
        const auto write = [&](const QString &relative, const QByteArray &bytes) {
            const QString path = folder + u'/' + relative;
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const auto tree = [&] {
            QMap<QString, QByteArray> files;
            for (const QString &relative : {u"a.jpg"_s, u"b.pdf"_s, u"c.mp3"_s, u"Images/a.jpg"_s,
                                            u"Images/A_1.jpg"_s, u"Images/a_2.jpg"_s, u"Documents/b.pdf"_s,
                                            u"Music/c.mp3"_s}) {
                QFile file(folder + u'/' + relative);
                if (file.open(QIODevice::ReadOnly))
                    files.insert(relative, file.readAll());
            }
            return files;
        };
        QVERIFY(write(u"a.jpg"_s, "new a"));
        QVERIFY(write(u"b.pdf"_s, "b"));
        QVERIFY(write(u"c.mp3"_s, "c"));
        QVERIFY(write(u"Images/a.jpg"_s, "earlier a"));
        // Taken in another letter case: on these volumes that is the same name.
        QVERIFY(write(u"Images/A_1.jpg"_s, "earlier A_1"));

        {
            SortingProvider provider;
            provider.toggleDryRun(false);
            QVERIFY(selectAndScan(provider, folder));
            QCOMPARE(provider.statusMessage(), u"3 files found"_s);
            await(provider.sortFiles());
            QCOMPARE(provider.statusMessage(), u"Successfully sorted 3 files!"_s);
            QCOMPARE(tree(), (QMap<QString, QByteArray>{{u"Images/a.jpg"_s, "earlier a"},
                                                        {u"Images/A_1.jpg"_s, "earlier A_1"},
                                                        {u"Images/a_2.jpg"_s, "new a"},
                                                        {u"Documents/b.pdf"_s, "b"},
                                                        {u"Music/c.mp3"_s, "c"}}));

            QVERIFY(write(u"B.PDF"_s, "a new b"));  // the name is taken again before the unsort
            await(provider.unsortFiles());
            QVERIFY(QTest::qWaitFor([&] { return !provider.isScanning(); }));
            QCOMPARE(tree(), (QMap<QString, QByteArray>{{u"a.jpg"_s, "new a"},
                                                        {u"b.pdf"_s, "a new b"},
                                                        {u"c.mp3"_s, "c"},
                                                        {u"Images/a.jpg"_s, "earlier a"},
                                                        {u"Images/A_1.jpg"_s, "earlier A_1"},
                                                        {u"Documents/b.pdf"_s, "b"}}));
        }
        waitForTheDiskWorker();
    }
};

QTEST_GUILESS_MAIN(TestFatVolumes)
#include "tst_fat_volumes.moc"
