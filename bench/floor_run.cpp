/*
 * Does the work with a simple loop of file-system calls that asks before it acts, as a base to
 * compare the engine with. A scan lists the folder and plans a destination for each file; sort()
 * consumes that plan and records the moves; unsort() reverses the record and scans again, so a new
 * plan is ready. Expected trouble with a single file is counted as failed, while unexpected
 * file-system errors throw and end the run.
 */
#include "floor_run.h"

// The floor is a loop of plain Linux calls; the benchmark is built on Linux only.
#ifndef __linux__
#error "The benchmark's floor is written for Linux"
#endif

#include "models/file_category.h"
#include "phase_stats.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>

namespace fs = std::filesystem;

namespace {

void check(const std::error_code &error, const std::string &what)
{
    if (error)
        throw std::runtime_error(what + ": " + error.message());
}

bool isFile(const std::string &path)
{
    // A missing path is an ordinary "no" here, while other errors, such as a denied permission,
    // throw. Links are followed, so a link to a regular file counts as a file.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found)
        check(error, path);
    return status.type() == fs::file_type::regular;
}

bool isDirectory(const std::string &path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found)
        check(error, path);
    return status.type() == fs::file_type::directory;
}

// The no-replace flag covers the gap between asking and moving: a target that appears meanwhile
// makes the rename fail instead of being overwritten.
bool renameNoReplace(const std::string &from, const std::string &to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

FloorRun::FloorRun(std::string folder)
    : m_folder(std::move(folder))
{
    for (const FileCategoryConfig *row : FileCategoryConfig::allCategories()) {
        // Keys are looked up in lower case, so the table's extensions must be written that way. An
        // extension listed in two rows keeps the first.
        for (const QString &extension : row->extensions)
            m_folderByExtension.emplace(extension.toStdString(), row->folderName.toStdString());
    }
}

void FloorRun::scanFiles()
{
    m_planned.clear();
    if (!isDirectory(m_folder))
        throw std::runtime_error(m_folder + " is no folder");

    // The listing is finished before the sizes are asked for, one question per file.
    std::vector<std::string> files;
    std::error_code error;
    for (fs::directory_iterator it(m_folder, error), end; it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            files.push_back(m_folder + '/' + it->path().filename().native());
    }
    // A failed step turns the iterator into the end, so the error shows up only after the loop.
    check(error, m_folder);

    const std::string others = FileCategoryConfig::allCategories().last()->folderName.toStdString();
    std::string key;
    for (const std::string &path : files) {
        const std::size_t nameStart = m_folder.size() + 1;
        const std::size_t dot = path.rfind('.');
        // With the folder /tmp/x names start at 7. In /tmp/x/.hidden_5 the last dot is at 7, a
        // leading dot and no extension; in /tmp/x/a.JPG it is at 8, giving the key jpg. A dot
        // before 7 belongs to the folder's path.
        if (dot == std::string::npos || dot <= nameStart)
            continue;  // no extension: left where it is
        key.assign(path, dot + 1);
        for (char &c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Downloads still being written are left where they are, as the
        // engine leaves them (the file set makes no other files it leaves).
        if (key == "part" || key == "crdownload" || key == "partial" || key == "opdownload" || key == "download")
            continue;
        const auto row = m_folderByExtension.find(key);
        const std::string &folderName = row == m_folderByExtension.end() ? others : row->second;
        std::string fileName = path.substr(nameStart);
        std::string folder = m_folder + '/' + folderName;
        std::string destination = folder + '/' + fileName;
        const std::uint64_t size = fs::file_size(path, error);
        check(error, path);
        m_planned.push_back({path, std::move(fileName), std::move(folder), std::move(destination), size});
    }
}

double FloorRun::scan()
{
    const auto start = std::chrono::steady_clock::now();
    scanFiles();
    return secondsSince(start);
}

double FloorRun::sort()
{
    const auto start = std::chrono::steady_clock::now();
    m_moved.clear();
    m_numbered = 0;
    m_failed = 0;
    m_folderCounts.clear();
    for (const Planned &file : m_planned) {
        // Asked again because the file may have gone since the scan.
        if (!isFile(file.source)) {
            ++m_failed;
            continue;
        }
        if (!isDirectory(file.folder)) {
            std::error_code error;
            fs::create_directories(file.folder, error);
            check(error, file.folder);
        }
        std::string target = file.destination;
        // Only a regular file counts as taken; a folder of that name is left for the rename to
        // refuse, and the file is then counted as failed.
        if (isFile(target)) {
            const std::size_t dot = file.fileName.rfind('.');
            const std::string base = file.fileName.substr(0, dot);
            const std::string extension = file.fileName.substr(dot);
            // The number goes before the last dot: for a.tar.gz the tries are a.tar_1.gz, then
            // a.tar_2.gz, until a name is free.
            for (std::int64_t n = 1; isFile(target); ++n)
                target = file.folder + '/' + base + '_' + std::to_string(n) + extension;
            ++m_numbered;
        }
        if (!renameNoReplace(file.source, target)) {
            ++m_failed;
            continue;
        }
        // Cuts the category folder's name back out of the full path, skipping the slash.
        ++m_folderCounts[file.folder.substr(m_folder.size() + 1)];
        m_moved.push_back({file.source, std::move(target)});
    }
    // The plan is spent; another sort needs a new scan first.
    m_planned.clear();
    return secondsSince(start);
}

// Leaves the sort's numbered and per-folder counts as they were and restarts only the failures. A
// file that cannot go back stays where it is and is not tried again, since the record is cleared.
double FloorRun::unsort()
{
    const auto start = std::chrono::steady_clock::now();
    m_failed = 0;
    for (const Moved &file : m_moved) {
        if (!isFile(file.destination) || !renameNoReplace(file.destination, file.source))
            ++m_failed;
    }
    m_moved.clear();
    scanFiles();
    return secondsSince(start);
}
