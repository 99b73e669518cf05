#pragma once

#include <QDebug>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

// How often auto-sort runs. Each value has a position, the name it is stored
// under (its identifier) and the label the frequency drop-down shows.
class AutoSortFrequency
{
public:
    enum Value { disabled, hourly, daily, weekly, onLogin };

    constexpr AutoSortFrequency(Value value = disabled) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Every value, in order.
    static const std::array<AutoSortFrequency, 5> &values();
    // The value stored under exactly `text` (same letter case, no trimming);
    // `disabled` for any other text.
    static AutoSortFrequency fromString(const QString &text);

    int position() const { return int(m_value); }
    QString name() const;
    QString label() const;
    // "AutoSortFrequency.daily", for diagnostics.
    QString toString() const;
    // The timer period of the timed frequencies; none for the others.
    std::optional<std::chrono::hours> period() const;

private:
    Value m_value;
};

QDebug operator<<(QDebug debug, AutoSortFrequency frequency);
