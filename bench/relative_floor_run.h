#pragma once

#ifndef __linux__
#error "Linux only: the benchmark is built on Linux alone (see the top-level CMakeLists.txt)"
#endif

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The second floor: the same file-system calls as FloorRun, in the same
// order, but made relative to open folder handles instead of absolute paths:
// the chosen folder and each category folder are opened once, and every
// call names one component below a handle (fstatat, mkdirat, renameat2 with
// RENAME_NOREPLACE, fdopendir for the listing). The kernel then resolves no
// long path per call: this is the limit that the system itself sets.
class RelativeFloorRun
{
public:
    explicit RelativeFloorRun(std::string folder);
    virtual ~RelativeFloorRun();
    RelativeFloorRun(const RelativeFloorRun &) = delete;
    RelativeFloorRun &operator=(const RelativeFloorRun &) = delete;

    // Each returns its wall time in seconds; the steps are FloorRun's.
    double scan();
    virtual double sort();
    virtual double unsort();

    std::int64_t plannedCount() const { return std::int64_t(m_planned.size()); }
    std::int64_t movedCount() const { return std::int64_t(m_moved.size()); }
    std::int64_t numberedCount() const { return m_numbered; }
    std::int64_t failedCount() const { return m_failed; }
    // Moved files per category folder.
    const std::map<std::string, std::int64_t> &folderCounts() const { return m_folderCounts; }

protected:
    static constexpr std::size_t categoryCount = 8;
    struct Planned {
        std::string name;
        std::size_t category;  // row of the category table
        std::uint64_t size;
    };
    struct Moved {
        std::string sourceName;
        std::size_t category;
        std::string destinationName;
    };

    void scanFiles();
    // The category folder's handle, opened the first time it is needed.
    int categoryFolder(std::size_t category);

    std::string m_folder;
    int m_folderHandle = -1;
    std::array<int, categoryCount> m_categoryHandles;
    std::array<std::string, categoryCount> m_folderNames;
    std::unordered_map<std::string, std::size_t> m_categoryByExtension;
    std::vector<Planned> m_planned;
    std::vector<Moved> m_moved;
    std::int64_t m_numbered = 0;
    std::int64_t m_failed = 0;
    std::map<std::string, std::int64_t> m_folderCounts;
};
