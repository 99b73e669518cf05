#include "relative_floor_run.h"

// A loop of plain Linux calls on folder handles; the benchmark is built on Linux only.
#ifndef __linux__
#error "The benchmark's folder-relative floor is written for Linux"
#endif

#include "models/file_category.h"
#include "phase_stats.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The type of `name` below `folder`, links followed; 0 when nothing is there.
mode_t typeAt(int folder, const char *name)
{
    struct stat status;
    if (::fstatat(folder, name, &status, 0) == 0)
        return status.st_mode & S_IFMT;
    if (errno == ENOENT || errno == ENOTDIR)
        return 0;
    fail(name);
}

bool isFileAt(int folder, const std::string &name)
{
    return typeAt(folder, name.c_str()) == S_IFREG;
}

bool isDirectoryAt(int folder, const std::string &name)
{
    return typeAt(folder, name.c_str()) == S_IFDIR;
}

} // namespace

RelativeFloorRun::RelativeFloorRun(std::string folder)
    : m_folder(std::move(folder))
{
    m_categoryHandles.fill(-1);
    const auto &rows = FileCategoryConfig::allCategories();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        m_folderNames.at(std::size_t(i)) = rows[i]->folderName.toStdString();
        for (const QString &extension : rows[i]->extensions)
            m_categoryByExtension.emplace(extension.toStdString(), std::size_t(i));
    }
}

RelativeFloorRun::~RelativeFloorRun()
{
    for (int handle : m_categoryHandles) {
        if (handle >= 0)
            ::close(handle);
    }
    if (m_folderHandle >= 0)
        ::close(m_folderHandle);
}

int RelativeFloorRun::categoryFolder(std::size_t category)
{
    int &handle = m_categoryHandles.at(category);
    if (handle < 0) {
        handle = ::openat(m_folderHandle, m_folderNames[category].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0)
            fail(m_folder + '/' + m_folderNames[category]);
    }
    return handle;
}

void RelativeFloorRun::scanFiles()
{
    m_planned.clear();
    // The folder's handle is opened once, by the first scan: opening it is
    // that scan's test that a folder is there; later scans ask the handle.
    if (m_folderHandle < 0) {
        m_folderHandle = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folderHandle < 0)
            fail(m_folder + " is no folder");
    } else {
        struct stat status;
        if (::fstat(m_folderHandle, &status) != 0 || !S_ISDIR(status.st_mode))
            fail(m_folder + " is no folder");
    }

    // The listing reads the handle's folder from its start; the stream gets
    // a handle of its own, which it closes.
    const int listingHandle = ::dup(m_folderHandle);
    if (listingHandle < 0)
        fail(m_folder);
    DIR *listing = ::fdopendir(listingHandle);
    if (!listing) {
        ::close(listingHandle);
        fail(m_folder);
    }
    ::rewinddir(listing);
    std::vector<std::string> files;
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        // Links, and entries whose type the file system does not tell, are
        // asked for the type of what they lead to, as the other floor does.
        const bool isFile = entry->d_type == DT_REG
            || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && isFileAt(m_folderHandle, entry->d_name));
        if (isFile)
            files.emplace_back(entry->d_name);
        errno = 0;
    }
    const int listingError = errno;
    ::closedir(listing);
    if (listingError != 0) {
        errno = listingError;
        fail(m_folder);
    }

    const std::size_t others = categoryCount - 1;
    std::string key;
    for (std::string &name : files) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            continue;  // no extension: left where it is
        key.assign(name, dot + 1);
        for (char &c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Downloads still being written are left where they are, as the
        // engine leaves them (the file set makes no other files it leaves).
        if (key == "part" || key == "crdownload" || key == "partial" || key == "opdownload" || key == "download")
            continue;
        const auto row = m_categoryByExtension.find(key);
        const std::size_t category = row == m_categoryByExtension.end() ? others : row->second;
        struct stat status;
        if (::fstatat(m_folderHandle, name.c_str(), &status, 0) != 0)
            fail(m_folder + '/' + name);
        m_planned.push_back({std::move(name), category, std::uint64_t(status.st_size)});
    }
}

double RelativeFloorRun::scan()
{
    const auto start = std::chrono::steady_clock::now();
    scanFiles();
    return secondsSince(start);
}

double RelativeFloorRun::sort()
{
    const auto start = std::chrono::steady_clock::now();
    m_moved.clear();
    m_numbered = 0;
    m_failed = 0;
    m_folderCounts.clear();
    for (const Planned &file : m_planned) {
        if (!isFileAt(m_folderHandle, file.name)) {
            ++m_failed;
            continue;
        }
        const std::string &folderName = m_folderNames[file.category];
        if (!isDirectoryAt(m_folderHandle, folderName) && ::mkdirat(m_folderHandle, folderName.c_str(), 0777) != 0)
            fail(m_folder + '/' + folderName);
        const int folder = categoryFolder(file.category);
        std::string target = file.name;
        if (isFileAt(folder, target)) {
            const std::size_t dot = file.name.rfind('.');
            const std::string base = file.name.substr(0, dot);
            const std::string extension = file.name.substr(dot);
            for (std::int64_t n = 1; isFileAt(folder, target); ++n)
                target = base + '_' + std::to_string(n) + extension;
            ++m_numbered;
        }
        if (::renameat2(m_folderHandle, file.name.c_str(), folder, target.c_str(), RENAME_NOREPLACE) != 0) {
            ++m_failed;
            continue;
        }
        ++m_folderCounts[folderName];
        m_moved.push_back({file.name, file.category, std::move(target)});
    }
    m_planned.clear();
    return secondsSince(start);
}

double RelativeFloorRun::unsort()
{
    const auto start = std::chrono::steady_clock::now();
    m_failed = 0;
    for (const Moved &file : m_moved) {
        const int folder = categoryFolder(file.category);
        if (!isFileAt(folder, file.destinationName)
            || ::renameat2(folder, file.destinationName.c_str(), m_folderHandle, file.sourceName.c_str(),
                           RENAME_NOREPLACE)
                != 0)
            ++m_failed;
    }
    m_moved.clear();
    scanFiles();
    return secondsSince(start);
}
