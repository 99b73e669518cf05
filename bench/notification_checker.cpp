/*
 * Compares the provider's state at each changed signal with the one expected at that position, and
 * emits phaseEnded() at the last. expect() must come before the phase, as it sets the count and
 * restarts the numbering. Only the first problem is kept, also across phases; after it,
 * notifications are just timed and counted.
 */
#include "notification_checker.h"

#include "providers/sorting_provider.h"

using namespace Qt::StringLiterals;

NotificationChecker::NotificationChecker(SortingProvider &provider, const QElapsedTimer &clock)
    : m_provider(provider)
    , m_clock(clock)
{
    connect(&provider, &SortingProvider::changed, this, &NotificationChecker::onChanged);
}

void NotificationChecker::expect(qsizetype count, std::function<ExpectedState(qsizetype)> expected)
{
    m_count = count;
    m_seen = 0;
    m_expected = std::move(expected);
}

void NotificationChecker::onChanged()
{
    // Read first, so that the comparison below adds nothing to the phase's time.
    m_lastNs = m_clock.nsecsElapsed();
    const qsizetype index = m_seen++;
    if (!m_problem.isEmpty())
        return;
    // With a count of 3, indexes 0 to 2 are compared and a fourth notification is a problem. The
    // expected function is never asked for an index beyond the count.
    if (index >= m_count) {
        m_problem = u"notification %1 of a phase that has %2: \"%3\""_s.arg(index + 1).arg(m_count).arg(
            m_provider.statusMessage());
        return;
    }
    const ExpectedState want = m_expected(index);
    const SortingProvider &p = m_provider;
    if (p.statusMessage() != want.status || p.isScanning() != want.scanning || p.isSorting() != want.sorting
        || p.isUnsorting() != want.unsorting || p.previewOperations().size() != want.planned
        || p.sortedOperations().size() != want.performed || p.sortCompleted() != want.completed) {
        m_problem = u"notification %1: saw \"%2\" scanning=%3 sorting=%4 unsorting=%5 planned=%6 performed=%7 "
                    "completed=%8; expected \"%9\" %10 %11 %12 %13 %14 %15"_s
                        .arg(index + 1)
                        .arg(p.statusMessage())
                        .arg(p.isScanning())
                        .arg(p.isSorting())
                        .arg(p.isUnsorting())
                        .arg(p.previewOperations().size())
                        .arg(p.sortedOperations().size())
                        .arg(p.sortCompleted())
                        .arg(want.status)
                        .arg(want.scanning)
                        .arg(want.sorting)
                        .arg(want.unsorting)
                        .arg(want.planned)
                        .arg(want.performed)
                        .arg(want.completed);
    }
    // A mismatch at the last notification gets here too, so phaseEnded() alone does not mean
    // success.
    if (index + 1 == m_count)
        Q_EMIT phaseEnded();
}
