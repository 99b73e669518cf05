#pragma once

#include <chrono>
#include <functional>
#include <memory>

// The one wake-up the status announcer waits for, and the time it goes by.
// Tests hand the announcer their own, so that they move time by hand and run
// in milliseconds.
class AnnouncerTimer
{
public:
    virtual ~AnnouncerTimer() = default;
    // A steady time, only ever compared with itself.
    virtual std::chrono::milliseconds now() const = 0;
    // Calls `onTimeout` once, `after` from now; a start replaces the wake-up
    // that was waiting.
    virtual void start(std::chrono::milliseconds after) = 0;
    virtual bool isActive() const = 0;
    void setOnTimeout(std::function<void()> onTimeout) { m_onTimeout = std::move(onTimeout); }

protected:
    void timedOut() const
    {
        if (m_onTimeout)
            m_onTimeout();
    }

private:
    std::function<void()> m_onTimeout;
};

// The real one, on the thread's event loop.
std::unique_ptr<AnnouncerTimer> eventLoopAnnouncerTimer();
