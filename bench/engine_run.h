#pragma once

#include "file_set.h"
#include "notification_checker.h"
#include "phase_stats.h"
#include "heartbeat.h"

#include <QElapsedTimer>
#include <QString>

class BenchWindow;
class SortingProvider;

// One round of Varnel's engine on the Qt event loop: choose the folder (and
// its scan), switch dry run off, sort, unsort (and its closing scan). Each
// phase is timed from the call to its last notification, while a listener
// checks every notification against the state it must show.
class EngineRun
{
public:
    EngineRun(SortingProvider &provider, const FileSet &files, const QElapsedTimer &clock, UiHeartbeat &heartbeat);

    // With the window, a phase ends when the window has drawn its last
    // state, and the frames drawn are counted.
    void setWindow(const BenchWindow *window) { m_window = window; }

    EngineRound run(const QString &folder);

private:
    // Runs the event loop until the checker has seen the whole phase (and
    // the window has drawn it).
    bool waitForPhase();
    void beginPhase();
    void measure(EngineRound &round, Phase phase, qint64 startNs);
    QString checkSortResult() const;

    SortingProvider &m_provider;
    const FileSet &m_files;
    const QElapsedTimer &m_clock;
    UiHeartbeat &m_heartbeat;
    NotificationChecker m_checker;
    double m_phaseCpuStart = 0;
    const BenchWindow *m_window = nullptr;
    qint64 m_phaseFramesStart = 0;
    qint64 m_phaseEndNs = 0;
};
