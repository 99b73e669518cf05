/*
 * Checks when automatic sorting is due, what one pass does, and how choices, user runs and
 * disposal interrupt it. Rig joins a provider and a scheduler to a settings file, a clock that
 * stands still, timers ticked by hand and a disk behind a gate, so time and progress are under the
 * test's control. A typical test seeds the settings, chooses a folder with two files, awaits a
 * scheduler call and then compares files, timers and stored values. Settings must be seeded before
 * the scheduler loads them, and a closed gate must be opened before the run behind it is awaited.
 */
#include "test_support.h"

#include "platform/clock.h"
#include "platform/periodic_timer.h"
#include "platform/settings_store.h"
#include "services/auto_sort_scheduler.h"

#include <QCoroTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QWaitCondition>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// The microseconds matter: a last run stored with milliseconds only cannot match this moment
// exactly, which dueTestReadsBothTextForms() relies on.
const Timestamp testNow = *fromLocalIsoText(u"2025-03-14T10:30:05.250713"_s);

// Time passes only when a test changes `moment`. Between such changes a pass records exactly the
// time the test expects, however long it really takes.
class FixedClock final : public Clock
{
public:
    Timestamp now() const override { return moment; }
    Timestamp moment = testNow;
};

// A timer the test ticks by hand. Its state outlives the timer, so a test can
// still see a timer that the scheduler has already thrown away.
struct FakeTimerState {
    milliseconds period;
    std::function<void()> onTick;
    bool active = true;
};

// A thin handle on the shared state. Destroying it cancels it, so a scheduler that merely drops
// its timer also shows up as `active` being false.
class FakeTimer final : public PeriodicTimer
{
public:
    explicit FakeTimer(std::shared_ptr<FakeTimerState> state) : m_state(std::move(state)) {}
    ~FakeTimer() override { cancel(); }
    milliseconds period() const override { return m_state->period; }
    bool isActive() const override { return m_state->active; }
    void cancel() override
    {
        m_state->active = false;
        // Dropping the callback also releases what it captured; a test may call onTick only on a
        // timer that is still active.
        m_state->onTick = nullptr;
    }

private:
    std::shared_ptr<FakeTimerState> m_state;
};

class FakeTimers
{
public:
    PeriodicTimerFactory factory()
    {
        // The factory keeps the address of this object, so FakeTimers must outlive whatever starts
        // timers through it. Each start is recorded before the timer is handed out, and the list
        // shares ownership of its state.
        return [this](milliseconds period, std::function<void()> onTick) {
            auto state = std::make_shared<FakeTimerState>(FakeTimerState{period, std::move(onTick)});
            started.append(state);
            return std::make_unique<FakeTimer>(state);
        };
    }
    // Filters by `active` instead of removing entries, so `started` still tells whether a timer
    // was ever started, even one cancelled straight afterwards.
    QList<std::shared_ptr<FakeTimerState>> live() const
    {
        QList<std::shared_ptr<FakeTimerState>> result;
        for (const auto &state : started) {
            if (state->active)
                result.append(state);
        }
        return result;
    }

    QList<std::shared_ptr<FakeTimerState>> started;
};

// The scripted disk behind a gate: while the gate is closed, every listing
// and every rename waits, so a run of the user's stays under way as long as
// the test needs it to.
class GatedFileSystem final : public ForwardingFileSystem
{
public:
    explicit GatedFileSystem(std::shared_ptr<ScriptedFileSystem> disk) : ForwardingFileSystem(std::move(disk)) {}

    void close()
    {
        QMutexLocker lock(&m_mutex);
        m_closed = true;
    }
    void open()
    {
        QMutexLocker lock(&m_mutex);
        m_closed = false;
        // Wakes every waiting call, since a closed gate may hold more than one. The flag is
        // cleared under the same mutex, so a call cannot check it and then miss the wake-up.
        m_opened.wakeAll();
    }

    ListedFiles listFiles(const QString &path) override
    {
        pass();
        return ForwardingFileSystem::listFiles(path);
    }
    void renameFile(FileInFolder from, FileInFolder to) override
    {
        pass();
        ForwardingFileSystem::renameFile(from, to);
    }

private:
    // Blocks the calling thread, so the disk has to be called on another thread than the one that
    // later calls open(). The loop checks the flag again after each wake-up, because a wait may
    // end without the gate being open; the mutex is released while waiting.
    void pass()
    {
        QMutexLocker lock(&m_mutex);
        while (m_closed)
            m_opened.wait(&m_mutex);
    }

    QMutex m_mutex;
    QWaitCondition m_opened;
    bool m_closed = false;
};

// Holds a pass after its scan for as long as `held` is set.
struct PassHold {
    bool held = true;
    int waiting = 0;
};

// The coroutine owns a share of the hold, so the hold stays alive even if the test ends first.
// `waiting` tells the test that a pass has really reached this point. Sleeping in steps of 5 ms
// suspends only the coroutine; the event loop goes on, and the test can clear `held` meanwhile.
QCoro::Task<> holdPass(std::shared_ptr<PassHold> hold)
{
    ++hold->waiting;
    while (hold->held)
        co_await QCoro::sleepFor(5ms);
    --hold->waiting;
}

// One holder and one scheduler over a settings file in a temporary folder,
// with a fixed clock and hand-ticked timers.
struct Rig {
    // The provider gets the disk but no AutoSortServices, so the scheduler under test is the one
    // that makeScheduler() builds.
    Rig() : provider(gate) {}

