#include "platform/windows_file_queries.h"

#ifdef Q_OS_WIN

#include "platform/native_path.h"
#include "platform/paths.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED  // newer than MinGW's headers
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L  // "An operation is not supported on a directory."
#endif

namespace {

bool isNotFound(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
        || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

// Attributes and size of what the link `name` leads to, opened as the
// system opens a file for a program: through the link.
DWORD linkedInformation(const std::wstring &name, DWORD &attributes, qint64 &size)
{
    const HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError();
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD error = GetFileInformationByHandle(handle, &information) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    attributes = information.dwFileAttributes;
    size = qint64(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    return error;
}

// Attributes and size of what `name` leads to, a link followed the way the
// system follows it when the file is opened.
DWORD followedInformation(const std::wstring &name, DWORD &attributes, qint64 &size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
        return GetLastError();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return linkedInformation(name, attributes, size);
    attributes = data.dwFileAttributes;
    size = qint64(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return ERROR_SUCCESS;
}

fs::file_type typeOf(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return fs::file_type::directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return fs::file_type::unknown;
    return fs::file_type::regular;
}

} // namespace

FileSystemError::Kind kindOfError(unsigned long error)
{
    using Kind = FileSystemError::Kind;
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return Kind::taken;
    case ERROR_FILE_NOT_FOUND:
        return Kind::notFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return Kind::folderMissing;
    case ERROR_NOT_SAME_DEVICE:
        return Kind::otherVolume;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return Kind::inUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return Kind::denied;
    case ERROR_FILENAME_EXCED_RANGE:
        return Kind::nameTooLong;
    default:
        return Kind::other;
    }
}

unsigned long entryAt(const QString &path, bool &exists)
{
    // Attributes of the name itself: a link is not followed.
    exists = GetFileAttributesW(nativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists)
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return isNotFound(error) ? ERROR_SUCCESS : error;
}

unsigned long fileTypeAt(const QString &path, fs::file_type &type)
{
    DWORD attributes = 0;
    qint64 size = 0;
    const DWORD error = followedInformation(nativePath(path), attributes, size);
    // A dangling link, a missing parent, a share that is not there: nothing is there.
    if (isNotFound(error)) {
        type = fs::file_type::not_found;
        return ERROR_SUCCESS;
    }
    if (error == ERROR_SUCCESS)
        type = typeOf(attributes);
    return error;
}

unsigned long fileSizeAt(const QString &path, qint64 &size)
{
    DWORD attributes = 0;
    const DWORD error = followedInformation(nativePath(path), attributes, size);
    if (error == ERROR_SUCCESS && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_DIRECTORY_NOT_SUPPORTED;
    return error;
}

unsigned long createFolderWithParents(const QString &path)
{
    if (CreateDirectoryW(nativePath(path).c_str(), nullptr))
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        // A missing parent: make it first (never past the root, where the
        // directory part of a path is the path itself).
        const QString parent = paths::directoryPart(path);
        if (parent == path || parent.size() >= path.size())
            return error;
        if (const DWORD parentError = createFolderWithParents(parent))
            return parentError;
        if (CreateDirectoryW(nativePath(path).c_str(), nullptr))
            return ERROR_SUCCESS;
        error = GetLastError();
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
        // Fine when it is a folder (a drive root answers "access denied").
        fs::file_type type = fs::file_type::none;
        if (fileTypeAt(path, type) == ERROR_SUCCESS && type == fs::file_type::directory)
            return ERROR_SUCCESS;
    }
    return error;
}

namespace {

// Calls `visit(name, isFile, size)` for each direct entry of `folder`, in
// listing order. The size is the one the listing gives: each entry carries
// it, so a folder's files are measured without opening any of them. Only a
// link is opened, through to what it leads to: its entry tells of the link
// itself (no size), not of its file.
template <typename Visit>
DWORD visitFolderEntries(const QString &folder, Visit visit)
{
    std::wstring prefix = nativePath(folder);
    if (!prefix.empty() && prefix.back() != L'\\')
        prefix += L'\\';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((prefix + L'*').c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // An empty drive root has no "." and ".." to find.
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            DWORD attributes = found.dwFileAttributes;
            qint64 size = qint64(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link: a file when it leads to one; a dangling link is not.
                if (linkedInformation(prefix + found.cFileName, attributes, size) != ERROR_SUCCESS)
                    attributes = FILE_ATTRIBUTE_DEVICE;
            }
            visit(pathFromNative(name.data(), qsizetype(name.size())), typeOf(attributes) == fs::file_type::regular,
                  size);
        }
        if (!FindNextFileW(search, &found)) {
            error = GetLastError();
            break;
        }
    }
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

} // namespace

unsigned long listFolderEntries(const QString &folder, const QString &entryPrefix, QList<DirectoryEntry> &entries)
{
    return visitFolderEntries(folder, [&](const QString &name, bool isFile, qint64) {
        entries.append({entryPrefix + name, isFile});
    });
}

unsigned long listFolderFilesWithSizes(const QString &folder, QStringList &names, QList<qint64> &sizes)
{
    return visitFolderEntries(folder, [&](QString name, bool isFile, qint64 size) {
        if (isFile) {
            names.append(std::move(name));
            sizes.append(size);
        }
    });
}

#endif
