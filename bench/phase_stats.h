#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

// The three timed phases, in the order a round runs them.
enum class Phase { scan, sort, unsort };
constexpr std::array<Phase, 3> allPhases{Phase::scan, Phase::sort, Phase::unsort};
constexpr std::size_t phaseCount = allPhases.size();
const char *phaseName(Phase phase);

// What one round measured for the engine.
struct EngineRound {
    std::array<double, phaseCount> seconds{};
    std::array<std::int64_t, phaseCount> stallNs{};
    std::array<double, phaseCount> cpuSeconds{};  // all threads of the process
    std::array<std::int64_t, phaseCount> notifications{};
    std::array<std::int64_t, phaseCount> frames{};  // drawn by the window, when there is one
    std::int64_t peakGrowthBytes = -1;  // -1: not measurable here
    QString problem;                    // empty when every check passed
};

// What one round measured for the floor.
struct FloorRound {
    std::array<double, phaseCount> seconds{};
    std::array<double, phaseCount> cpuSeconds{};
};

double median(std::vector<double> values);
// The wall time since `start`, in seconds.
double secondsSince(std::chrono::steady_clock::time_point start);
// User and system time used so far by every thread of this process.
double processCpuSeconds();
// Writes out what earlier phases left dirty, before a phase is timed: no
// contender pays for the disk work of the one that ran before it.
void settleDisk();
