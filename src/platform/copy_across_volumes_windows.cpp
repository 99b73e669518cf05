#include "platform/local_file_system.h"

#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"
#include "platform/windows_file_queries.h"

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

// A move to another volume on Windows (see file_system.h for what it
// promises). The original is opened for reading and deleting and shared for
// reading only: a file that another program writes, or holds without letting
// it be deleted, fails at once, before a byte is copied, and while the copy
// is made nobody can change, rename or delete it. Every named stream goes
// with the file (Zone.Identifier above all: the mark that it came from the
// internet, which SmartScreen and Office's Protected View read), and the
// original is deleted through the same handle.

using namespace Qt::StringLiterals;

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED  // newer than MinGW's headers
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

namespace {

using namespace local_fs;

struct Failure {
    DWORD error;
    QString reason;  // when the system has no word for it
};

[[noreturn]] void failBy(DWORD error)
{
    throw Failure{error, {}};
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle open(const std::wstring &name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    const HANDLE handle = CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The attributes a copy takes over from its original.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
    | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

void copyContents(HANDLE from, HANDLE to)
{
    const auto buffer = std::make_unique<char[]>(copyChunk);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from, buffer.get(), DWORD(copyChunk), &read, nullptr))
            failBy(GetLastError());
        if (read == 0)
            return;
        for (DWORD written = 0; written < read;) {
            DWORD chunk = 0;
            if (!WriteFile(to, buffer.get() + written, read - written, &chunk, nullptr))
                failBy(GetLastError());
            written += chunk;
        }
    }
}

// The names of the file's named streams (":Zone.Identifier:$DATA"), without
// the unnamed one that holds its data. A volume that keeps no streams (FAT)
// has none.
std::vector<std::wstring> namedStreams(const std::wstring &file)
{
    std::vector<std::wstring> names;
    WIN32_FIND_STREAM_DATA stream{};
    const HANDLE search = FindFirstStreamW(file.c_str(), FindStreamInfoStandard, &stream, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED
            || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED)
            return names;
        // Streams that cannot be read are not left behind: the file fails.
        failBy(error);
    }
    DWORD error = ERROR_SUCCESS;
    do {
        if (std::wstring_view(stream.cStreamName) != L"::$DATA")
            names.emplace_back(stream.cStreamName);
    } while (FindNextStreamW(search, &stream) || (error = GetLastError()) != ERROR_HANDLE_EOF);
    FindClose(search);
    return names;
}

// A temporary copy may carry the read-only attribute by now, which would
// stop DeleteFileW.
void removeCopy(const std::wstring &path)
{
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

void flushFolder(const std::wstring &folder)
{
    // Not every file system lets a folder be flushed; the copy is flushed already.
    if (const Handle handle = open(folder, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS))
        FlushFileBuffers(handle.get());
}

// Marks the original for deletion through its handle; a read-only original
// is deleted all the same, as a rename would have moved it.
void deleteThrough(HANDLE original, DWORD attributes)
{
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (SetFileInformationByHandle(original, FileDispositionInfo, &disposition, sizeof disposition))
        return;
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO basic{};
        if (GetFileInformationByHandleEx(original, FileBasicInfo, &basic, sizeof basic)) {
            const DWORD writable = attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
            basic.FileAttributes = writable ? writable : FILE_ATTRIBUTE_NORMAL;
            if (SetFileInformationByHandle(original, FileBasicInfo, &basic, sizeof basic)) {
                if (SetFileInformationByHandle(original, FileDispositionInfo, &disposition, sizeof disposition))
                    return;
                error = GetLastError();
                basic.FileAttributes = attributes;
                SetFileInformationByHandle(original, FileBasicInfo, &basic, sizeof basic);
            }
        }
    }
    failBy(error);
}

} // namespace

void LocalFileSystem::moveByCopy(const QString &from, const QString &to)
{
    const QString folder = paths::directoryPart(to);
    try {
        if (from.contains(QChar(u'\0')) || to.contains(QChar(u'\0')))
            failBy(ERROR_INVALID_NAME);
        const std::wstring source = nativePath(from);
        const Handle original = open(source, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
        if (!original)
            failBy(GetLastError());
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(original.get(), &information))
            failBy(GetLastError());
        if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            failBy(ERROR_DIRECTORY_NOT_SUPPORTED);
        // A link is never turned into a copy of what it leads to.
        if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            throw Failure{ERROR_NOT_SUPPORTED, u"It is a link, which is not copied to another drive"_s};
        // Copying an encrypted file elsewhere would decrypt it.
        if (information.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED)
            throw Failure{ERROR_ENCRYPTION_FAILED, u"It is encrypted, and a copy on another drive would not be"_s};
        const std::vector<std::wstring> streams = namedStreams(source);

        // Hidden from its creation, and written through a handle that can
        // write, which a copy carrying a read-only original's attribute would refuse.
        std::wstring temporary;
        Handle copy;
        for (int attempt = 1; !copy; ++attempt) {
            temporary = nativePath(paths::join(folder, newTemporaryCopyName()));
            copy = open(temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN);
            const DWORD error = copy ? ERROR_SUCCESS : GetLastError();
            if (!copy && ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == temporaryNameAttempts))
                failBy(error);
        }
        try {
            copyContents(original.get(), copy.get());
            for (const std::wstring &stream : streams) {
                const Handle from = open(source + stream, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
                if (!from)
                    failBy(GetLastError());
                const Handle into = open(temporary + stream, GENERIC_WRITE, 0, CREATE_NEW, 0);
                if (!into)
                    failBy(GetLastError());
                copyContents(from.get(), into.get());
                if (!FlushFileBuffers(into.get()))
                    failBy(GetLastError());
            }
            // Times are kept where the file system can store them; not a reason to fail.
            SetFileTime(copy.get(), &information.ftCreationTime, &information.ftLastAccessTime,
                        &information.ftLastWriteTime);
            if (!FlushFileBuffers(copy.get()))
                failBy(GetLastError());
            if (!CloseHandle(copy.release()))
                failBy(GetLastError());
            // Only the complete copy shows: the original's attributes replace "hidden".
            const DWORD attributes = information.dwFileAttributes & keptAttributes;
            if (!SetFileAttributesW(temporary.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
                failBy(GetLastError());
            if (!MoveFileExW(temporary.c_str(), nativePath(to).c_str(), 0))
                failBy(GetLastError());
        } catch (const Failure &) {
            copy.reset();
            removeCopy(temporary);
            throw;
        }
        // The copy is durable under its name before the original goes.
        flushFolder(nativePath(folder));
        try {
            deleteThrough(original.get(), information.dwFileAttributes);
        } catch (const Failure &) {
            removeCopy(nativePath(to));
            throw;
        }
    } catch (const Failure &failure) {
        fail(u"Cannot move '"_s + from + u"' to"_s, to,
             failure.reason.isEmpty() ? qt_error_string(int(failure.error)) : failure.reason,
             kindOfError(failure.error));
    }
}
