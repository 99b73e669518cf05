/*
 * Checks the clock's text form and the event-loop timer against real time. The table-driven tests
 * turn local dates into Timestamp values and compare them with ISO text in both directions, or
 * feed in text that must be refused. The remaining tests read the system clock and run a live
 * timer, so they allow for delays instead of expecting exact timings.
 */
#include "platform/clock.h"
#include "platform/periodic_timer.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// The local date and time given, plus `us` microseconds.
Timestamp localMoment(QDate date, QTime time, int us = 0)
{
    // QTime stops at milliseconds, so the microseconds are added after the conversion: 250 ms plus
    // 713 us gives the fraction .250713.
    return Timestamp(milliseconds(QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch()) + microseconds(us));
}

} // namespace

// Has to stand outside any namespace and before the test class, whose addColumn and QFETCH calls
// need the type registered.
Q_DECLARE_METATYPE(Timestamp)

class TestClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<Timestamp>("moment");
        QTest::addColumn<QString>("text");
        const QDate day(2025, 3, 14);
        QTest::newRow("micro") << localMoment(day, QTime(9, 30, 5, 250), 713) << u"2025-03-14T09:30:05.250713"_s;
        QTest::newRow("no micro") << localMoment(day, QTime(9, 30, 5, 250)) << u"2025-03-14T09:30:05.250"_s;
        // Zero milliseconds still take their three digits once microseconds follow, otherwise 713
        // us would read as 713 ms.
        QTest::newRow("micro only") << localMoment(day, QTime(9, 30, 5), 713) << u"2025-03-14T09:30:05.000713"_s;
        QTest::newRow("small micro") << localMoment(day, QTime(9, 30, 5, 250), 10) << u"2025-03-14T09:30:05.250010"_s;
        QTest::newRow("whole second") << localMoment(day, QTime(9, 30, 5)) << u"2025-03-14T09:30:05.000"_s;
        QTest::newRow("last micro of a day")
            << localMoment(QDate(2024, 12, 31), QTime(23, 59, 59, 999), 999) << u"2024-12-31T23:59:59.999999"_s;
        QTest::newRow("afternoon") << localMoment(day, QTime(17, 4, 0, 7)) << u"2025-03-14T17:04:00.007"_s;
    }
    // Written in local time; read back from both forms to the microsecond.
    void text()
    {
        QFETCH(Timestamp, moment);
        QFETCH(QString, text);
        QCOMPARE(toLocalIsoText(moment), text);
        // Text that could not be read fails here too, as an empty result equals no moment.
        QVERIFY(fromLocalIsoText(text) == moment);
    }

    void unreadableText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("word") << u"yesterday"_s;
        QTest::newRow("no fraction") << u"2025-03-14T09:30:05"_s;
        QTest::newRow("space for T") << u"2025-03-14 09:30:05.250"_s;
        QTest::newRow("zone") << u"2025-03-14T09:30:05.250713Z"_s;
        // A fraction has three digits or six; four lies between the two forms.
        QTest::newRow("four digits") << u"2025-03-14T09:30:05.2507"_s;
        QTest::newRow("no day 30 in February") << u"2025-02-30T09:30:05.250"_s;
        QTest::newRow("hour 24") << u"2025-03-14T24:00:00.000"_s;
        QTest::newRow("trailing space") << u"2025-03-14T09:30:05.250 "_s;
    }
    void unreadableText()
    {
        QFETCH(QString, text);
        QVERIFY(!fromLocalIsoText(text));
    }

    void systemClockRoundTrip()
    {
        const Timestamp now = SystemClock().now();
        const qint64 wallMs = QDateTime::currentMSecsSinceEpoch();
        // The clocks are read one after the other, so up to a second between them is accepted.
        QVERIFY(qAbs(duration_cast<milliseconds>(now.time_since_epoch()).count() - wallMs) < 1000);
        QVERIFY(fromLocalIsoText(toLocalIsoText(now)) == now);
    }

    // The real timer ticks once per period until it is cancelled.
    void eventLoopTimer()
    {
        int ticks = 0;
        auto timer = startEventLoopTimer(20ms, [&] { ++ticks; });
        QCOMPARE(timer->period(), 20ms);
        QVERIFY(timer->isActive());
        // No event loop has run since the start, so no tick can have been delivered yet.
        QCOMPARE(ticks, 0);
        QTRY_VERIFY(ticks >= 3);

        timer->cancel();
        QVERIFY(!timer->isActive());
        const int atCancel = ticks;
        // Five periods long, so a timer that was still running would show up as extra ticks.
        QTest::qWait(100);
        QCOMPARE(ticks, atCancel);
        timer->cancel();
        QVERIFY(!timer->isActive());
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
