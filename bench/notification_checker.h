#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class SortingProvider;

// What a listener must see at one notification.
struct ExpectedState {
    QString status;
    bool scanning = false;
    bool sorting = false;
    bool unsorting = false;
    qsizetype planned = 0;    // previewOperations
    qsizetype performed = 0;  // sortedOperations
    bool completed = false;   // sortCompleted
};

// A listener that counts the provider's notifications during one phase and
// compares each with the state it must show, without keeping them (so that
// it adds nothing to the memory measured). The time of the phase's last
// notification ends the phase.
class NotificationChecker : public QObject
{
    Q_OBJECT

public:
    NotificationChecker(SortingProvider &provider, const QElapsedTimer &clock);

    // Starts a phase of `count` notifications; `expected(i)` is the i-th.
    void expect(qsizetype count, std::function<ExpectedState(qsizetype)> expected);
    bool phaseDone() const { return m_seen >= m_count; }
    qsizetype seen() const { return m_seen; }
    qint64 lastNotificationNs() const { return m_lastNs; }
    // Empty while everything seen was as expected.
    const QString &problem() const { return m_problem; }

Q_SIGNALS:
    void phaseEnded();

private:
    void onChanged();

    SortingProvider &m_provider;
    const QElapsedTimer &m_clock;
    qsizetype m_count = 0;
    qsizetype m_seen = 0;
    qint64 m_lastNs = 0;
    std::function<ExpectedState(qsizetype)> m_expected;
    QString m_problem;
};
