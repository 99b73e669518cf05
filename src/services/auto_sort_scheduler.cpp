/*
 * Makes automatic passes of scan, pause and sort on a target, and keeps the schedule that triggers
 * them. Stored or newly chosen settings lead to _startScheduler, which makes an overdue pass and
 * then starts a timer whose ticks make further ones. The end of a completed pass is stored and
 * decides what is overdue later. Other calls can run during a co_await, so a QPointer tells
 * afterwards whether the scheduler still exists, and m_scheduleVersion whether a newer call has
 * taken over the schedule.
 */
#include "services/auto_sort_scheduler.h"

#include "platform/detached_task.h"
#include "platform/message_error.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcAutoSort, "varnel.autosort")

namespace {

// Time between the scan and the sort of a pass.
QCoro::Task<> pauseHalfASecond()
{
    co_await QCoro::sleepFor(500ms);
}

// The end of the last pass. A text in any other form than the one the
// scheduler writes counts as no pass at all, so that the next pass replaces it.
std::optional<Timestamp> lastRunOf(const SettingsStore &store)
{
    const std::optional<QString> text = store.getString(AutoSortScheduler::lastRunKey);
    return text ? fromLocalIsoText(*text) : std::nullopt;
}

// Units are cut off, not rounded: 150 minutes gives "2 hours ago" and 47 hours "1 days ago". A
// negative span, from a stored time ahead of the clock, is below one minute and reads "Just now".
QString describeElapsed(microseconds elapsed)
{
    const auto wholeMinutes = duration_cast<minutes>(elapsed).count();
    if (wholeMinutes < 1)
        return u"Just now"_s;
    if (wholeMinutes < 60)
        return u"%1 minutes ago"_s.arg(wholeMinutes);
    const auto wholeHours = duration_cast<hours>(elapsed).count();
    if (wholeHours < 24)
        return u"%1 hours ago"_s.arg(wholeHours);
    return u"%1 days ago"_s.arg(duration_cast<days>(elapsed).count());
}

} // namespace

// Each service left empty is replaced by the real one. Naming PeriodicTimerFactory gives both
// branches of the conditional the same type.
AutoSortScheduler::AutoSortScheduler(AutoSortTarget *sortingProvider, AutoSortServices services, QObject *parent)
    : QObject(parent)
    , m_sortingProvider(sortingProvider)
    , m_store(services.store ? std::move(services.store) : registeredSettingsStore())
    , m_clock(services.clock ? std::move(services.clock) : std::make_shared<SystemClock>())
    , m_startTimer(services.startTimer ? std::move(services.startTimer) : PeriodicTimerFactory(&startEventLoopTimer))
    , m_pauseAfterScan(&pauseHalfASecond)
{
}

AutoSortScheduler::~AutoSortScheduler() = default;

bool AutoSortScheduler::isScheduled() const
{
    // A cancelled timer stays in m_timer, so the pointer alone does not show that one is live.
    return m_timer && m_timer->isActive();
}

