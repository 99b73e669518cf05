#include "status_announcer.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int waitLimitMs = 15000;

// What the announcer tells after the window opened with "Ready" and then
// showed `messages`, one right after the other, until it has told `last`.
QStringList toldAfter(StatusAnnouncer &announcer, QSignalSpy &told, const QStringList &messages)
{
    for (const QString &message : messages)
        announcer.setMessage(message);
    QStringList texts;
    const auto collect = [&] {
        texts.clear();
        for (const QList<QVariant> &arguments : told)
            texts.append(arguments.constFirst().toString());
        return !texts.isEmpty() && texts.constLast() == messages.constLast();
    };
    QTest::qWaitFor(collect, waitLimitMs);
    // Anything more would come within the wait that follows each message.
    QTest::qWait(1200);
    collect();
    return texts;
}

} // namespace

// The status line as a screen reader is told it: each message once, busy
// notices only while they are news, results always.
class TestStatusAnnouncer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tellsEachMessageOnce_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("told");

        QTest::newRow("a scan") << QStringList{u"Folder selected"_s, u"Scanning folder..."_s, u"3 files found"_s}
                                << QStringList{u"Folder selected"_s, u"3 files found"_s};
        QTest::newRow("an unsort and its rescan")
            << QStringList{u"Reversing sort operation..."_s, u"Unsorting... 1/2 files"_s,
                           u"Successfully moved back 2 files!"_s, u"Scanning folder..."_s, u"2 files found"_s}
            << QStringList{u"Successfully moved back 2 files!"_s, u"2 files found"_s};
        QTest::newRow("the same message again")
            << QStringList{u"Folder selected"_s, u"Folder selected"_s} << QStringList{u"Folder selected"_s};
        QTest::newRow("an error") << QStringList{u"Sorting files..."_s, u"Error sorting files: disk full"_s}
                                  << QStringList{u"Error sorting files: disk full"_s};
    }

    void tellsEachMessageOnce()
    {
        QFETCH(QStringList, messages);
        QFETCH(QStringList, told);
        StatusAnnouncer announcer;
        QSignalSpy spy(&announcer, &StatusAnnouncer::announced);
        announcer.setMessage(u"Ready"_s);
        QCOMPARE(toldAfter(announcer, spy, messages), told);
        QCOMPARE(announcer.message(), messages.constLast());
    }

    // A busy notice that stands long enough is told; the progress of a run
    // that reports many times a second is not told again so soon, and its
    // result is told at once after it.
    void progressIsToldSparingly()
    {
        StatusAnnouncer announcer;
        QSignalSpy spy(&announcer, &StatusAnnouncer::announced);
        announcer.setMessage(u"Ready"_s);
        announcer.setMessage(u"Sorting files..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, waitLimitMs);
        for (int done = 1; done <= 100; ++done) {
            announcer.setMessage(u"Sorting... %1/100 files"_s.arg(done));
            QTest::qWait(10);
        }
        const QStringList told = toldAfter(announcer, spy, {u"Successfully sorted 100 files!"_s});
        QCOMPARE(told, (QStringList{u"Sorting files..."_s, u"Successfully sorted 100 files!"_s}));
    }

    // Where Qt has no announcements, the notification object shows each
    // message: hidden, given the text, then shown.
    void showsTheNotificationObject()
    {
        if (StatusAnnouncer::usesAnnouncementEvents())
            QSKIP("this Qt announces through its own event");
        StatusAnnouncer announcer;
        announcer.setMessage(u"Ready"_s);
        QVERIFY(!announcer.showing());
        QStringList shown;
        connect(&announcer, &StatusAnnouncer::showingChanged, this, [&] {
            if (announcer.showing())
                shown.append(announcer.announcement());
        });
        announcer.setMessage(u"Folder selected"_s);
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{u"Folder selected"_s}, waitLimitMs);
        announcer.setMessage(u"2 files found"_s);
        QTRY_COMPARE_WITH_TIMEOUT(shown, (QStringList{u"Folder selected"_s, u"2 files found"_s}), waitLimitMs);
        QVERIFY(announcer.showing());
    }
};

QTEST_GUILESS_MAIN(TestStatusAnnouncer)
#include "tst_status_announcer.moc"
