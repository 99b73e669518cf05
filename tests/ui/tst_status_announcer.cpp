#include "status_announcer.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = StatusAnnouncer::Kind;

namespace {

// Time that moves only when the test says so.
class ManualTimer final : public AnnouncerTimer
{
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void start(std::chrono::milliseconds after) override { m_due = m_now + after; }
    bool isActive() const override { return m_due.has_value(); }

    // Fires every wake-up that falls due on the way, each at its own moment.
    void advance(std::chrono::milliseconds by)
    {
        const auto end = m_now + by;
        while (m_due && *m_due <= end) {
            m_now = *m_due;
            m_due.reset();
            timedOut();
        }
        m_now = end;
    }

private:
    std::chrono::milliseconds m_now{0};
    std::optional<std::chrono::milliseconds> m_due;
};

// The holder as the announcer reads it: the message, the busy flags and the
// one notification.
class Holder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString statusMessage MEMBER statusMessage NOTIFY changed)
    Q_PROPERTY(bool isScanning MEMBER isScanning NOTIFY changed)
    Q_PROPERTY(bool isSorting MEMBER isSorting NOTIFY changed)
    Q_PROPERTY(bool isUnsorting MEMBER isUnsorting NOTIFY changed)

public:
    QString statusMessage = u"Ready"_s;
    bool isScanning = false;
    bool isSorting = false;
    bool isUnsorting = false;

    // One step of an operation: the message and which run is under way
    // ("scan", "sort", "unsort" or none), then the notification.
    void show(const QString &message, const QString &run = {})
    {
        statusMessage = message;
        isScanning = run == u"scan"_s;
        isSorting = run == u"sort"_s;
        isUnsorting = run == u"unsort"_s;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};

struct Told {
    QString text;
    Kind kind;
    bool operator==(const Told &) const = default;
};

// An announcer on the holder, with time in the test's hands.
struct Fixture {
    Holder holder;
    ManualTimer *timer = new ManualTimer;
    StatusAnnouncer announcer{std::unique_ptr<AnnouncerTimer>(timer)};
    QList<Told> told;

    Fixture()
    {
        QObject::connect(&announcer, &StatusAnnouncer::announced,
                         [this](const QString &text, Kind kind) { told.append({text, kind}); });
        announcer.setProvider(&holder);
    }
    // Longer than any wait of the announcer.
    void runOut() { timer->advance(60s); }
};

} // namespace

Q_DECLARE_METATYPE(QList<Told>)

namespace QTest {
template<>
char *toString(const QList<Told> &told)
{
    QStringList texts;
    for (const Told &one : told)
        texts.append(u"%1 (%2)"_s.arg(one.text).arg(int(one.kind)));
    return qstrdup(qPrintable(texts.join(u" | "_s)));
}
} // namespace QTest

