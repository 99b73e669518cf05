// Where the window opens: at its preferred size where the screen's free area
// has room, frame included, else no larger than that area, and centred in it;
// the minimum size gives way on a screen smaller still.
#include "window_placement.h"

#include <QTest>

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitsTheFreeAreaCentred_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimumSize");
        const QSize preferred(900, 820);
        const QSize minimum(520, 560);
        // Windows 10 and 11: a 31-pixel caption and invisible 8-pixel borders;
        // the taskbar takes 40 pixels at 100 %, 48 logical pixels at 150 %.
        const QMargins windowsFrame(8, 31, 8, 8);
        QTest::newRow("1366 x 768 at 100 %: shorter")
            << QRect(0, 0, 1366, 728) << windowsFrame << QRect(233, 31, 900, 689) << minimum;
        QTest::newRow("1920 x 1080 at 150 %: 1280 x 720 logical, shorter")
            << QRect(0, 0, 1280, 672) << windowsFrame << QRect(190, 31, 900, 633) << minimum;
        QTest::newRow("a large second screen: the preferred size, centred there")
            << QRect(1920, 0, 2560, 1400) << windowsFrame << QRect(1920 + 822 + 8, 270 + 31, 900, 820) << minimum;
        QTest::newRow("no frame known (X11 before it is mapped)")
            << QRect(0, 0, 1280, 720) << QMargins() << QRect(190, 0, 900, 720) << minimum;
        QTest::newRow("smaller than the minimum: the minimum gives way")
            << QRect(0, 0, 800, 500) << windowsFrame << QRect(8, 31, 784, 461) << QSize(520, 461);
    }

    void fitsTheFreeAreaCentred()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimumSize);
        const WindowPlacement placement = placeOnScreen(QSize(900, 820), QSize(520, 560), available, frame);
        QCOMPARE(placement.geometry, geometry);
        QCOMPARE(placement.minimumSize, minimumSize);
        QVERIFY(available.contains(placement.geometry.marginsAdded(frame)));
    }
};

QTEST_APPLESS_MAIN(TestWindowPlacement)

#include "tst_window_placement.moc"
