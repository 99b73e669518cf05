#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/paths.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

// The file layer's calls to Windows: every Win32 call of a rename and of the
// questions (see local_file_system.cpp for the shared part,
// copy_across_volumes_windows.cpp for the copy to another drive). Each is
// made on the path's "\\?\" form (nativePath()), so that it works at any
// depth and on every drive root: MinGW's std::filesystem goes through msvcrt,
// which cannot list a folder past 260 characters (it lists the current folder
// instead) nor look at a drive root in that form. Links are followed, except
// by entryExists(). A failure is thrown where the call fails, with
// GetLastError()'s code.

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED  // newer than MinGW's headers
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L  // "An operation is not supported on a directory."
#endif

namespace {

using namespace local_fs;

// The one mapping of a Win32 error to what a run reads from a failure.
Kind kindOfError(DWORD error)
{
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

// A name with a NUL in it would reach Windows cut short, naming another file.
void refuseNul(const QString &what, const QString &path)
{
    if (path.contains(QChar(u'\0')))
        fail(what, path, SystemCode(ERROR_INVALID_NAME));
}

// Codes that say nothing is at the name: a dangling link, a missing parent,
// a share that is not there.
bool isNotFound(SystemCode code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME
        || code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

// What a file is, as far as the questions go.
struct Facts {
    DWORD attributes = 0;
    qint64 size = 0;
};

// What the link `name` leads to, opened as the system opens a file for a
// program: through the link. Throws the system's failure (a link that leads
// nowhere among them), not yet told of a file.
Facts linkedFacts(const std::wstring &name)
{
    const HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw systemFailure(GetLastError());
    BY_HANDLE_FILE_INFORMATION information{};
    const bool read = GetFileInformationByHandle(handle, &information);
    const DWORD error = read ? DWORD(ERROR_SUCCESS) : GetLastError();
    CloseHandle(handle);
    if (!read)
        throw systemFailure(error);
    return {information.dwFileAttributes, qint64(information.nFileSizeHigh) << 32 | information.nFileSizeLow};
}

// What `name` leads to, a link followed the way the system follows it when
// the file is opened. Throws the system's failure, not yet told of a file.
Facts followedFacts(const std::wstring &name)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
        throw systemFailure(GetLastError());
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return linkedFacts(name);
    return {data.dwFileAttributes, qint64(data.nFileSizeHigh) << 32 | data.nFileSizeLow};
}

fs::file_type typeOf(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return fs::file_type::directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return fs::file_type::unknown;
    return fs::file_type::regular;
}

// Whether a folder is at `path`; false for anything else, and when that
// cannot be found out.
bool isFolderAt(const QString &path)
{
    try {
        return typeOf(followedFacts(nativePath(path)).attributes) == fs::file_type::directory;
    } catch (const FileSystemError &) {
        return false;
    }
}

// Creates the folder `path` and any missing parents; a folder already there
// counts as made. False when something else is in the way, at `path` or at a
// parent's name. Throws any other failure of the system, not yet told of a
// file.
bool createFolderWithParents(const QString &path)
{
    if (CreateDirectoryW(nativePath(path).c_str(), nullptr))
        return true;
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        // A missing parent: make it first (never past the root, where the
        // directory part of a path is the path itself).
        const QString parent = paths::directoryPart(path);
        if (parent == path || parent.size() >= path.size())
            throw systemFailure(error);
        if (!createFolderWithParents(parent))
            return false;
        if (CreateDirectoryW(nativePath(path).c_str(), nullptr))
            return true;
        error = GetLastError();
    }
    // Fine when it is a folder (a drive root answers "access denied").
    if ((error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) && isFolderAt(path))
        return true;
    if (error == ERROR_ALREADY_EXISTS)
        return false;
    throw systemFailure(error);
}

} // namespace

FileSystemError local_fs::systemFailure(SystemCode code)
{
    return FileSystemError(qt_error_string(int(code)), kindOfError(code), int(code));
}

FileSystemError local_fs::invalidName()
{
    return systemFailure(ERROR_INVALID_NAME);
}

LocalFileSystem::LocalFileSystem() = default;

LocalFileSystem::LocalFileSystem(void (*afterCopyNamed)())
{
    if (afterCopyNamed)
        m_afterCopyNamed = afterCopyNamed;
}
LocalFileSystem::~LocalFileSystem() = default;

fs::file_type LocalFileSystem::typeAt(const QString &what, const QString &path)
{
    refuseNul(what, path);
    try {
        return typeOf(followedFacts(nativePath(path)).attributes);
    } catch (const FileSystemError &failure) {
        if (isNotFound(SystemCode(failure.code())))
            return fs::file_type::not_found;
        fail(what, path, failure);
    }
}