// The status line as a screen reader is told it: each message once, busy
// notices only while they are news, results always.
class TestStatusAnnouncer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each step is "message" or "run|message", the run being under way while
    // the message stands; the steps follow one another at once.
    void tellsEachMessageOnce_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<Told>>("told");

        QTest::newRow("a scan") << QStringList{u"Folder selected"_s, u"scan|Scanning folder..."_s, u"3 files found"_s}
                                << QList<Told>{{u"Folder selected"_s, Kind::result},
                                               {u"3 files found"_s, Kind::result}};
        QTest::newRow("an unsort and its rescan")
            << QStringList{u"unsort|Reversing sort operation..."_s, u"unsort|Unsorting... 1/2 files"_s,
                           u"Successfully moved back 2 files!"_s, u"scan|Scanning folder..."_s, u"2 files found"_s}
            << QList<Told>{{u"Successfully moved back 2 files!"_s, Kind::result},
                           {u"2 files found"_s, Kind::result}};
        QTest::newRow("the same message again")
            << QStringList{u"Folder selected"_s, u"Folder selected"_s}
            << QList<Told>{{u"Folder selected"_s, Kind::result}};
        QTest::newRow("an error") << QStringList{u"sort|Sorting files..."_s, u"Error sorting files: disk full"_s}
                                  << QList<Told>{{u"Error sorting files: disk full"_s, Kind::result}};
        // The holder's flags decide, not the words: a result without an
        // ellipsis is still a result, a busy notice without one still busy.
        QTest::newRow("judged by the flags")
            << QStringList{u"sort|Moving files"_s, u"sort|Moving 1 of 2"_s, u"Moved... all 2 files"_s}
            << QList<Told>{{u"Moved... all 2 files"_s, Kind::result}};
    }

    void tellsEachMessageOnce()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<Told>, told);
        Fixture fixture;
        for (const QString &step : steps) {
            const QStringList parts = step.split(u'|');
            fixture.holder.show(parts.constLast(), parts.size() > 1 ? parts.constFirst() : QString());
        }
        fixture.runOut();
        QCOMPARE(fixture.told, told);
        QCOMPARE(fixture.announcer.message(), fixture.holder.statusMessage);
    }

    // A busy notice that stands long enough is told; the progress of a run
    // that reports many times a second is told again only after a few
    // seconds, and its result at once after it.
    void progressIsToldSparingly()
    {
        Fixture fixture;
        fixture.holder.show(u"Sorting files..."_s, u"sort"_s);
        fixture.timer->advance(1s);
        QCOMPARE(fixture.told, (QList<Told>{{u"Sorting files..."_s, Kind::busyNotice}}));
        // 100 reports a second for 8 s: one more report told, 5 s after the notice.
        for (int done = 1; done <= 800; ++done) {
            fixture.holder.show(u"Sorting... %1/800 files"_s.arg(done), u"sort"_s);
            fixture.timer->advance(10ms);
        }
        QCOMPARE(fixture.told.size(), 2);
        QCOMPARE(fixture.told[1].kind, Kind::progress);
        fixture.holder.show(u"Successfully sorted 800 files!"_s);
        fixture.timer->advance(1s);
        QCOMPARE(fixture.told.size(), 3);
        QCOMPARE(fixture.told[2], (Told{u"Successfully sorted 800 files!"_s, Kind::result}));
        fixture.runOut();
        QCOMPARE(fixture.told.size(), 3);
    }

    // Without the holder, the words decide.
    void judgesMessagesWithoutFlagsByTheirWords_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("busy") << u"Scanning folder..."_s << Kind::busyNotice;
        QTest::newRow("progress") << u"Unsorting... 3/9 files"_s << Kind::progress;
        QTest::newRow("result") << u"Sorted 2 files, 1 failed"_s << Kind::result;
    }

    void judgesMessagesWithoutFlagsByTheirWords()
    {
        QFETCH(QString, message);
        QFETCH(Kind, kind);
        QCOMPARE(StatusAnnouncer::kindOfText(message), kind);
    }

    // Where Qt has no announcements, the notification objects show the
    // messages in turn: the next one hidden, given the text, then shown; once
    // spoken it is hidden and empty again, so no old message stays behind.
    void notificationObjectsHoldOnlyTheMessageBeingSpoken()
    {
        if (StatusAnnouncer::usesAnnouncementEvents())
            QSKIP("this Qt announces through its own event");
        Fixture fixture;
        StatusAnnouncer &announcer = fixture.announcer;
        QCOMPARE(announcer.slotsShown(), QVariantList(announcer.slotCount(), false));
        QVariantList before = announcer.slotsShown();
        QStringList shown;
        QList<int> slotsUsed;
        connect(&announcer, &StatusAnnouncer::slotsChanged, this, [&] {
            const QVariantList now = announcer.slotsShown();
            for (int slot = 0; slot < now.size(); ++slot) {
                if (now[slot].toBool() && !before[slot].toBool()) {
                    shown.append(announcer.slotTexts()[slot]);
                    slotsUsed.append(slot);
                }
            }
            before = now;
        });
        const QStringList messages{u"Folder selected"_s, u"2 files found"_s, u"Successfully sorted 2 files!"_s,
                                   u"Successfully moved back 2 files!"_s};
        for (const QString &message : messages) {
            fixture.holder.show(message);
            fixture.timer->advance(500ms);
            // While it is spoken, only this message is in the tree.
            QCOMPARE(announcer.slotsShown().count(true), 1);
            QCOMPARE(announcer.slotTexts()[slotsUsed.constLast()], message);
            QCOMPARE(announcer.slotTexts().count(QString()), announcer.slotCount() - 1);
            fixture.runOut();
            QCOMPARE(announcer.slotsShown(), QVariantList(announcer.slotCount(), false));
            QCOMPARE(announcer.slotTexts(), QStringList(announcer.slotCount()));
        }
        QCOMPARE(shown, messages);
        QCOMPARE(slotsUsed, (QList<int>{0, 1, 2, 0}));
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8 and later: one announcement of the status bar per message told,
    // busy notices polite, results and errors assertive.
    void announcesThroughQtsEvent()
    {
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (!platform)
            QSKIP("this platform has no accessibility support");
        platform->setActive(true);
        static QList<std::pair<QString, QAccessible::AnnouncementPoliteness>> announcements;
        announcements.clear();
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            if (event->type() == QAccessible::Announcement) {
                const auto *announcement = static_cast<QAccessibleAnnouncementEvent *>(event);
                announcements.append({announcement->message(), announcement->politeness()});
            }
        });
        QWindow statusBar;  // any object with an accessible interface
        Fixture fixture;
        fixture.announcer.setSource(&statusBar);
        fixture.holder.show(u"Sorting files..."_s, u"sort"_s);
        fixture.timer->advance(1s);
        fixture.holder.show(u"Sorted 1 files, 1 failed"_s);
        fixture.runOut();
        QAccessible::installUpdateHandler(nullptr);
        using Politeness = QAccessible::AnnouncementPoliteness;
        QCOMPARE(announcements, (QList<std::pair<QString, Politeness>>{{u"Sorting files..."_s, Politeness::Polite},
                                                                        {u"Sorted 1 files, 1 failed"_s,
                                                                         Politeness::Assertive}}));
        QCOMPARE(fixture.announcer.slotsShown(), QVariantList(fixture.announcer.slotCount(), false));
    }
#endif
};

QTEST_MAIN(TestStatusAnnouncer)
#include "tst_status_announcer.moc"