    // Writes settings straight into the file, as an earlier run would have.
    void seed(const QVariantMap &values) const
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        // Writes the values out now, so that a store opened afterwards finds them in the file.
        settings.sync();
    }
    // A negative `ago` gives a last run in the future: -3h stores 13:30:05.250713 while the clock
    // shows 10:30:05.250713.
    void seedLastRun(microseconds ago) const { seed({{AutoSortScheduler::lastRunKey, toLocalIsoText(testNow - ago)}}); }

    AutoSortScheduler &makeScheduler()
    {
        // `settingsFile` is read at this moment, so a test that wants another file has to set it
        // first. A second call would replace the first scheduler and end the references handed out
        // to it.
        scheduler = std::make_unique<AutoSortScheduler>(
            &provider, AutoSortServices{std::make_shared<QSettingsStore>(settingsFile), clock, timers.factory()});
        return *scheduler;
    }

    // What a fresh look at the file finds.
    std::optional<QString> storedText(const QString &key) const
    {
        // A store of its own, so the answer does not come from what the scheduler holds in its
        // store.
        QSettingsStore store(settingsFile);
        QCoro::waitFor(store.load());
        return store.getString(key);
    }
    std::optional<bool> storedFlag(const QString &key) const
    {
        QSettingsStore store(settingsFile);
        QCoro::waitFor(store.load());
        return store.getBool(key);
    }

    // A folder with two files to sort, chosen and scanned.
    void chooseFolderWithFiles()
    {
        folder.write(u"photo.jpg"_s, "jpg");
        folder.write(u"notes.txt"_s, "txt");
        if (!selectAndScan(provider, folder.path()))
            qFatal("scan did not end");
    }
    // Checks both ends of the move: a file that was copied but not taken away does not count as
    // sorted.
    bool filesSorted() const { return folder.exists(u"Images/photo.jpg"_s) && !folder.exists(u"photo.jpg"_s); }

    // The order of these members matters. Each initializer uses members declared above it: the
    // folder gives the file name, the disk goes into the gate and the gate into the provider. They
    // are destroyed from the bottom up, so the scheduler goes before the provider it points to and
    // before the timers.
    QTemporaryDir settingsDir;
    QString settingsFile = settingsDir.filePath(u"settings.ini"_s);
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
    FakeTimers timers;
    std::shared_ptr<ScriptedFileSystem> disk = std::make_shared<ScriptedFileSystem>();
    // The gate wraps the same disk that tests set faults on: a path added to `disk->unmeasurable`
    // fails for the provider too.
    std::shared_ptr<GatedFileSystem> gate = std::make_shared<GatedFileSystem>(disk);
    Fixture folder;
    SortingProvider provider;
    std::unique_ptr<AutoSortScheduler> scheduler;
};

// Every change of the dry-run flag a listener saw, with whether a sort ran.
struct DryRunWatch {
    // The provider sends one signal for all kinds of change, so the flag is compared with the last
    // value seen and only a flip is kept. The starting value is read here; a toggle made before
    // the watch exists is not recorded.
    explicit DryRunWatch(SortingProvider &provider) : last(provider.isDryRun())
    {
        QObject::connect(&provider, &SortingProvider::changed, &provider, [this, &provider] {
            if (provider.isDryRun() != last)
                seen.append({provider.isDryRun(), provider.isSorting()});
            last = provider.isDryRun();
        });
    }
    bool last;
    QList<QPair<bool, bool>> seen;  // (isDryRun, isSorting) at each change
};

} // namespace

// QTest::addColumn() and QFETCH carry values by meta type, so both types have to be declared
// before the data tables use them.
Q_DECLARE_METATYPE(AutoSortFrequency)
Q_DECLARE_METATYPE(microseconds)

namespace QTest {
// QCOMPARE uses this to print the two values when they differ. It frees the text with delete[],
// hence the copy by qstrdup().
template <>
char *toString(const AutoSortFrequency &frequency)
{
    return qstrdup(frequency.toString().toUtf8().constData());
}
template <>
char *toString(const std::optional<QString> &text)
{
    // With a value this goes on to QtTest's own printing of a QString. "(none)" keeps a missing
    // setting apart from one stored as empty text.
    return text ? toString(*text) : qstrdup("(none)");
}
template <>
char *toString(const std::optional<bool> &flag)
{
    return flag ? qstrdup(*flag ? "true" : "false") : qstrdup("(none)");
}
} // namespace QTest

