#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What one benchmark run is asked to do.
struct BenchOptions {
    qsizetype files = 10000;
    int rounds = 5;
    quint64 seed = 20261215;
    QString parentFolder;  // where the run's temporary folder goes
    bool window = false;   // with the home screen loaded offscreen

    // The options, or nothing after printing the problem (or the help).
    static std::optional<BenchOptions> parse(const QStringList &arguments);
};
