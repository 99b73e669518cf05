#include "announcer_timer.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class EventLoopAnnouncerTimer final : public AnnouncerTimer
{
public:
    EventLoopAnnouncerTimer()
    {
        m_steady.start();
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { timedOut(); });
    }
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(m_steady.elapsed()); }
    void start(std::chrono::milliseconds after) override { m_timer.start(after); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_steady;
    QTimer m_timer;
};

} // namespace

std::unique_ptr<AnnouncerTimer> eventLoopAnnouncerTimer()
{
    return std::make_unique<EventLoopAnnouncerTimer>();
}
