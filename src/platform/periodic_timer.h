#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A timer that calls back once every period until it is cancelled. The first
// call comes one full period after the start.
class PeriodicTimer
{
public:
    virtual ~PeriodicTimer() = default;
    virtual std::chrono::milliseconds period() const = 0;
    virtual bool isActive() const = 0;
    // Stops the ticks; cancelling again does nothing.
    virtual void cancel() = 0;
};

// Starts a periodic timer on the calling thread. Tests hand the scheduler
// their own, so they can look at the timers and tick them by hand.
using PeriodicTimerFactory =
    std::function<std::unique_ptr<PeriodicTimer>(std::chrono::milliseconds period, std::function<void()> onTick)>;

// The real timer, on the thread's event loop.
std::unique_ptr<PeriodicTimer> startEventLoopTimer(std::chrono::milliseconds period, std::function<void()> onTick);
