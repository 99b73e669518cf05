#pragma once

#include "file_set.h"
#include "notification_checker.h"
#include "phase_stats.h"
#include "heartbeat.h"

#include <QElapsedTimer>
#include <QString>

class SortingProvider;

// One round of Varnel's engine on the Qt event loop: choose the folder (and
// its scan), switch dry run off, sort, unsort (and its closing scan). Each
// phase is timed from the call to its last notification, while a listener
// checks every notification against the state it must show.
class EngineRun
{
public:
    EngineRun(SortingProvider &provider, const FileSet &files, const QElapsedTimer &clock, UiHeartbeat &heartbeat);

    EngineRound run(const QString &folder);

private:
    // Runs the event loop until the checker has seen the whole phase.
    bool waitForPhase();
    void measure(EngineRound &round, Phase phase, qint64 startNs);
    QString checkSortResult() const;

    SortingProvider &m_provider;
    const FileSet &m_files;
    const QElapsedTimer &m_clock;
    UiHeartbeat &m_heartbeat;
    NotificationChecker m_checker;
    double m_phaseCpuStart = 0;
};
