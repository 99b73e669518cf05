/*
 * Helpers that time a phase in wall and CPU seconds, flush the disk before it, and reduce the
 * rounds to a median.
 */
#include "phase_stats.h"

#include <algorithm>

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::scan:
        return "scan";
    case Phase::sort:
        return "sort";
    case Phase::unsort:
        return "unsort";
    }
    return "?";
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count takes the mean of the middle two: 1, 2, 4, 9 gives 3.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double processCpuSeconds()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    // Work on several threads adds up, so this can grow faster than wall time.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#else
    return 0;
#endif
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void settleDisk()
{
#ifdef Q_OS_UNIX
    ::sync();
#endif
}
