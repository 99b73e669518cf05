#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"
#include "platform/windows_file_queries.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <windows.h>

// The file layer's calls to Windows (see local_file_system.cpp for the shared part).

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

using namespace local_fs;

// A failed Win32 call, with GetLastError()'s code.
[[noreturn]] void failWith(const QString &what, const QString &path, DWORD code)
{
    const Kind kind = code == ERROR_FILENAME_EXCED_RANGE ? Kind::nameTooLong : Kind::other;
    fail(what, path, qt_error_string(int(code)), kind);
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle openHandle(HANDLE handle)
{
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The attributes a copy takes over from its original.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
    | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD copyContents(HANDLE from, HANDLE to)
{
    const auto buffer = std::make_unique<char[]>(copyChunk);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from, buffer.get(), DWORD(copyChunk), &read, nullptr))
            return GetLastError();
        if (read == 0)
            return ERROR_SUCCESS;
        for (DWORD written = 0; written < read;) {
            DWORD chunk = 0;
            if (!WriteFile(to, buffer.get() + written, read - written, &chunk, nullptr))
                return GetLastError();
            written += chunk;
        }
    }
}

// A temporary copy may carry the read-only attribute by now, which would
// stop DeleteFileW.
void removeTemporary(const std::wstring &path)
{
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

} // namespace

LocalFileSystem::LocalFileSystem() = default;
LocalFileSystem::~LocalFileSystem() = default;

// The type of whatever `path` leads to, links followed; "not found" is an
// answer, any other trouble is a failure.
fs::file_type LocalFileSystem::typeAt(const QString &what, const QString &path)
{
    fs::file_type type = fs::file_type::none;
    if (const DWORD error = fileTypeAt(path, type))
        failWith(what, path, error);
    return type;
}

QList<DirectoryEntry> LocalFileSystem::listDirectory(const QString &path)
{
    QList<DirectoryEntry> entries;
    if (const DWORD error = listFolderEntries(path, paths::join(path, QString()), entries))
        failWith(u"Cannot list the folder"_s, path, error);
    return entries;
}

QStringList LocalFileSystem::listFileNames(const QString &path)
{
    QStringList names;
    if (const DWORD error = listFolderFileNames(path, names))
        failWith(u"Cannot list the folder"_s, path, error);
    return names;
}

qint64 LocalFileSystem::fileLength(const QString &path)
{
    qint64 size = 0;
    if (const DWORD error = fileSizeAt(path, size))
        failWith(u"Cannot read the size of"_s, path, error);
    return size;
}

void LocalFileSystem::createFolderAndParents(const QString &path)
{
    if (const DWORD error = createFolderWithParents(path); error && error != ERROR_ALREADY_EXISTS)
        failWith(u"Cannot create the folder"_s, path, error);
}

void LocalFileSystem::renameFile(const QString &from, const QString &to)
{
    // Put together only when needed: renames are the hot path of every sort.
    const auto what = [&from] { return QString(u"Cannot move '"_s + from + u"' to"_s); };
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused; without
    // MOVEFILE_COPY_ALLOWED a move to another volume fails, and the caller copies.
    if (!MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), 0))
        failWith(what(), to, GetLastError());
}

// The copy is written under a temporary name of ours in the target folder
// (see temporary_copy_name.h), created only where no file is, flushed to the
// disk and only then renamed, without replacing anything, to `to`. Any
// failure removes the temporary file again. A folder that refuses writing
// fails at the first step, before any data is read.
void LocalFileSystem::copyFile(const QString &from, const QString &to)
{
    const auto what = [&from] { return QString(u"Cannot copy '"_s + from + u"' to"_s); };
    const QString folder = paths::directoryPart(to);
    // Written by hand rather than with CopyFile2: the temporary file must be
    // hidden from its creation, and flushed through a handle that can write,
    // which a copy carrying a read-only original's attribute would refuse.
    const Handle source = openHandle(CreateFileW(nativePath(from).c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source)
        failWith(what(), to, GetLastError());
    BY_HANDLE_FILE_INFORMATION original{};
    if (!GetFileInformationByHandle(source.get(), &original))
        failWith(what(), to, GetLastError());

    std::wstring temporary;
    Handle target;
    for (int attempt = 1; !target; ++attempt) {
        temporary = nativePath(paths::join(folder, newTemporaryCopyName()));
        target = openHandle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        const DWORD error = target ? ERROR_SUCCESS : GetLastError();
        if (!target && ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == temporaryNameAttempts))
            failWith(what(), to, error);
    }

    DWORD error = copyContents(source.get(), target.get());
    if (error == ERROR_SUCCESS) {
        // Times are kept where the file system can store them; not a reason to fail.
        SetFileTime(target.get(), &original.ftCreationTime, &original.ftLastAccessTime, &original.ftLastWriteTime);
        if (!FlushFileBuffers(target.get()))
            error = GetLastError();
    }
    if (!CloseHandle(target.release()) && error == ERROR_SUCCESS)
        error = GetLastError();
    // Only the complete copy shows: the original's attributes replace "hidden".
    if (error == ERROR_SUCCESS) {
        const DWORD attributes = original.dwFileAttributes & keptAttributes;
        if (!SetFileAttributesW(temporary.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
            error = GetLastError();
    }
    if (error == ERROR_SUCCESS && !MoveFileExW(temporary.c_str(), nativePath(to).c_str(), 0))
        error = GetLastError();
    if (error != ERROR_SUCCESS) {
        removeTemporary(temporary);
        failWith(what(), to, error);
    }
}

void LocalFileSystem::removeFile(const QString &path)
{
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
    failWith(u"Cannot delete"_s, path, error);
}
