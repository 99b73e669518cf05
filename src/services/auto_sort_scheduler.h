#pragma once

#include "services/auto_sort_frequency.h"
#include "services/auto_sort_services.h"
#include "services/auto_sort_target.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

// Scans and sorts the chosen folder without the user pressing Sort: every
// hour, day or week, or once at every start of the application. Keeps its
// three settings in the per-user settings store.
//
// Everything runs on the UI thread; the operations are tasks that give way
// while the store, the scan, the pause or the sort is under way.
class AutoSortScheduler : public QObject
{
    Q_OBJECT
    // For the options section.
    Q_PROPERTY(QString currentFrequency READ currentFrequencyName NOTIFY settingsChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY settingsChanged)
    // True once initialize() has ended: the settings above are the stored ones.
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY initializedChanged)
    // A periodic timer is live.
    Q_PROPERTY(bool isScheduled READ isScheduled NOTIFY scheduleChanged)
    // Every frequency in order, as {name, label}.
    Q_PROPERTY(QVariantList frequencies READ frequenciesForView CONSTANT)

public:
    static inline const QString enabledKey = QStringLiteral("auto_sort_enabled");
    static inline const QString frequencyKey = QStringLiteral("auto_sort_frequency");
    static inline const QString lastRunKey = QStringLiteral("auto_sort_last_run");

    // Works on `sortingProvider` (the state holder) without owning it.
    explicit AutoSortScheduler(AutoSortTarget *sortingProvider, AutoSortServices services = {},
                               QObject *parent = nullptr);
    ~AutoSortScheduler() override;

    // Loads the stored settings and, when auto-sort is on, starts the
    // schedule; with "on every login" it makes one pass.
    QCoro::Task<> initialize();
    // Starts initialize() without waiting for it. A stored setting it cannot
    // read ends it as it would any other failure, with the defaults in force
    // (auto-sort off), and is written to the log with its key and value.
    void startInitialize();
    // Stores both settings and starts the schedule afresh, with a pass at once
    // when one is due. Of overlapping calls the latest decides the schedule.
    QCoro::Task<> setFrequency(AutoSortFrequency frequency, bool enabled);
    // "Never", "Just now", "{m} minutes ago", "{h} hours ago" or "{d} days ago".
    QCoro::Task<QString> getLastRunTime();
    // Cancels the timer; no pass starts afterwards.
    void dispose();

    AutoSortFrequency currentFrequency() const { return m_currentFrequency; }
    bool isEnabled() const { return m_isEnabled; }
    bool isInitialized() const { return m_isInitialized; }
    bool isScheduled() const;
    // The latest timer started, live or cancelled; none before the first.
    const PeriodicTimer *timer() const { return m_timer.get(); }
    AutoSortTarget *sortingProvider() const { return m_sortingProvider; }

    // What a pass awaits between its scan and its sort: half a second. Window
    // tests put their own here to hold a pass open while they act.
    using PauseAfterScan = std::function<QCoro::Task<>()>;
    void setPauseAfterScan(PauseAfterScan pause) { m_pauseAfterScan = std::move(pause); }

    // For the options section, which cannot wait for a task: each starts the
    // operation, and the signal below it carries the answer once it has ended.
    // A failure is written to the log and answered by no signal.
    Q_INVOKABLE void chooseFrequency(const QString &frequency, bool enabled);
    Q_INVOKABLE void readLastRunTime();

Q_SIGNALS:
    void settingsChanged();
    void initializedChanged();
    void scheduleChanged();
    // A choice has been stored and its schedule started. A choice that ends
    // after a later one has been answered is not answered: the later one is
    // in force, and the section must not bring the earlier one back.
    void frequencyChosen(const QString &frequency, bool enabled);
    void lastRunTimeRead(const QString &text);

private:
    friend class TestAutoSortScheduler;

    QCoro::Task<> _startScheduler();
    QCoro::Task<bool> _shouldRunNow();
    QCoro::Task<> _runAutoSort();

    QCoro::Task<> loadSettingsAndStart();
    QCoro::Task<> answerChoice(AutoSortFrequency frequency, bool enabled);
    QCoro::Task<> answerLastRunTime();
    void cancelTimer();
    QString currentFrequencyName() const { return m_currentFrequency.name(); }
    QVariantList frequenciesForView() const;

    std::unique_ptr<PeriodicTimer> m_timer;
    AutoSortFrequency m_currentFrequency = AutoSortFrequency::disabled;
    bool m_isEnabled = false;
    AutoSortTarget *m_sortingProvider;

    SettingsStorePtr m_store;
    ClockPtr m_clock;
    PeriodicTimerFactory m_startTimer;
    PauseAfterScan m_pauseAfterScan;

    bool m_isInitialized = false;
    bool m_disposed = false;
    // Raised by every call that decides the schedule; a call that finds it
    // raised again after a wait was overtaken and leaves the schedule alone.
    quint64 m_scheduleVersion = 0;
    // Choices made through chooseFrequency, and the latest of them answered.
    quint64 m_choicesMade = 0;
    quint64 m_latestChoiceAnswered = 0;
};
