#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// A moment in time to the microsecond.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// Where the scheduler gets the current time from, so tests can fix it.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual Timestamp now() const = 0;
};
using ClockPtr = std::shared_ptr<const Clock>;

// The computer's own clock.
class SystemClock final : public Clock
{
public:
    Timestamp now() const override;
};

// The moment as local date and time in ISO 8601 form without a zone, for
// example 2025-03-14T09:30:05.250713; the last three digits are left out when
// they are all zero (2025-03-14T09:30:05.250).
QString toLocalIsoText(Timestamp moment);

// Reads both forms that toLocalIsoText() writes, as local time. Anything else
// gives none.
std::optional<Timestamp> fromLocalIsoText(const QString &text);