ListedFiles LocalFileSystem::listFiles(const QString &path)
{
    const QString what = u"Cannot list the folder"_s;
    refuseNul(what, path);
    // Each entry of the listing carries its file's size, so a folder's files
    // are measured without opening any of them. Only a link is opened,
    // through to what it leads to: its entry tells of the link itself (no
    // size), not of its file.
    std::wstring prefix = nativePath(path);
    if (!prefix.empty() && prefix.back() != L'\\')
        prefix += L'\\';
    ListedFiles files;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((prefix + L'*').c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // An empty drive root has no "." and ".." to find.
        if (error == ERROR_FILE_NOT_FOUND)
            return files;
        fail(what, path, error);
    }
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            Facts facts{found.dwFileAttributes, qint64(found.nFileSizeHigh) << 32 | found.nFileSizeLow};
            bool isFile = true;
            if (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link: a file when it leads to one; a dangling link is not.
                try {
                    facts = linkedFacts(prefix + found.cFileName);
                } catch (const FileSystemError &) {
                    isFile = false;
                }
            }
            if (isFile && typeOf(facts.attributes) == fs::file_type::regular) {
                files.names.append(pathFromNative(name.data(), qsizetype(name.size())));
                files.sizes.append(facts.size);
            }
        }
        if (!FindNextFileW(search, &found)) {
            error = GetLastError();
            break;
        }
    }
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        fail(what, path, error);
    return files;
}

qint64 LocalFileSystem::fileLength(FileInFolder file)
{
    const QString what = u"Cannot read the size of"_s;
    const QString path = file.path();
    refuseNul(what, path);
    Facts facts;
    try {
        facts = followedFacts(nativePath(path));
    } catch (const FileSystemError &failure) {
        fail(what, path, failure);
    }
    if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY)
        fail(what, path, SystemCode(ERROR_DIRECTORY_NOT_SUPPORTED));
    return facts.size;
}

bool LocalFileSystem::createFolderAndParents(const QString &path)
{
    const QString what = u"Cannot create the folder"_s;
    refuseNul(what, path);
    try {
        return createFolderWithParents(path);
    } catch (const FileSystemError &failure) {
        fail(what, path, failure);
    }
}

// Nothing is held open between a run's calls here.
void LocalFileSystem::releaseFolders() {}

void LocalFileSystem::renameFile(FileInFolder from, FileInFolder to)
{
    const QString source = from.path();
    const QString target = to.path();
    try {
        if (source.contains(QChar(u'\0')) || target.contains(QChar(u'\0')))
            throw systemFailure(ERROR_INVALID_NAME);
        renameWithoutReplacing(nativePath(source), nativePath(target));
    } catch (const FileSystemError &failure) {
        // Put together only now: renames are the hot path of every sort.
        fail(u"Cannot move '"_s + source + u"' to"_s, target, failure);
    }
}

void LocalFileSystem::renameWithoutReplacing(const std::wstring &from, const std::wstring &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the file system itself refuses an
    // existing target (ERROR_ALREADY_EXISTS) in the same step as the rename,
    // on every file system Windows mounts (on a network share: as its server
    // keeps that promise), a name that differs only in letter case included;
    // nothing can slip in between a check and the rename, because there is
    // no check. Without MOVEFILE_COPY_ALLOWED a target on another volume
    // fails with ERROR_NOT_SAME_DEVICE (Kind::otherVolume), and the caller
    // copies.
    if (!MoveFileExW(from.c_str(), to.c_str(), 0))
        throw systemFailure(GetLastError());
}

void LocalFileSystem::renameByPath(const QString &from, const QString &to)
{
    renameWithoutReplacing(nativePath(from), nativePath(to));
}

bool LocalFileSystem::entryExists(const QString &path)
{
    const QString what = u"Cannot check"_s;
    refuseNul(what, path);
    // Attributes of the name itself: a link is not followed.
    if (GetFileAttributesW(nativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = GetLastError();
    if (isNotFound(error))
        return false;
    fail(what, path, error);
}

void LocalFileSystem::removeFile(const QString &path)
{
    refuseNul(u"Cannot delete"_s, path);
    const std::wstring name = nativePath(path);
    if (DeleteFileW(name.c_str()))
        return;
    DWORD error = GetLastError();
    // The read-only attribute does not keep a file from being moved by a
    // rename, so it does not keep the copy-then-delete fallback from
    // removing the original either; nor does it protect a copy that this
    // application made and must remove again.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & FILE_ATTRIBUTE_READONLY)) {
        const DWORD writable = attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
        if (SetFileAttributesW(name.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL)) {
            if (DeleteFileW(name.c_str()))
                return;
            error = GetLastError();
            SetFileAttributesW(name.c_str(), attributes);
        }
    }
    fail(u"Cannot delete"_s, path, error);
}
