/*
 * Answers every question about a frequency from one table: name, label and period are read from
 * the row at the value's position, and fromString searches the names to get back to a value. A row
 * out of step with the enum would give a value the stored name and period of another.
 */
#include "services/auto_sort_frequency.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct FrequencyRow {
    QString name;  // as stored, the same as the value's identifier
    QString label;  // as the drop-down shows it
    std::optional<std::chrono::hours> period;  // none: no timer
};

// One row per value, in the order of AutoSortFrequency::Value.
const std::array<FrequencyRow, 5> &rows()
{
    static const std::array<FrequencyRow, 5> table{{
        {u"disabled"_s, u"Disabled"_s, std::nullopt},
        {u"hourly"_s, u"Every Hour"_s, 1h},
        {u"daily"_s, u"Daily"_s, 24h},
        {u"weekly"_s, u"Once a Week"_s, 7 * 24h},
        {u"onLogin"_s, u"On Every Login"_s, std::nullopt},
    }};
    return table;
}

} // namespace

const std::array<AutoSortFrequency, 5> &AutoSortFrequency::values()
{
    static const std::array<AutoSortFrequency, 5> all{disabled, hourly, daily, weekly, onLogin};
    return all;
}

AutoSortFrequency AutoSortFrequency::fromString(const QString &text)
{
    // Unknown text falls through to disabled, so an unrecognised stored name leaves auto-sort off
    // when the scheduler loads it.
    for (const AutoSortFrequency frequency : values()) {
        if (frequency.name() == text)
            return frequency;
    }
    return disabled;
}

QString AutoSortFrequency::name() const
{
    return rows()[position()].name;
}

QString AutoSortFrequency::label() const
{
    return rows()[position()].label;
}

QString AutoSortFrequency::toString() const
{
    return u"AutoSortFrequency."_s + name();
}

std::optional<std::chrono::hours> AutoSortFrequency::period() const
{
    return rows()[position()].period;
}

QDebug operator<<(QDebug debug, AutoSortFrequency frequency)
{
    // Restores the caller's quoting on return, so noquote() affects only this value.
    QDebugStateSaver saver(debug);
    return debug.noquote() << frequency.toString();
}
