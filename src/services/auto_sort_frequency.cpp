#include "services/auto_sort_frequency.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

const std::array<AutoSortFrequency, 5> &AutoSortFrequency::values()
{
    static const std::array<AutoSortFrequency, 5> all{disabled, hourly, daily, weekly, onLogin};
    return all;
}

AutoSortFrequency AutoSortFrequency::fromString(const QString &text)
{
    for (const AutoSortFrequency frequency : values()) {
        if (frequency.name() == text)
            return frequency;
    }
    return disabled;
}

QString AutoSortFrequency::name() const
{
    switch (m_value) {
    case disabled: return u"disabled"_s;
    case hourly: return u"hourly"_s;
    case daily: return u"daily"_s;
    case weekly: return u"weekly"_s;
    case onLogin: return u"onLogin"_s;
    }
    return {};
}

QString AutoSortFrequency::label() const
{
    switch (m_value) {
    case disabled: return u"Disabled"_s;
    case hourly: return u"Every Hour"_s;
    case daily: return u"Daily"_s;
    case weekly: return u"Once a Week"_s;
    case onLogin: return u"On Every Login"_s;
    }
    return {};
}

QString AutoSortFrequency::toString() const
{
    return u"AutoSortFrequency."_s + name();
}

std::optional<std::chrono::hours> AutoSortFrequency::period() const
{
    switch (m_value) {
    case hourly: return 1h;
    case daily: return 24h;
    case weekly: return 7 * 24h;
    case disabled:
    case onLogin: return std::nullopt;
    }
    return std::nullopt;
}

QDebug operator<<(QDebug debug, AutoSortFrequency frequency)
{
    QDebugStateSaver saver(debug);
    return debug.noquote() << frequency.toString();
}
