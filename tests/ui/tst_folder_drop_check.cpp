#include "folder_drop_check.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr int waitLimitMs = 10000;

// Every look at the disk has answered and its answer has been handled: a
// late answer has done whatever it would do, so a check that nothing
// changed holds however slow the machine is.
[[nodiscard]] bool allLooksAnswered()
{
    if (!QThreadPool::globalInstance()->waitForDone(waitLimitMs))
        return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

} // namespace

// What the window takes when something is dragged onto it: exactly one local
// folder, looked at off the UI thread.
class TestFolderDropCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singleLocalPath_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("path");
        const QString native = QDir::toNativeSeparators(u"/data/photos"_s);
        QTest::newRow("one local path") << QList<QUrl>{QUrl::fromLocalFile(u"/data/photos"_s)} << native;
        QTest::newRow("trailing separator dropped") << QList<QUrl>{QUrl(u"file:///data/photos/"_s)} << native;
        QTest::newRow("dots cleaned") << QList<QUrl>{QUrl(u"file:///data/x/../photos"_s)} << native;
        QTest::newRow("root kept") << QList<QUrl>{QUrl(u"file:///"_s)} << QDir::toNativeSeparators(u"/"_s);
        QTest::newRow("nothing") << QList<QUrl>{} << QString();
        QTest::newRow("two items") << QList<QUrl>{QUrl::fromLocalFile(u"/a"_s), QUrl::fromLocalFile(u"/b"_s)}
                                   << QString();
        QTest::newRow("web address") << QList<QUrl>{QUrl(u"https://example.com/photos"_s)} << QString();
        QTest::newRow("not a URL") << QList<QUrl>{QUrl()} << QString();
    }

    void singleLocalPath()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, path);
        QCOMPARE(FolderDropCheck::singleLocalPath(urls), path);
    }

    void onlyAFolderIsTaken_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("taken");
        QTest::newRow("folder") << u"inner"_s << true;
        QTest::newRow("file") << u"inner/file.txt"_s << false;
        QTest::newRow("missing") << u"gone"_s << false;
    }

    void onlyAFolderIsTaken()
    {
        QFETCH(QString, relative);
        QFETCH(bool, taken);
        Fixture fixture;
        fixture.write(u"inner/file.txt"_s, "x");
        const QString path = fixture.path(relative);

        FolderDropCheck check;
        QSignalSpy answered(&check, &FolderDropCheck::folderChanged);
        check.check({QUrl::fromLocalFile(path)});
        // Until the answer comes the item may still be a folder.
        QVERIFY(check.mayBeFolder());
        QVERIFY(check.folder().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(answered.count() >= 2, waitLimitMs);
        QCOMPARE(check.folder(), taken ? QDir::toNativeSeparators(path) : QString());
        QCOMPARE(check.mayBeFolder(), taken);

        // Asked again about the same item: the answer stays, no new look.
        answered.clear();
        check.check({QUrl::fromLocalFile(path)});
        QCOMPARE(check.folder(), taken ? QDir::toNativeSeparators(path) : QString());
        QVERIFY(allLooksAnswered());
        QCOMPARE(answered.count(), 0);

        check.clear();
        QVERIFY(check.folder().isEmpty());
        QVERIFY(!check.mayBeFolder());
    }

    // A drag that has left before the disk answered leaves nothing behind,
    // and a later drag's answer is not taken for an earlier one's.
    void lateAnswersAreDropped()
    {
        Fixture fixture;
        fixture.write(u"first/a.txt"_s, "x");
        fixture.write(u"second/b.txt"_s, "x");

        FolderDropCheck check;
        check.check({QUrl::fromLocalFile(fixture.path(u"first"_s))});
        check.clear();
        QVERIFY(allLooksAnswered());
        QVERIFY(check.folder().isEmpty());

        check.check({QUrl::fromLocalFile(fixture.path(u"first"_s))});
        check.check({QUrl::fromLocalFile(fixture.path(u"second"_s))});
        QTRY_COMPARE_WITH_TIMEOUT(check.folder(), QDir::toNativeSeparators(fixture.path(u"second"_s)), waitLimitMs);
        QVERIFY(allLooksAnswered());
        QCOMPARE(check.folder(), QDir::toNativeSeparators(fixture.path(u"second"_s)));
    }
};

QTEST_GUILESS_MAIN(TestFolderDropCheck)
#include "tst_folder_drop_check.moc"
