#include "platform/temporary_copy_name.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <random>

#include <unistd.h>

using namespace Qt::StringLiterals;

// A power cut in the middle of a sort whose category folder is on another
// volume, modelled without pulling a plug: the two volumes are ext4 images on
// a third volume, which is frozen (fsfreeze) mid-sort. While it is frozen,
// nothing the two volumes write reaches their images any more, so copies of
// the images taken then hold exactly what the disks would hold after a cut at
// that instant. The next sort, on those copies, must leave every file once:
// none lost, none twice.
namespace {

// An ext4 image of `megabytes`, mounted at `at` as long as it lives.
class Ext4Volume
{
public:
    Ext4Volume(const QString &image, const QString &at, int megabytes = 0) : m_at(at)
    {
        QDir().mkpath(at);
        if (megabytes > 0) {
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20))
                return;
            file.close();
            // No lazy initialisation, which would write on its own in the background.
            if (runTool(systemTool(u"mkfs.ext4"_s), {u"-q"_s, u"-F"_s, u"-E"_s,
                                                 u"lazy_itable_init=0,lazy_journal_init=0"_s, image}) != 0)
                return;
        }
        m_mounted = runTool(systemTool(u"mount"_s), {u"-o"_s, u"loop"_s, image, at}) == 0;
    }
    ~Ext4Volume()
    {
        if (m_mounted && runTool(systemTool(u"umount"_s), {m_at}) != 0)
            runTool(systemTool(u"umount"_s), {u"-l"_s, m_at});
    }
    bool isValid() const { return m_mounted; }

private:
    QString m_at;
    bool m_mounted = false;
};

// Every file below `folders` that is the user's (no temporary copy, which a
// scan never shows), by its bytes: how many files hold each.
QMap<QByteArray, int> filesByBytes(const QStringList &folders)
{
    QMap<QByteArray, int> found;
    for (const QString &folder : folders) {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!isTemporaryCopyName(name))
                ++found[fileBytes(folder + u'/' + name)];
        }
    }
    return found;
}

} // namespace

class TestPowerCut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortCutShortLeavesEveryFileOnce_data()
    {
        QTest::addColumn<int>("cutAfterMs");
        for (const int ms : {200, 700})
            QTest::addRow("cut %d ms into the sort", ms) << ms;
    }

    void sortCutShortLeavesEveryFileOnce()
    {
        QFETCH(int, cutAfterMs);
        if (::geteuid() != 0)
            QSKIP("needs root, to mount the volumes and freeze the one that holds them");
        for (const char *tool : {"mkfs.ext4", "mount", "umount", "fsfreeze"}) {
            if (systemTool(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(u"%1 is not installed"_s.arg(QString::fromLatin1(tool))));
        }
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // The volume that holds the two disks, and the disks: the chosen
        // folder's and, mounted in it as its Documents folder, the category
        // folder's.
        const QString holder = scratch.filePath(u"holder"_s);
        Ext4Volume holding(scratch.filePath(u"holder.img"_s), holder, 160);
        if (!holding.isValid())
            QSKIP("cannot make and mount an ext4 image here (no loop devices?)");
        const QString chosen = scratch.filePath(u"chosen"_s);
        std::optional<Ext4Volume> source(std::in_place, holder + u"/source.img"_s, chosen, 64);
        std::optional<Ext4Volume> target(std::in_place, holder + u"/target.img"_s, chosen + u"/Documents"_s, 64);
        QVERIFY(source->isValid() && target->isValid());

        QMap<QByteArray, int> expected;
        constexpr int files = 600;
        for (int i = 0; i < files; ++i) {
            const QByteArray bytes = "report " + QByteArray::number(i) + ' ' + QByteArray(8192 + i % 4096, 'r');
            QFile file(chosen + u"/report"_s + QString::number(i) + u".pdf"_s);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            expected.insert(bytes, 1);
        }
        ::sync();

        QProcess sort;
        sort.start(QStringLiteral(VARNEL_SORT_HELPER), {chosen});
        QVERIFY(sort.waitForStarted());
        QTest::qSleep(cutAfterMs);
        // The cut: from here on nothing either disk writes reaches its image.
        QCOMPARE(runTool(systemTool(u"fsfreeze"_s), {u"--freeze"_s, holder}), 0);
        const bool copied = QFile::copy(holder + u"/source.img"_s, scratch.filePath(u"source-after.img"_s))
            && QFile::copy(holder + u"/target.img"_s, scratch.filePath(u"target-after.img"_s));
        QCOMPARE(runTool(systemTool(u"fsfreeze"_s), {u"--unfreeze"_s, holder}), 0);
        QVERIFY(copied);
        const bool cutMidSort = sort.state() == QProcess::Running;
        QVERIFY(sort.waitForFinished(120000));
        if (!cutMidSort)
            QSKIP("the sort was over before the cut: this machine is faster than the cut's timing");
        target.reset();
        source.reset();

        // After the power comes back: the disks as they were at the cut, where
        // they were (a mark names its original by its path).
        const QString after = chosen;
        Ext4Volume sourceAfter(scratch.filePath(u"source-after.img"_s), after);
        Ext4Volume targetAfter(scratch.filePath(u"target-after.img"_s), after + u"/Documents"_s);
        QVERIFY(sourceAfter.isValid() && targetAfter.isValid());
        QProcess next;
        next.start(QStringLiteral(VARNEL_SORT_HELPER), {after});
        QVERIFY(next.waitForFinished(120000));
        QCOMPARE(next.exitCode(), 0);
        const QMap<QByteArray, int> found = filesByBytes({after, after + u"/Documents"_s});
        QStringList wrong;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (found.value(it.key()) != 1)
                wrong.append(QString::fromLatin1(it.key().first(it.key().indexOf(' ', 7))) + u": "_s
                             + QString::number(found.value(it.key())) + u" times"_s);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", "_s)));
        QCOMPARE(found.size(), expected.size());
    }
};

QTEST_GUILESS_MAIN(TestPowerCut)

#include "tst_power_cut.moc"