// QtTest runs the private slots one by one. A slot whose name ends in _data fills a table, and the
// slot without that ending runs once for each row. No Rig is shared between tests or rows, so
// settings, files and timers do not carry over.
class TestAutoSortScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frequencyTable()
    {
        QStringList names, labels;
        // Goes through the values in their declared order, so the lists below fix the order as
        // well as the texts. Each name must also lead back to its own value, since the name is
        // what the settings file holds.
        for (const AutoSortFrequency frequency : AutoSortFrequency::values()) {
            names.append(frequency.name());
            labels.append(frequency.label());
            QCOMPARE(AutoSortFrequency::fromString(frequency.name()), frequency);
        }
        QCOMPARE(names, (QStringList{u"disabled"_s, u"hourly"_s, u"daily"_s, u"weekly"_s, u"onLogin"_s}));
        QCOMPARE(labels,
                 (QStringList{u"Disabled"_s, u"Every Hour"_s, u"Daily"_s, u"Once a Week"_s, u"On Every Login"_s}));
        // Positions count from 0: disabled 0, hourly 1, daily 2, weekly 3.
        QCOMPARE(AutoSortFrequency(AutoSortFrequency::weekly).position(), 3);
        QCOMPARE(AutoSortFrequency(AutoSortFrequency::onLogin).toString(), u"AutoSortFrequency.onLogin"_s);
    }

    // Only the exact stored name is recognised. Another case, a space, the label or the text of
    // toString() gives disabled, so a damaged setting leads to no schedule and not to a guessed
    // one.
    void fromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AutoSortFrequency>("expected");
        QTest::newRow("hourly") << u"hourly"_s << AutoSortFrequency(AutoSortFrequency::hourly);
        QTest::newRow("onLogin") << u"onLogin"_s << AutoSortFrequency(AutoSortFrequency::onLogin);
        QTest::newRow("capital H") << u"Hourly"_s << AutoSortFrequency(AutoSortFrequency::disabled);
        QTest::newRow("small l") << u"onlogin"_s << AutoSortFrequency(AutoSortFrequency::disabled);
        QTest::newRow("space") << u" daily"_s << AutoSortFrequency(AutoSortFrequency::disabled);
        QTest::newRow("label") << u"Daily"_s << AutoSortFrequency(AutoSortFrequency::disabled);
        QTest::newRow("text form") << u"AutoSortFrequency.weekly"_s << AutoSortFrequency(AutoSortFrequency::disabled);
        QTest::newRow("empty") << QString() << AutoSortFrequency(AutoSortFrequency::disabled);
    }
    void fromString()
    {
        QFETCH(QString, text);
        QFETCH(AutoSortFrequency, expected);
        QCOMPARE(AutoSortFrequency::fromString(text), expected);
    }

    // The rows sit on both sides of each limit. The interval itself already counts as due: 60 min
    // is due for hourly, 1 us less is not. A last run in the future is not due, and neither
    // onLogin nor disabled becomes due by the passing of time.
    void dueTest_data()
    {
        QTest::addColumn<AutoSortFrequency>("frequency");
        QTest::addColumn<bool>("ranBefore");
        QTest::addColumn<microseconds>("ago");
        QTest::addColumn<bool>("due");
        const auto row = [](const char *name, AutoSortFrequency::Value frequency, microseconds ago, bool due) {
            QTest::newRow(name) << AutoSortFrequency(frequency) << true << ago << due;
        };
        QTest::newRow("hourly, never ran") << AutoSortFrequency(AutoSortFrequency::hourly) << false << 0us << true;
        QTest::newRow("weekly, never ran") << AutoSortFrequency(AutoSortFrequency::weekly) << false << 0us << true;
        row("hourly 59 min", AutoSortFrequency::hourly, 59min, false);
        row("hourly 1 us short of 60 min", AutoSortFrequency::hourly, 60min - 1us, false);
        row("hourly 60 min", AutoSortFrequency::hourly, 60min, true);
        row("daily 23 h 59 min", AutoSortFrequency::daily, 23h + 59min, false);
        row("daily 24 h", AutoSortFrequency::daily, 24h, true);
        row("weekly 6 d 23 h", AutoSortFrequency::weekly, days(6) + 23h, false);
        row("weekly 7 d", AutoSortFrequency::weekly, days(7), true);
        row("hourly in the future", AutoSortFrequency::hourly, -3h, false);
        row("daily in the future", AutoSortFrequency::daily, -days(2), false);
        row("weekly in the future", AutoSortFrequency::weekly, -days(30), false);
        row("onLogin long ago", AutoSortFrequency::onLogin, days(30), false);
        row("disabled long ago", AutoSortFrequency::disabled, days(30), false);
    }
    void dueTest()
    {
        QFETCH(AutoSortFrequency, frequency);
        QFETCH(bool, ranBefore);
        QFETCH(microseconds, ago);
        QFETCH(bool, due);
        Rig rig;
        if (ranBefore)
            rig.seedLastRun(ago);
        AutoSortScheduler &scheduler = rig.makeScheduler();
        // The field is set directly and initialize() is not called: setFrequency() would itself
        // make a due pass and store a new time. What is measured is the stored time against the
        // clock and nothing else.
        scheduler.m_currentFrequency = frequency;
        QCOMPARE(QCoro::waitFor(scheduler._shouldRunNow()), due);
    }

    // The last-run text is read back in both forms it is written in.
    void dueTestReadsBothTextForms()
    {
        Rig rig;
        // This text has three decimals, while toLocalIsoText() keeps the microseconds of testNow.
        // From 09:30:05.251000 to 10:30:05.250713 is 287 us short of an hour.
        rig.seed({{AutoSortScheduler::lastRunKey, u"2025-03-14T09:30:05.251"_s}});
        AutoSortScheduler &scheduler = rig.makeScheduler();
        scheduler.m_currentFrequency = AutoSortFrequency::hourly;
        QVERIFY(!QCoro::waitFor(scheduler._shouldRunNow()));  // 59 min 59.999713 s
        // Adding 1000 us to 59 min 59.999713 s gives 60 min 0.000713 s, just past the limit. Had
        // the fraction been dropped in reading, the first check would have found an hour already
        // gone.
        rig.clock->moment += 1000us;
        QVERIFY(QCoro::waitFor(scheduler._shouldRunNow()));
    }

    // The largest unit that fits is used and the rest is cut off, not rounded: 47 h is "1 days
    // ago" and 59 min 59 s is "59 minutes ago". Days are the largest unit, so 400 d stays in days.
    // A time in the future is less than 60 s ago and reads "Just now". The unit stays plural even
    // for 1.
    void lastRunTime_data()
    {
        QTest::addColumn<bool>("ranBefore");
        QTest::addColumn<microseconds>("ago");
        QTest::addColumn<QString>("expected");
        QTest::newRow("never") << false << 0us << u"Never"_s;
        QTest::newRow("0 s") << true << 0us << u"Just now"_s;
        QTest::newRow("1 us short of 60 s") << true << 60s - 1us << u"Just now"_s;
        QTest::newRow("in the future") << true << microseconds(-5h) << u"Just now"_s;
        QTest::newRow("60 s") << true << microseconds(60s) << u"1 minutes ago"_s;
        QTest::newRow("59 min 59 s") << true << microseconds(59min + 59s) << u"59 minutes ago"_s;
        QTest::newRow("60 min") << true << microseconds(60min) << u"1 hours ago"_s;
        QTest::newRow("23 h 59 min") << true << microseconds(23h + 59min) << u"23 hours ago"_s;
        QTest::newRow("24 h") << true << microseconds(24h) << u"1 days ago"_s;
        QTest::newRow("47 h") << true << microseconds(47h) << u"1 days ago"_s;
        QTest::newRow("48 h") << true << microseconds(48h) << u"2 days ago"_s;
        QTest::newRow("400 d") << true << microseconds(days(400)) << u"400 days ago"_s;
    }
    void lastRunTime()
    {
        QFETCH(bool, ranBefore);
        QFETCH(microseconds, ago);
        QFETCH(QString, expected);
        Rig rig;
        if (ranBefore)
            rig.seedLastRun(ago);
        QCOMPARE(QCoro::waitFor(rig.makeScheduler().getLastRunTime()), expected);
    }

    // The holder's scheduler starts off and takes the stored settings only
    // once they are loaded; construction does not wait for that.
    void holderCreatesAndStartsItsScheduler()
    {
        Rig rig;
        rig.seed({{AutoSortScheduler::enabledKey, true}, {AutoSortScheduler::frequencyKey, u"daily"_s}});
        // One hour is not enough for a daily schedule, so loading starts a timer without making a
        // pass.
        rig.seedLastRun(1h);
        SortingProvider provider(rig.gate,
                                 AutoSortServices{std::make_shared<QSettingsStore>(rig.settingsFile), rig.clock,
                                                  rig.timers.factory()});
        AutoSortScheduler *scheduler = provider.scheduler();
        QVERIFY(scheduler);
        QCOMPARE(provider.property("scheduler").value<QObject *>(), static_cast<QObject *>(scheduler));
        QCOMPARE(scheduler->sortingProvider(), &provider);
        // These checks run before control returns to the event loop, so they see the scheduler as
        // it is straight after construction, although the file says enabled and daily.
        QCOMPARE(scheduler->currentFrequency(), AutoSortFrequency(AutoSortFrequency::disabled));
        QVERIFY(!scheduler->isEnabled());
        QVERIFY(!scheduler->isInitialized());

        // The spy can be set up this late because loading has not ended yet, as the check above
        // has just shown.
        QSignalSpy initialized(scheduler, &AutoSortScheduler::initializedChanged);
        QVERIFY(initialized.wait());
        QVERIFY(scheduler->isInitialized());
        QCOMPARE(scheduler->currentFrequency(), AutoSortFrequency(AutoSortFrequency::daily));
        QVERIFY(scheduler->isEnabled());
        QCOMPARE(rig.timers.live().size(), 1);

        // Disposing the provider has to stop its scheduler as well; the timer is seen to be
        // cancelled although both objects still exist.
        provider.dispose();
        QVERIFY(rig.timers.live().isEmpty());
    }

    // A stored flag that is no flag: the holder's start of the scheduler
    // catches the failure and logs the key and the value it could not read;
    // auto-sort stays off, as with nothing stored.
    void unreadableSettingAtStartIsLogged()
    {
        Rig rig;
        rig.seed({{AutoSortScheduler::enabledKey, u"maybe"_s}, {AutoSortScheduler::frequencyKey, u"daily"_s}});
        // Besides hiding the warning, this makes the test fail if the warning does not come. It is
        // set before the provider is built, because construction begins the start-up that logs it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"Auto-sort stays off: .*auto_sort_enabled.*\"maybe\""_s));
        SortingProvider provider(rig.gate,
                                 AutoSortServices{std::make_shared<QSettingsStore>(rig.settingsFile), rig.clock,
                                                  rig.timers.factory()});
        AutoSortScheduler *scheduler = provider.scheduler();
        QSignalSpy initialized(scheduler, &AutoSortScheduler::initializedChanged);
        // The signal comes even though loading failed, so a listener waiting for the end of
        // start-up does not wait for ever.
        QVERIFY(initialized.wait());
        QVERIFY(!scheduler->isEnabled());
        QVERIFY(rig.timers.live().isEmpty());
        // The value that could not be read is left in the file and is not overwritten with a
        // default.
        QCOMPARE(rig.storedText(AutoSortScheduler::enabledKey), u"maybe"_s);
    }

    // The flag and the frequency are taken over separately: with "Hourly", which is not a known
    // name, the flag stays on but the frequency is disabled, so there is neither timer nor pass.
    // On login there is a pass however recent the last one, and no timer. The periods are in
    // hours: 24 for daily, 7 * 24 = 168 for weekly.
    void initialize_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<AutoSortFrequency>("frequency");
        QTest::addColumn<int>("periodHours");  // 0: no live timer
        QTest::addColumn<bool>("pass");
        const QString enabled = AutoSortScheduler::enabledKey;
        const QString frequency = AutoSortScheduler::frequencyKey;
        const QString lastRun = AutoSortScheduler::lastRunKey;
        const QString twoDaysAgo = toLocalIsoText(testNow - 48h);
        const QString anHourAgo = toLocalIsoText(testNow - 1h);
        using F = AutoSortFrequency;

        QTest::newRow("empty store") << QVariantMap() << false << F(F::disabled) << 0 << false;
        QTest::newRow("enabled, disabled")
            << QVariantMap{{enabled, true}, {frequency, u"disabled"_s}} << true << F(F::disabled) << 0 << false;
        QTest::newRow("enabled, Hourly")
            << QVariantMap{{enabled, true}, {frequency, u"Hourly"_s}} << true << F(F::disabled) << 0 << false;
        QTest::newRow("enabled, no frequency") << QVariantMap{{enabled, true}} << true << F(F::disabled) << 0 << false;
        QTest::newRow("not enabled, daily")
            << QVariantMap{{enabled, false}, {frequency, u"daily"_s}, {lastRun, twoDaysAgo}} << false << F(F::daily)
            << 0 << false;
        QTest::newRow("enabled, daily, due")
            << QVariantMap{{enabled, true}, {frequency, u"daily"_s}, {lastRun, twoDaysAgo}} << true << F(F::daily)
            << 24 << true;
        QTest::newRow("enabled, daily, not due")
            << QVariantMap{{enabled, true}, {frequency, u"daily"_s}, {lastRun, anHourAgo}} << true << F(F::daily)
            << 24 << false;
        QTest::newRow("enabled, weekly, never ran")
            << QVariantMap{{enabled, true}, {frequency, u"weekly"_s}} << true << F(F::weekly) << 168 << true;
        QTest::newRow("enabled, onLogin")
            << QVariantMap{{enabled, true}, {frequency, u"onLogin"_s}, {lastRun, anHourAgo}} << true << F(F::onLogin)
            << 0 << true;
    }
    void initialize()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, enabled);
        QFETCH(AutoSortFrequency, frequency);
        QFETCH(int, periodHours);
        QFETCH(bool, pass);
        Rig rig;
        rig.seed(stored);
        // The folder is chosen before the start, since a pass without a folder ends at once and
        // the rows that expect one would see no sorted files.
        rig.chooseFolderWithFiles();
        AutoSortScheduler &scheduler = rig.makeScheduler();

        QCoro::waitFor(scheduler.initialize());

        QVERIFY(scheduler.isInitialized());
        QCOMPARE(scheduler.isEnabled(), enabled);
        QCOMPARE(scheduler.currentFrequency(), frequency);
        const auto live = rig.timers.live();
        QCOMPARE(live.size(), periodHours ? 1 : 0);
        if (periodHours)
            QCOMPARE(live.first()->period, milliseconds(hours(periodHours)));
        // No waiting is needed: initialize() ends only after the pass it makes.
        QCOMPARE(rig.filesSorted(), pass);
        // A pass records its end; otherwise the stored time stays as it was.
        const std::optional<QString> lastRun = rig.storedText(AutoSortScheduler::lastRunKey);
        // The clock stands still, so the recorded end of the pass is exactly testNow.
        if (pass)
            QCOMPARE(lastRun, toLocalIsoText(testNow));
        else
            QCOMPARE(lastRun, stored.contains(AutoSortScheduler::lastRunKey)
                                  ? std::optional(stored.value(AutoSortScheduler::lastRunKey).toString())
                                  : std::nullopt);
        // Nothing is written back at start-up.
        QCOMPARE(rig.storedFlag(AutoSortScheduler::enabledKey),
                 stored.contains(AutoSortScheduler::enabledKey) ? std::optional(enabled) : std::nullopt);
    }

    // Every call starts the schedule afresh from a live weekly timer.
    void setFrequency_data()
    {
        // `storedEnabled` differs from `enabled` in one row: choosing disabled with the flag on
        // stores the flag as off. This is unlike start-up, where a stored pair of enabled and
        // disabled is taken as it is.
        QTest::addColumn<AutoSortFrequency>("frequency");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("ranBefore");
        QTest::addColumn<microseconds>("ago");
        QTest::addColumn<bool>("storedEnabled");
        QTest::addColumn<int>("periodHours");  // 0: no live timer
        QTest::addColumn<bool>("pass");
        using F = AutoSortFrequency;
        QTest::newRow("hourly, never ran") << F(F::hourly) << true << false << 0us << true << 1 << true;
        QTest::newRow("hourly, 59 min") << F(F::hourly) << true << true << microseconds(59min) << true << 1 << false;
        QTest::newRow("hourly, 60 min") << F(F::hourly) << true << true << microseconds(60min) << true << 1 << true;
        QTest::newRow("daily, 23 h 59 min")
            << F(F::daily) << true << true << microseconds(23h + 59min) << true << 24 << false;
        QTest::newRow("weekly, 6 d 23 h")
            << F(F::weekly) << true << true << microseconds(days(6) + 23h) << true << 168 << false;
        QTest::newRow("weekly, 7 d") << F(F::weekly) << true << true << microseconds(days(7)) << true << 168 << true;
        QTest::newRow("daily, not enabled") << F(F::daily) << false << false << 0us << false << 0 << false;
        QTest::newRow("disabled, enabled") << F(F::disabled) << true << false << 0us << false << 0 << false;
        QTest::newRow("onLogin") << F(F::onLogin) << true << false << 0us << true << 0 << false;
    }
    void setFrequency()
    {
        QFETCH(AutoSortFrequency, frequency);
        QFETCH(bool, enabled);
        QFETCH(bool, ranBefore);
        QFETCH(microseconds, ago);
        QFETCH(bool, storedEnabled);
        QFETCH(int, periodHours);
        QFETCH(bool, pass);
        Rig rig;
        if (ranBefore)
            rig.seedLastRun(ago);
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.initialize());
        // A weekly schedule with no folder yet: its due pass ends at once.
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::weekly, true));
        QCOMPARE(rig.timers.live().size(), 1);
        // Holding the state keeps it readable after the scheduler has replaced the timer; `live()`
        // would no longer list it.
        const auto weeklyTimer = rig.timers.live().first();
        // The folder comes only now. With files at hand the weekly call would have sorted them and
        // stored testNow, so "hourly, never ran" would begin with a last run 0 s ago and make no
        // pass.
        rig.chooseFolderWithFiles();

        QCoro::waitFor(scheduler.setFrequency(frequency, enabled));

        QCOMPARE(scheduler.currentFrequency(), frequency);
        QCOMPARE(scheduler.isEnabled(), storedEnabled);
        QCOMPARE(rig.storedText(AutoSortScheduler::frequencyKey), frequency.name());
        QCOMPARE(rig.storedFlag(AutoSortScheduler::enabledKey), storedEnabled);
        QVERIFY(!weeklyTimer->active);
        const auto live = rig.timers.live();
        QCOMPARE(live.size(), periodHours ? 1 : 0);
        if (periodHours)
            QCOMPARE(live.first()->period, milliseconds(hours(periodHours)));
        QCOMPARE(rig.filesSorted(), pass);
        if (pass)
            QCOMPARE(rig.storedText(AutoSortScheduler::lastRunKey), toLocalIsoText(testNow));
    }

    // Each tick of the schedule makes a pass; the schedule counts from the
    // timer's start, not from the stored time.
    void tickMakesPass()
    {
        Rig rig;
        // Ten minutes ago is not due for hourly, so setFrequency() only starts the timer and the
        // files are still there for the tick.
        rig.seedLastRun(10min);
        AutoSortScheduler &scheduler = rig.makeScheduler();
        rig.chooseFolderWithFiles();
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::hourly, true));
        QVERIFY(!rig.filesSorted());

        rig.clock->moment += 1h;
        // The tick only starts the pass, which goes on in the event loop, hence the retrying
        // checks. The time is stored after the sort, so moved files do not yet mean that it is
        // written; it gets a wait of its own.
        rig.timers.live().first()->onTick();
        QTRY_VERIFY(rig.filesSorted());
        QTRY_COMPARE(rig.storedText(AutoSortScheduler::lastRunKey), toLocalIsoText(testNow + 1h));
    }

    // Two choices in quick succession: the later one decides the schedule,
    // whether it comes while the first is storing or while its pass runs.
    void overlappingChoicesLeaveOneTimer_data()
    {
        // In the rows "while storing" the second call follows with no turn of the event loop in
        // between; in the others it comes once the first choice's pass has begun its scan.
        // `periodHours` belongs to the second choice, and 0 means that the first one's hourly
        // timer must not appear either.
        QTest::addColumn<bool>("duringPass");
        QTest::addColumn<AutoSortFrequency>("second");
        QTest::addColumn<int>("periodHours");
        using F = AutoSortFrequency;
        QTest::newRow("while storing, daily") << false << F(F::daily) << 24;
        QTest::newRow("while storing, disabled") << false << F(F::disabled) << 0;
        QTest::newRow("during the pass, weekly") << true << F(F::weekly) << 168;
        QTest::newRow("during the pass, onLogin") << true << F(F::onLogin) << 0;
    }
    void overlappingChoicesLeaveOneTimer()
    {
        QFETCH(bool, duringPass);
        QFETCH(AutoSortFrequency, second);
        QFETCH(int, periodHours);
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.initialize());
        rig.chooseFolderWithFiles();

        // Never ran: the first choice makes a pass before it starts its timer.
        QCoro::Task<> first = scheduler.setFrequency(AutoSortFrequency::hourly, true);
        // The scan may begin and end between two looks at it, so its final message counts as well
        // as the running state.
        if (duringPass)
            QTRY_VERIFY(rig.provider.isScanning() || rig.provider.statusMessage() == u"2 files found"_s);
        QCoro::Task<> later = scheduler.setFrequency(second, true);
        QCoro::waitFor(first);
        QCoro::waitFor(later);
        // Both calls have ended; the short wait gives a timer started late by the first choice the
        // chance to show up.
        QTest::qWait(50);

        const auto live = rig.timers.live();
        QCOMPARE(live.size(), periodHours ? 1 : 0);
        if (periodHours)
            QCOMPARE(live.first()->period, milliseconds(hours(periodHours)));
        QCOMPARE(scheduler.currentFrequency(), second);
        QCOMPARE(rig.storedText(AutoSortScheduler::frequencyKey), second.name());
    }

    // A pass with dry run on switches it off for its sort and on again, and
    // a listener sees both; with dry run off the pass leaves it alone.
    void passSortsForReal_data()
    {
        QTest::addColumn<bool>("dryRun");
        QTest::newRow("dry run on") << true;
        QTest::newRow("dry run off") << false;
    }
    void passSortsForReal()
    {
        QFETCH(bool, dryRun);
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        // Choosing onLogin turns auto-sort on without a pass or a timer, so the pass started below
        // is the only one.
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::onLogin, true));
        rig.provider.toggleDryRun(dryRun);
        rig.chooseFolderWithFiles();
        // Created after toggleDryRun() and the first scan, so it records only what the pass
        // changes.
        DryRunWatch watch(rig.provider);

        QCoro::waitFor(scheduler._runAutoSort());

        QVERIFY(rig.filesSorted());
        QVERIFY(rig.folder.exists(u"Documents/notes.txt"_s));
        QVERIFY(rig.provider.canUnsort());  // undoable like a sort of the user's
        QCOMPARE(rig.provider.statusMessage(), u"Successfully sorted 2 files!"_s);
        QCOMPARE(rig.provider.isDryRun(), dryRun);
        // The pairs are (isDryRun, isSorting). The flag goes off before the sort begins and comes
        // back on after it has ended, so no sort is running at either change.
        if (dryRun)
            QCOMPARE(watch.seen, (QList<QPair<bool, bool>>{{false, false}, {true, false}}));
        else
            QVERIFY(watch.seen.isEmpty());
        QCOMPARE(rig.storedText(AutoSortScheduler::lastRunKey), toLocalIsoText(testNow));
    }

    // The sort of a pass runs with dry run off: every notification of the
    // sort shows it off.
    void dryRunIsOffWhileThePassSorts()
    {
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::onLogin, true));
        rig.chooseFolderWithFiles();
        bool sortedWithDryRun = false;
        int sortNotifications = 0;
        // Dry run is on here without being set, which the last check confirms, so a pass that did
        // not switch it off would be caught by this listener.
        connect(&rig.provider, &SortingProvider::changed, this, [&] {
            if (rig.provider.isSorting()) {
                ++sortNotifications;
                sortedWithDryRun |= rig.provider.isDryRun();
            }
        });
        QCoro::waitFor(scheduler._runAutoSort());
        // Without a notification during the sort the next check would hold for nothing.
        QVERIFY(sortNotifications > 0);
        QVERIFY(!sortedWithDryRun);
        QVERIFY(rig.provider.isDryRun());
    }

    void passOverFolderWithNothingToSort_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("empty folder") << QStringList();
        // A leading dot does not make an extension, so ".gitignore" counts as a name without one.
        QTest::newRow("no extensions") << QStringList{u"README"_s, u"Makefile"_s, u".gitignore"_s};
    }
    void passOverFolderWithNothingToSort()
    {
        QFETCH(QStringList, files);
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::onLogin, true));
        for (const QString &name : files)
            rig.folder.write(name, "no extension");
        QVERIFY(selectAndScan(rig.provider, rig.folder.path()));
        const auto before = rig.folder.tree();
        DryRunWatch watch(rig.provider);

        QCoro::waitFor(scheduler._runAutoSort());

        QCOMPARE(rig.folder.tree(), before);
        QVERIFY(rig.folder.folders().isEmpty());
        // With nothing planned the pass leaves the dry-run flag alone instead of switching it off
        // and on. It still counts as a finished pass, so its time is stored and the schedule moves
        // on.
        QVERIFY(watch.seen.isEmpty());
        QCOMPARE(rig.provider.statusMessage(), u"0 files found"_s);
        QCOMPARE(rig.storedText(AutoSortScheduler::lastRunKey), toLocalIsoText(testNow));
    }

    // A failure inside the pass goes to the log only, and no time is stored.
    void failedPassIsLoggedOnly()
    {
        Rig rig;
        QTemporaryDir notAFolder;
        const QString blocker = notAFolder.filePath(u"file"_s);
        // Creates an empty file; the temporary QFile closes it at the end of the statement. A path
        // below a plain file can never be created.
        QFile(blocker).open(QIODevice::WriteOnly);
        // The settings "file" lies under a plain file: it can be read (as
        // empty) but never written.
        rig.settingsFile = blocker + u"/settings.ini"_s;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        // Set directly because setFrequency() stores its choice, which fails with this settings
        // file before a pass could be reached.
        scheduler.m_isEnabled = true;
        scheduler.m_currentFrequency = AutoSortFrequency::hourly;
        rig.chooseFolderWithFiles();
        DryRunWatch watch(rig.provider);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^Auto-sort error: Could not save the setting auto_sort_last_run in "_s));
        QCoro::waitFor(scheduler._runAutoSort());

        // Storing the time is the last step of a pass, so its failure comes after the files were
        // moved and the dry-run flag was put back. The status line keeps the result of the sort.
        QVERIFY(rig.filesSorted());
        QCOMPARE(watch.seen, (QList<QPair<bool, bool>>{{false, false}, {true, false}}));
        QCOMPARE(rig.storedText(AutoSortScheduler::lastRunKey), std::nullopt);
        QCOMPARE(rig.provider.statusMessage(), u"Successfully sorted 2 files!"_s);
    }

    // A scan that fails shows its error in the status line and ends normally,
    // so the pass goes on: nothing planned, nothing sorted, time stored.
    void failedScanEndsInTheStatusLine()
    {
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::onLogin, true));
        rig.chooseFolderWithFiles();
        // Marked only after the first scan, which has to succeed. The scripted listing carries no
        // sizes, so the scan made by the pass measures each file through fileLength() and meets
        // the error. The paths must be whole and in native form, as they are compared as text.
        rig.disk->unmeasurable.insert(rig.folder.path(u"notes.txt"_s));
        rig.disk->unmeasurable.insert(rig.folder.path(u"photo.jpg"_s));
        const auto before = rig.folder.tree();

        QCoro::waitFor(scheduler._runAutoSort());

        QVERIFY(rig.provider.statusMessage().startsWith(u"Error scanning folder: Cannot read the size of"_s));
        QCOMPARE(rig.folder.tree(), before);
        QCOMPARE(rig.storedText(AutoSortScheduler::lastRunKey), toLocalIsoText(testNow));
    }

    // A pass that may not start ends at once: no scan, no sort, no time.
    void passGuards_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("not enabled") << u"not enabled"_s;
        QTest::newRow("no folder") << u"no folder"_s;
        QTest::newRow("scanning") << u"scanning"_s;
        QTest::newRow("sorting") << u"sorting"_s;
        QTest::newRow("unsorting") << u"unsorting"_s;
    }
    void passGuards()
    {
        QFETCH(QString, situation);
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        // Only the row "not enabled" passes false here; the other rows get past that guard and
        // reach the one they are about.
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::onLogin, situation != u"not enabled"));
        if (situation != u"no folder")
            rig.chooseFolderWithFiles();
        // There must be a real sort before there is something to undo, so dry run is switched off
        // first. The sort takes the two first files away; without the new one a pass would find
        // nothing, and the row would prove little.
        if (situation == u"unsorting") {
            rig.provider.toggleDryRun(false);
            await(rig.provider.sortFiles());
            rig.folder.write(u"later.jpg"_s, "new");  // what a pass would sort
        }
        std::optional<QCoro::Task<>> userRun;
        // Closed only after the scan and the sort above, which would otherwise wait for ever. From
        // here on a scan or an undo stays under way until the gate opens.
        rig.gate->close();
        if (situation == u"scanning")
            userRun = rig.provider.scanFolder();
        else if (situation == u"sorting")
            userRun = rig.provider.sortFiles();  // a dry run: 500 ms
        else if (situation == u"unsorting")
            userRun = rig.provider.unsortFiles();
        // Created after the user's run has begun, so its first notifications are not in the list
        // and anything recorded would come from the time of the pass.
        StateRecorder recorder(rig.provider);

        QCoro::waitFor(scheduler._runAutoSort());

        QVERIFY(recorder.states().isEmpty());
        // Opened before the user's run is awaited: that run may be standing at the gate, and
        // waiting for it first would never end.
        rig.gate->open();
        QCOMPARE(rig.storedText(AutoSortScheduler::lastRunKey), std::nullopt);
        if (userRun)
            QCoro::waitFor(*userRun);
        // The undo leaves later.jpg where it is, so finding it there means that no pass sorted it.
        // In the other rows no real sort has run, so the Images folder must not have received the
        // photo.
        if (situation == u"unsorting")
            QVERIFY(rig.folder.exists(u"later.jpg"_s));
        else
            QVERIFY(!rig.folder.exists(u"Images/photo.jpg"_s));
    }

    // A run the user starts during the pause after the pass's scan wins: the
    // pass sorts nothing of its own and records nothing.
    void userRunDuringThePauseWins()
    {
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::onLogin, true));
        rig.chooseFolderWithFiles();
        DryRunWatch watch(rig.provider);

        QCoro::Task<> pass = scheduler._runAutoSort();
        // Waits for the end of the scan that belongs to the pass. The pause follows it, and that
        // is where the user's run has to begin.
        QTRY_VERIFY(!rig.provider.isScanning());
        QCoro::Task<> userSort = rig.provider.sortFiles();  // the user's dry run
        QCoro::waitFor(pass);
        QCoro::waitFor(userSort);

        // Only a pass that sorts touches the dry-run flag, so an empty list means that it gave way
        // before that step. The final message is that of the user's dry run.
        QVERIFY(watch.seen.isEmpty());
        QVERIFY(!rig.filesSorted());
        QCOMPARE(rig.provider.statusMessage(), u"Dry run completed - Preview 2 files to be sorted"_s);
        QCOMPARE(rig.storedText(AutoSortScheduler::lastRunKey), std::nullopt);
    }

    void passAfterSwitchingOffSortsNothing()
    {
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::onLogin, true));
        rig.chooseFolderWithFiles();

        QCoro::Task<> pass = scheduler._runAutoSort();
        QTRY_VERIFY(!rig.provider.isScanning());
        // Comes in the pause between the scan and the sort. The pass has to look again at whether
        // auto-sort is on after the pause, since it was still on when the pass began.
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::disabled, false));
        QCoro::waitFor(pass);

        QVERIFY(!rig.filesSorted());
        QCOMPARE(rig.storedText(AutoSortScheduler::lastRunKey), std::nullopt);
    }

    // The real event-loop timer, with a short period: ticks make passes until
    // the holder is disposed, and none after.
    void disposeStopsTheRealSchedule()
    {
        Rig rig;
        // One minute ago is not due for hourly, so the call to setFrequency() makes no pass and
        // what happens later comes from the ticks.
        rig.seedLastRun(1min);
        auto *provider = new SortingProvider(
            rig.gate, AutoSortServices{std::make_shared<QSettingsStore>(rig.settingsFile), rig.clock,
                                       [](milliseconds, std::function<void()> onTick) {
                                           // The period asked for, one hour, is ignored in favour
                                           // of 30 ms; the check of period() below shows that this
                                           // timer is the one in use.
                                           return startEventLoopTimer(30ms, std::move(onTick));
                                       }});
        std::unique_ptr<SortingProvider> owner(provider);
        AutoSortScheduler &scheduler = *provider->scheduler();
        QTRY_VERIFY(scheduler.isInitialized());
        provider->setSelectedFolder(rig.folder.path());
        QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::hourly, true));
        QVERIFY(scheduler.isScheduled());
        QCOMPARE(scheduler.timer()->period(), 30ms);

        // The test asks for no scan after this, so only a tick can find the file and move it.
        rig.folder.write(u"first.jpg"_s, "1");
        QTRY_VERIFY_WITH_TIMEOUT(rig.folder.exists(u"Images/first.jpg"_s), 10000);
        // Lets the running sort end, so that disposing meets no sort half done.
        QTRY_VERIFY(!provider->isSorting());

        provider->dispose();
        QVERIFY(!scheduler.isScheduled());
        rig.folder.write(u"second.jpg"_s, "2");
        // Room for about 26 periods of 30 ms: a timer still running would have started a pass and
        // moved the second file by then.
        QTest::qWait(800);
        QVERIFY(rig.folder.exists(u"second.jpg"_s));
        QVERIFY(!provider->isScanning());
    }

    // Disposing while the due pass of a new schedule runs: no timer follows.
    void disposeDuringDuePass()
    {
        Rig rig;
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.initialize());
        rig.chooseFolderWithFiles();
        // Nothing was stored before, so daily is due and the pass comes first; the timer would be
        // started only after it.
        QCoro::Task<> choice = scheduler.setFrequency(AutoSortFrequency::daily, true);
        QTRY_VERIFY(rig.provider.isScanning() || rig.provider.statusMessage() == u"2 files found"_s);
        scheduler.dispose();
        QCoro::waitFor(choice);
        // Looks at `started` and not at live(), so a timer that was started and cancelled at once
        // would be noticed too. The start with empty settings made none.
        QVERIFY(rig.timers.started.isEmpty());
        QVERIFY(!scheduler.isScheduled());
        QVERIFY(!rig.filesSorted());
        // The fields stay as they were.
        QVERIFY(scheduler.isEnabled());
        QCOMPARE(scheduler.currentFrequency(), AutoSortFrequency(AutoSortFrequency::daily));
    }

    // The options section's way in: a call, then a signal with the answer.
    void lastRunTimeIsAnsweredWithASignal()
    {
        Rig rig;
        rig.seedLastRun(3h);
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.initialize());
        // The call returns nothing; the answer comes later from the event loop. The spy is
        // therefore set up first, and the check retries.
        QSignalSpy lastRunRead(&scheduler, &AutoSortScheduler::lastRunTimeRead);
        scheduler.readLastRunTime();
        QTRY_COMPARE(lastRunRead.size(), 1);
        QCOMPARE(lastRunRead.first(), (QVariantList{u"3 hours ago"_s}));
    }

    // Two choices made one after the other through the section's way in, the
    // slower holding its due pass open: each is answered when it has ended,
    // except an earlier one that ends after the later one was answered, so
    // the section never brings back a choice that is no longer in force.
    void choicesAreAnsweredWithSignals_data()
    {
        // In the first row hourly is due and is held in its pass; weekly is not due and is
        // answered straight away, so hourly, ending afterwards, gets no answer. In the second row
        // onLogin makes no pass and is answered at once, then hourly is held and answered after
        // its release, so both appear.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("later");
        QTest::addColumn<QStringList>("answeredBeforeThePassEnds");
        QTest::addColumn<QStringList>("answeredAtTheEnd");
        QTest::addColumn<int>("periodHours");
        // The last pass was 3 hours ago: hourly is due, weekly is not.
        QTest::newRow("the earlier ends last") << u"hourly"_s << u"weekly"_s << QStringList{u"weekly"_s}
                                               << QStringList{u"weekly"_s} << 168;
        QTest::newRow("the earlier ends first") << u"onLogin"_s << u"hourly"_s << QStringList{u"onLogin"_s}
                                                << QStringList{u"onLogin"_s, u"hourly"_s} << 1;
    }
    void choicesAreAnsweredWithSignals()
    {
        QFETCH(QString, first);
        QFETCH(QString, later);
        QFETCH(QStringList, answeredBeforeThePassEnds);
        QFETCH(QStringList, answeredAtTheEnd);
        QFETCH(int, periodHours);
        Rig rig;
        rig.seedLastRun(3h);
        AutoSortScheduler &scheduler = rig.makeScheduler();
        QCoro::waitFor(scheduler.initialize());
        rig.chooseFolderWithFiles();
        const auto hold = std::make_shared<PassHold>();
        // Replaces the pause between scan and sort, so a pass stops there until the test lets it
        // go. The lambda keeps its own share of the hold.
        scheduler.setPauseAfterScan([hold] { return holdPass(hold); });
        QSignalSpy chosen(&scheduler, &AutoSortScheduler::frequencyChosen);
        // Reads the spy as it stands at each call, so it can be used in retrying checks. An answer
        // carries the frequency and the enabled flag; if one says off, a text is returned that
        // matches no expected list.
        const auto answered = [&chosen] {
            QStringList frequencies;
            for (const QVariantList &answer : std::as_const(chosen)) {
                if (!answer.at(1).toBool())
                    return QStringList{u"answered as switched off"_s};
                frequencies.append(answer.at(0).toString());
            }
            return frequencies;
        };

        scheduler.chooseFrequency(first, true);
        // A choice made before the first one's pass began would call it off.
        if (first == u"hourly"_s)
            QTRY_COMPARE(hold->waiting, 1);
        scheduler.chooseFrequency(later, true);
        // Exactly one pass is held in both rows: that of the earlier choice in the first, that of
        // the later choice in the second.
        QTRY_COMPARE(hold->waiting, 1);
        QTRY_COMPARE(answered(), answeredBeforeThePassEnds);
        // The later choice is in force at once, although a pass is still held and, in the second
        // row, the choice itself has not been answered.
        QCOMPARE(scheduler.property("currentFrequency").toString(), later);

        hold->held = false;
        // In the first row the held pass belongs to hourly, which is no longer chosen. It still
        // sorts and stores its time, because auto-sort stayed on; only its answer is left out.
        QTRY_VERIFY(rig.filesSorted());
        QTRY_VERIFY(!rig.provider.isSorting());
        QTRY_COMPARE(rig.storedText(AutoSortScheduler::lastRunKey), toLocalIsoText(testNow));
        // A fixed wait: an answer that must not come has no condition to wait on.
        QTest::qWait(100);
        QCOMPARE(answered(), answeredAtTheEnd);
        QCOMPARE(rig.storedText(AutoSortScheduler::frequencyKey), later);
        const auto live = rig.timers.live();
        // One timer in all, with the period of the later choice: the earlier one must not start
        // its own when its pass ends.
        QCOMPARE(live.size(), 1);
        QCOMPARE(live.first()->period, milliseconds(hours(periodHours)));
    }
};

// Makes a main() with a QCoreApplication: the timers, signals and coroutines need an event loop,
// but no display. The class is declared in a source file, so its generated meta-object code is
// included below it.
QTEST_GUILESS_MAIN(TestAutoSortScheduler)
#include "tst_auto_sort_scheduler.moc"
