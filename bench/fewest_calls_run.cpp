/*
 * Sorts and unsorts by trying the rename at once and letting the error code say what was in the
 * way. sort() uses up the planned list and records where each file landed; unsort() walks that
 * record back and scans again. Paths are built in strings reused from file to file.
 */
#include "fewest_calls_run.h"

// A loop of plain Linux calls (renameat2, mkdir); the benchmark is built on Linux only.
#ifndef __linux__
#error "The benchmark's fewest-calls floor is written for Linux"
#endif

#include "phase_stats.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace {

// Returns 0 or the errno, because sort() must tell a missing folder from a taken name.
int renameWithoutReplacing(const std::string &from, const std::string &to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

} // namespace

void FewestCallsRun::folderPath(const std::string &name, std::string &path) const
{
    path.assign(m_folder).append(1, '/').append(name);
}

void FewestCallsRun::categoryPath(std::size_t category, const std::string &name, std::string &path) const
{
    path.assign(m_folder).append(1, '/').append(m_folderNames[category]).append(1, '/').append(name);
}

double FewestCallsRun::sort()
{
    const auto start = std::chrono::steady_clock::now();
    m_moved.clear();
    m_numbered = 0;
    m_failed = 0;
    m_folderCounts.clear();
    std::string source;
    std::string target;
    for (const Planned &file : m_planned) {
        folderPath(file.name, source);
        categoryPath(file.category, file.name, target);
        std::string name = file.name;
        int error = renameWithoutReplacing(source, target);
        // ENOENT normally means the category folder is not there yet, so only the first file of a
        // category pays for the mkdir. If the source itself is gone, the second try fails the same
        // way and the file is counted as failed.
        if (error == ENOENT) {
            std::string folder;
            folderPath(m_folderNames[file.category], folder);
            if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
                throw std::runtime_error(folder + ": " + std::strerror(errno));
            error = renameWithoutReplacing(source, target);
        }
        if (error == EEXIST) {
            const std::size_t dot = file.name.rfind('.');
            // If a.txt is taken, a_1.txt is tried, then a_2.txt; success or any error other than
            // EEXIST ends the loop. The name needs a dot, since substr() throws on npos.
            for (std::int64_t n = 1; error == EEXIST; ++n) {
                name = file.name.substr(0, dot) + '_' + std::to_string(n) + file.name.substr(dot);
                categoryPath(file.category, name, target);
                error = renameWithoutReplacing(source, target);
            }
            ++m_numbered;
        }
        if (error != 0) {
            ++m_failed;
            continue;
        }
        ++m_folderCounts[m_folderNames[file.category]];
        // Keeps the name the file really got, which unsort() needs to find it again.
        m_moved.push_back({file.name, file.category, std::move(name)});
    }
    m_planned.clear();
    return secondsSince(start);
}

double FewestCallsRun::unsort()
{
    const auto start = std::chrono::steady_clock::now();
    m_failed = 0;
    std::string from;
    std::string to;
    for (const Moved &file : m_moved) {
        categoryPath(file.category, file.destinationName, from);
        folderPath(file.sourceName, to);
        if (renameWithoutReplacing(from, to) != 0)
            ++m_failed;
    }
    m_moved.clear();
    // Inside the timed span, because the engine's unsort phase also includes its closing scan.
    scan();
    return secondsSince(start);
}
