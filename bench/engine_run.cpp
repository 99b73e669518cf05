/*
 * Drives the provider through scan, dry-run switch, sort and unsort, and fills one EngineRound
 * with what each timed phase cost. A phase follows a fixed order: tell the checker which
 * notifications to expect, take the starting counters, read the clock, make the call, wait for the
 * end, then measure. The wait leaves its end time in a member that the measuring step reads, so
 * the two cannot be swapped. The first failure ends the round, with the text in its `problem`
 * field and the figures gathered so far kept.
 */
#include "engine_run.h"

#include "bench_window.h"
#include "memory_probe.h"
#include "providers/sorting_provider.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A phase that has not ended after this long is stuck.
constexpr int phaseTimeoutMs = 30 * 60 * 1000;
// Longer than any frame takes to come.
constexpr int frameWaitMs = 1000;

} // namespace

EngineRun::EngineRun(SortingProvider &provider, const FileSet &files, const QElapsedTimer &clock,
                     UiHeartbeat &heartbeat)
    : m_provider(provider)
    , m_files(files)
    , m_clock(clock)
    , m_heartbeat(heartbeat)
    , m_checker(provider, clock)
{
}

// Returns false only on a timeout. On success `m_phaseEndNs` holds the phase's end for measure().
bool EngineRun::waitForPhase()
{
    // The phase may already be over when the call returns. Its signal would then have fired before
    // the connection below existed, and the loop would sit until the timeout.
    if (!m_checker.phaseDone()) {
        QEventLoop loop;
        QObject::connect(&m_checker, &NotificationChecker::phaseEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(phaseTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        // Both the signal and the timer quit the loop, so the checker is asked which of them it
        // was.
        if (!m_checker.phaseDone())
            return false;
    }
    m_phaseEndNs = m_checker.lastNotificationNs();
    if (m_window) {
        // The user sees the end once the next frame is drawn. A window
        // that has nothing to redraw draws no frame: then the last
        // notification ends the phase.
        QElapsedTimer waited;
        waited.start();
        while (m_window->lastFrameNs() <= m_phaseEndNs && waited.elapsed() < frameWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // A frame counts only if it came after the last notification; an earlier one cannot show
        // the final state. With the notification at 900 and a frame at 950, the phase ends at 950.
        if (m_window->lastFrameNs() > m_phaseEndNs)
            m_phaseEndNs = m_window->lastFrameNs();
    }
    return true;
}

// Needs a beginPhase() before the call and a successful waitForPhase() after it: the CPU time and
// frames are differences from the counters saved there.
void EngineRun::measure(EngineRound &round, Phase phase, qint64 startNs)
{
    const auto i = std::size_t(phase);
    round.stallNs[i] = m_heartbeat.endPhase();
    round.seconds[i] = double(m_phaseEndNs - startNs) / 1e9;
    round.notifications[i] = m_checker.seen();
    round.cpuSeconds[i] = processCpuSeconds() - m_phaseCpuStart;
    round.frames[i] = m_window ? m_window->framesDrawn() - m_phaseFramesStart : 0;
}

void EngineRun::beginPhase()
{
    // Done before any counter or clock is read, so its cost stays out of the phase.
    settleDisk();
    m_heartbeat.beginPhase();
    m_phaseCpuStart = processCpuSeconds();
    m_phaseFramesStart = m_window ? m_window->framesDrawn() : 0;
}

EngineRound EngineRun::run(const QString &folder)
{
    EngineRound round;
    const qsizetype n = m_files.plannedCount();
    // Restarted once for the whole round, so the growth reported at the end is the highest over
    // scan, sort and unsort together, measured from the baseline taken next.
    const bool peakKnown = memory_probe::restartPeak();
    const qint64 baseline = memory_probe::residentBytes();
    const auto fail = [&](const QString &what) {
        round.problem = what + (m_checker.problem().isEmpty() ? QString() : u": "_s + m_checker.problem());
        return round;
    };

    // Choose the folder: "Folder selected", then the scan's start and end.
    const qsizetype plannedBefore = m_provider.previewOperations().size();
    // The first notification still has to show the plan from before the call, hence the count
    // saved above; the plan is empty while scanning and holds n entries at the end.
    m_checker.expect(3, [=](qsizetype i) -> ExpectedState {
        switch (i) {
        case 0:
            return {u"Folder selected"_s, false, false, false, plannedBefore, 0, false};
        case 1:
            return {u"Scanning folder..."_s, true, false, false, 0, 0, false};
        default:
            return {u"%1 files found"_s.arg(n), false, false, false, n, 0, false};
        }
    });
    // Called before the start time is read, as in the other phases, so that preparing is not
    // timed.
    beginPhase();
    qint64 start = m_clock.nsecsElapsed();
    m_provider.setSelectedFolder(folder);
    if (!waitForPhase())
        return fail(u"the scan did not end"_s);
    measure(round, Phase::scan, start);

    // Switching dry run off should announce itself once and leave the rest of the state as the
    // scan left it. This step is neither waited for nor timed.
    m_checker.expect(1, [=](qsizetype) -> ExpectedState {
        return {u"%1 files found"_s.arg(n), false, false, false, n, 0, false};
    });
    m_provider.toggleDryRun(false);

    // Sort: the start, one progress message per file, the result. The
    // progress lines are put together cheaply: this listener's own cost is
    // part of the time measured.
    const QString ofTotal = u'/' + QString::number(n) + u" files"_s;
    // With n = 3 that is five notifications: index 0 the start, 1 to 3 the progress, 4 the result.
    m_checker.expect(n + 2, [=](qsizetype i) -> ExpectedState {
        if (i == 0)
            return {u"Sorting files..."_s, false, true, false, n, 0, false};
        if (i <= n)
            return {u"Sorting... "_s + QString::number(i) + ofTotal, false, true, false, n, i, false};
        return {u"Successfully sorted %1 files!"_s.arg(n), false, false, false, 0, n, true};
    });
    beginPhase();
    start = m_clock.nsecsElapsed();
    {
        QCoro::Task<> sort = m_provider.sortFiles();
        if (!waitForPhase())
            return fail(u"the sort did not end"_s);
        measure(round, Phase::sort, start);
        // Runs after measuring, so the coroutine's own ending is not counted, and before the
        // results are read, so that the sort has fully returned.
        QCoro::waitFor(std::move(sort));
    }
    // Must come before the unsort, whose result notification is expected to show the sorted list
    // empty again.
    if (const QString problem = checkSortResult(); !problem.isEmpty())
        return fail(problem);

    // Unsort: the start, one progress message per file, the result, then
    // the closing scan's start and end.
    m_checker.expect(n + 4, [=](qsizetype i) -> ExpectedState {
        if (i == 0)
            return {u"Reversing sort operation..."_s, false, false, true, 0, n, true};
        if (i <= n)
            return {u"Unsorting... "_s + QString::number(i) + ofTotal, false, false, true, 0, n, true};
        // With n = 3, index 4 is the result and 5 and 6 are the closing scan, seven in all.
        if (i == n + 1)
            return {u"Successfully moved back %1 files!"_s.arg(n), false, false, false, 0, 0, false};
        if (i == n + 2)
            return {u"Scanning folder..."_s, true, false, false, 0, 0, false};
        return {u"%1 files found"_s.arg(n), false, false, false, n, 0, false};
    });
    beginPhase();
    start = m_clock.nsecsElapsed();
    {
        QCoro::Task<> unsort = m_provider.unsortFiles();
        if (!waitForPhase())
            return fail(u"the unsort did not end"_s);
        measure(round, Phase::unsort, start);
        QCoro::waitFor(std::move(unsort));
    }

    if (peakKnown && baseline >= 0)
        round.peakGrowthBytes = memory_probe::peakResidentBytes() - baseline;
    // A phase can reach its full number of notifications with a wrong state among them; that
    // surfaces here.
    if (!m_checker.problem().isEmpty())
        return fail(u"a listener saw a wrong state"_s);
    return round;
}

// Compares the provider's results with what the file set planned while generating; an empty string
// means they agree.
QString EngineRun::checkSortResult() const
{
    QMap<QString, std::int64_t> counts;
    for (const CategoryCount &entry : m_provider.categoryCounts())
        counts.insert(entry.name, entry.count);
    // The maps must match in keys as well as counts, so a category present on one side only is a
    // difference even with a count of zero.
    if (counts != m_files.categoryCounts())
        return u"the per-category counts differ from the files generated"_s;
    std::int64_t numbered = 0;
    for (const FileMoveOperation &move : m_provider.sortedOperations()) {
        // A move that kept its name met no clash; a changed name means a number was added.
        if (move.destinationName() != move.fileName())
            ++numbered;
    }
    if (numbered != m_files.numberedCount())
        return u"%1 files got a numbered name, %2 expected"_s.arg(numbered).arg(m_files.numberedCount());
    return {};
}
