/*
 * Notes on each timer tick how long ago the previous one came and keeps the longest such gap from
 * beginPhase() to endPhase().
 */
#include "heartbeat.h"

#include <algorithm>

UiHeartbeat::UiHeartbeat(const QElapsedTimer &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestGapNs = std::max(m_longestGapNs, now - m_lastTickNs);
        m_lastTickNs = now;
    });
    m_timer.start();
}

void UiHeartbeat::beginPhase()
{
    // Counting from now keeps time before the phase out of its first gap.
    m_lastTickNs = m_clock.nsecsElapsed();
    m_longestGapNs = 0;
}

qint64 UiHeartbeat::endPhase()
{
    return std::max(m_longestGapNs, m_clock.nsecsElapsed() - m_lastTickNs);
}
