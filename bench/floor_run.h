#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The floor: the file-system calls a scan, sort and unsort make, in the same
// order, with the same no-replace rename and absolute paths, as a plain loop
// with no event loop, no threads and no notifications. Whatever the engine
// spends above this is its own overhead.
class FloorRun
{
public:
    explicit FloorRun(std::string folder);

    // Each returns its wall time in seconds.
    // Exists the folder, lists it, reads the size of each file with an extension.
    double scan();
    // Per planned file: exists source; exists (or creates) the category folder;
    // exists candidate names until one is free; renames without replacing.
    double sort();
    // Per moved file: exists, renames back; then the closing scan.
    double unsort();

    std::int64_t plannedCount() const { return std::int64_t(m_planned.size()); }
    std::int64_t movedCount() const { return std::int64_t(m_moved.size()); }
    std::int64_t numberedCount() const { return m_numbered; }
    std::int64_t failedCount() const { return m_failed; }
    // Moved files per category folder.
    const std::map<std::string, std::int64_t> &folderCounts() const { return m_folderCounts; }

private:
    struct Planned {
        std::string source;
        std::string fileName;
        std::string folder;  // the category folder
        std::string destination;
        std::uint64_t size;
    };
    struct Moved {
        std::string source;
        std::string destination;
    };

    void scanFiles();

    std::string m_folder;
    std::unordered_map<std::string, std::string> m_folderByExtension;
    std::vector<Planned> m_planned;
    std::vector<Moved> m_moved;
    std::int64_t m_numbered = 0;
    std::int64_t m_failed = 0;
    std::map<std::string, std::int64_t> m_folderCounts;
};
