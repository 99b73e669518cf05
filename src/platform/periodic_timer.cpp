/*
 * Ticks through a QTimer that starts on construction, so the constructing thread must run an event
 * loop for the callback to be called.
 */
#include "platform/periodic_timer.h"

#include <QTimer>

namespace {

class EventLoopTimer final : public PeriodicTimer
{
public:
    EventLoopTimer(std::chrono::milliseconds period, std::function<void()> onTick)
    {
        m_timer.setInterval(period);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTick));
        m_timer.start();
    }

    std::chrono::milliseconds period() const override { return m_timer.intervalAsDuration(); }
    bool isActive() const override { return m_timer.isActive(); }
    void cancel() override { m_timer.stop(); }

private:
    // Destroying it ends the connection, so no tick comes after that even without cancel().
    QTimer m_timer;
};

} // namespace

std::unique_ptr<PeriodicTimer> startEventLoopTimer(std::chrono::milliseconds period, std::function<void()> onTick)
{
    return std::make_unique<EventLoopTimer>(period, std::move(onTick));
}