QCoro::Task<> AutoSortScheduler::initialize()
{
    QPointer<AutoSortScheduler> self(this);
    std::exception_ptr failure;
    try {
        co_await loadSettingsAndStart();
    } catch (...) {
        // Held back so that the flag and its signal come first, then rethrown to whoever awaits
        // this task.
        failure = std::current_exception();
    }
    // Whoever waits for the stored settings learns that they are in, also
    // when loading them failed and the defaults stay.
    if (self && !m_isInitialized) {
        m_isInitialized = true;
        Q_EMIT initializedChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void AutoSortScheduler::startInitialize()
{
    // A task started and not waited for catches its own errors.
    startDetached([](QPointer<AutoSortScheduler> self) -> QCoro::Task<> {
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would go with the temporary lambda at the first wait.
        try {
            co_await self->initialize();
        } catch (const std::exception &error) {
            qCWarning(lcAutoSort).noquote() << "Auto-sort stays off:" << errorText(error);
        }
    }(this));
}

QCoro::Task<> AutoSortScheduler::loadSettingsAndStart()
{
    const quint64 version = ++m_scheduleVersion;
    QPointer<AutoSortScheduler> self(this);
    const SettingsStorePtr store = m_store;
    co_await store->load();
    // A choice made while the store was loading is newer than what is stored.
    if (!self || version != m_scheduleVersion)
        co_return;

    // Both values are read before either member is assigned, so a read that throws leaves the
    // defaults untouched.
    const bool enabled = store->getBool(enabledKey).value_or(false);
    const AutoSortFrequency frequency =
        AutoSortFrequency::fromString(store->getString(frequencyKey).value_or(u"disabled"_s));
    m_isEnabled = enabled;
    m_currentFrequency = frequency;
    Q_EMIT settingsChanged();

    if (!m_isEnabled || m_currentFrequency == AutoSortFrequency::disabled)
        co_return;
    // onLogin has no period, so for it this call starts no timer and the single pass comes from
    // the lines below.
    co_await _startScheduler();
    if (self && m_currentFrequency == AutoSortFrequency::onLogin)
        co_await _runAutoSort();
}

QCoro::Task<> AutoSortScheduler::setFrequency(AutoSortFrequency frequency, bool enabled)
{
    const quint64 version = ++m_scheduleVersion;
    // Choosing disabled stores false as the enabled flag even when `enabled` is true.
    const bool nowEnabled = enabled && frequency != AutoSortFrequency::disabled;
    // The members change before the first wait, so a pass now in its pause sees the new choice
    // when it rechecks m_isEnabled.
    m_currentFrequency = frequency;
    m_isEnabled = nowEnabled;
    Q_EMIT settingsChanged();

    QPointer<AutoSortScheduler> self(this);
    const SettingsStorePtr store = m_store;
    co_await store->load();
    co_await store->setString(frequencyKey, frequency.name());
    co_await store->setBool(enabledKey, nowEnabled);
    // A later call owns the schedule now.
    if (!self || version != m_scheduleVersion)
        co_return;

    // Needed when auto-sort is switched off, where no _startScheduler call follows to cancel the
    // old timer.
    cancelTimer();
    if (nowEnabled)
        co_await _startScheduler();
}

QCoro::Task<> AutoSortScheduler::_startScheduler()
{
    // Overtakes any start still waiting: if that one took 4 and this one takes 5, the first finds
    // 5 after its wait and leaves. The caller's own number is stale from here on, so callers
    // compare theirs before this call.
    const quint64 version = ++m_scheduleVersion;
    cancelTimer();
    const std::optional<hours> period = m_currentFrequency.period();
    if (!period || m_disposed)
        co_return;

    QPointer<AutoSortScheduler> self(this);
    const bool due = co_await _shouldRunNow();
    if (!self || version != m_scheduleVersion || m_disposed)
        co_return;
    // The overdue pass comes before the timer starts, so the period is counted from the end of
    // that pass.
    if (due) {
        co_await _runAutoSort();
        if (!self || version != m_scheduleVersion || m_disposed)
            co_return;
    }
    cancelTimer();
    // Ticks go straight to _runAutoSort without asking _shouldRunNow; the period itself spaces
    // them.
    m_timer = m_startTimer(duration_cast<milliseconds>(*period), [this] { startDetached(_runAutoSort()); });
    Q_EMIT scheduleChanged();
}

QCoro::Task<bool> AutoSortScheduler::_shouldRunNow()
{
    QPointer<AutoSortScheduler> self(this);
    const SettingsStorePtr store = m_store;
    co_await store->load();
    if (!self)
        co_return false;
    const std::optional<Timestamp> lastRun = lastRunOf(*store);
    // With no usable stored time, a timed frequency makes its first pass as soon as it is started.
    if (!lastRun)
        co_return true;

    // Due once a whole period has passed (never for a stored time in the
    // future): at least one whole hour for hourly, one whole day for daily,
    // seven whole days for weekly.
    const std::optional<hours> period = m_currentFrequency.period();
    // For daily, 23 hours 59 minutes is not due and exactly 24 hours is.
    co_return period && m_clock->now() - *lastRun >= *period;
}

QCoro::Task<> AutoSortScheduler::_runAutoSort()
{
    if (!m_isEnabled || m_disposed)
        co_return;
    AutoSortTarget *const provider = m_sortingProvider;
    // A pass that meets another run is dropped, not queued. The stored time stays as it was.
    if (!provider->hasSelectedFolder() || provider->isRunUnderWay())
        co_return;

    QPointer<AutoSortScheduler> self(this);
    // The local copies let the steps after the sort store the time without touching members of a
    // scheduler that may be gone by then.
    const SettingsStorePtr store = m_store;
    const ClockPtr clock = m_clock;
    try {
        co_await provider->scanFolder();
        if (!self)
            co_return;
        co_await m_pauseAfterScan();
        if (!self)
            co_return;
        // An empty preview skips the sort but still reaches the time stamp below, so a folder with
        // nothing to move counts as a completed pass.
        if (provider->previewCount() > 0) {
            // The user may have started a run of their own, or switched
            // auto-sort off, since the pass began.
            if (!m_isEnabled || m_disposed || provider->isRunUnderWay())
                co_return;
            const bool wasDryRun = provider->isDryRun();
            if (wasDryRun)
                provider->toggleDryRun(false);
            std::exception_ptr failure;
            try {
                co_await provider->sortFiles();
            } catch (...) {
                // Kept until dry run is restored, then rethrown to the outer handlers, which log
                // it. The time stamp is skipped that way, so a failed sort does not count as a
                // pass.
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            // Dry run comes back on whatever the sort did.
            if (wasDryRun)
                provider->toggleDryRun(true);
            if (failure)
                std::rethrow_exception(failure);
        }
        co_await store->load();
        // The clock is read here, not at the start, so the next period is measured from the end of
        // the pass.
        co_await store->setString(lastRunKey, toLocalIsoText(clock->now()));
    } catch (const std::exception &error) {
        qCWarning(lcAutoSort).noquote() << u"Auto-sort error: "_s + errorText(error);
    } catch (...) {
        qCWarning(lcAutoSort).noquote() << u"Auto-sort error: unknown error"_s;
    }
}

QCoro::Task<QString> AutoSortScheduler::getLastRunTime()
{
    const SettingsStorePtr store = m_store;
    const ClockPtr clock = m_clock;
    co_await store->load();
    const std::optional<Timestamp> lastRun = lastRunOf(*store);
    if (!lastRun)
        co_return u"Never"_s;
    co_return describeElapsed(clock->now() - *lastRun);
}

void AutoSortScheduler::dispose()
{
    // The raised number makes a waiting start give up, and m_disposed stops a pass that has not
    // reached its sort. A sort already begun runs on.
    ++m_scheduleVersion;
    m_disposed = true;
    cancelTimer();
}

void AutoSortScheduler::cancelTimer()
{
    // Signals only when a live timer is cancelled, so repeated calls stay silent. The object is
    // kept because timer() still hands it out.
    if (m_timer && m_timer->isActive()) {
        m_timer->cancel();
        Q_EMIT scheduleChanged();
    }
}

void AutoSortScheduler::chooseFrequency(const QString &frequency, bool enabled)
{
    startDetached(answerChoice(AutoSortFrequency::fromString(frequency), enabled));
}

void AutoSortScheduler::readLastRunTime()
{
    startDetached(answerLastRunTime());
}

QCoro::Task<> AutoSortScheduler::answerChoice(AutoSortFrequency frequency, bool enabled)
{
    // Numbers choices in the order they are made. If choice 2 is answered first, choice 1 then
    // finds 1 < 2 and stays silent; if choice 1 ends first, both are answered.
    const quint64 choice = ++m_choicesMade;
    QPointer<AutoSortScheduler> self(this);
    try {
        co_await setFrequency(frequency, enabled);
    } catch (const std::exception &error) {
        qCWarning(lcAutoSort).noquote() << u"Could not change the auto-sort schedule: "_s + errorText(error);
        co_return;
    }
    if (!self || choice < m_latestChoiceAnswered)
        co_return;
    m_latestChoiceAnswered = choice;
    Q_EMIT frequencyChosen(frequency.name(), enabled);
}

QCoro::Task<> AutoSortScheduler::answerLastRunTime()
{
    QPointer<AutoSortScheduler> self(this);
    QString text;
    try {
        text = co_await getLastRunTime();
    } catch (const std::exception &error) {
        qCWarning(lcAutoSort).noquote() << u"Could not read the last auto-sort time: "_s + errorText(error);
        co_return;
    }
    if (self)
        Q_EMIT lastRunTimeRead(text);
}

// The name is what chooseFrequency takes back and looks up through fromString; the label is only
// for display.
QVariantList AutoSortScheduler::frequenciesForView() const
{
    QVariantList rows;
    for (const AutoSortFrequency frequency : AutoSortFrequency::values())
        rows.append(QVariantMap{{u"name"_s, frequency.name()}, {u"label"_s, frequency.label()}});
    return rows;
}
