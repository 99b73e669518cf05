#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A 1 ms timer on the UI thread. The longest gap between two of its ticks in
// a phase is the longest the UI thread was kept from its events: what a user
// would feel as a frozen window.
class UiHeartbeat : public QObject
{
    Q_OBJECT

public:
    explicit UiHeartbeat(const QElapsedTimer &clock, QObject *parent = nullptr);

    void beginPhase();
    // The longest stall since beginPhase(), in nanoseconds, the time from
    // the last tick to now included.
    qint64 endPhase();

private:
    const QElapsedTimer &m_clock;
    QTimer m_timer;
    qint64 m_lastTickNs = 0;
    qint64 m_longestGapNs = 0;
};
