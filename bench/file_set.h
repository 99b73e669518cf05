#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// A folder of many small files such as a Downloads folder holds: every
// category, unknown extensions, names without an extension, and names that a
// category folder already holds, so that the sort has to number them. The same
// count and seed always give the same files, byte for byte.
class FileSet
{
public:
    FileSet(std::int64_t count, std::uint64_t seed);

    // Writes every file below `folder`, which must exist and be empty.
    void write(const std::filesystem::path &folder) const;
    // Removes the category folders that a sort created and its unsort left
    // empty, so that the next round starts from the written state.
    void reset(const std::filesystem::path &folder) const;
    // Empty when `folder` holds exactly the written files, each with its own
    // bytes at its own path, and no other file or folder; else what differs.
    std::string verify(const std::filesystem::path &folder) const;

    std::int64_t fileCount() const { return m_topLevelCount; }
    // Files with an extension: those a scan plans.
    std::int64_t plannedCount() const { return m_plannedCount; }
    // Planned files whose name is already taken in their category folder.
    std::int64_t numberedCount() const { return m_numberedCount; }
    // Planned files per category display name.
    const QMap<QString, std::int64_t> &categoryCounts() const { return m_categoryCounts; }

private:
    struct File {
        std::string relativePath;  // "name" or "Folder/name"
        std::uint32_t size;
        std::uint64_t contentSeed;
    };
    static void fillContent(const File &file, std::string &bytes);
    void add(std::string relativePath, std::uint64_t &random);

    std::vector<File> m_files;
    std::unordered_map<std::string, std::size_t> m_indexByPath;
    std::set<std::string> m_folders;  // category folders that exist before the sort
    std::int64_t m_topLevelCount = 0;
    std::int64_t m_plannedCount = 0;
    std::int64_t m_numberedCount = 0;
    QMap<QString, std::int64_t> m_categoryCounts;
};
