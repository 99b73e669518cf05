#include "platform/local_file_system.h"

#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"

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
//
// From its final rename until its original is gone, the copy carries a mark,
// the named stream below, naming the original as it was: its path, file
// index, length and times. A run cut short in between leaves both files; the
// next run finds the mark and removes the original instead of copying it
// again (finishInterruptedMove). A volume without named streams (FAT, exFAT,
// most network shares) gets no mark, and both files then stay, as before.
//
// Each step throws the system's failure, not yet told of a file (or its own
// words, where the system has none); moveByCopy tells it of the move once.

using namespace Qt::StringLiterals;

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED  // newer than MinGW's headers
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

namespace {

using namespace local_fs;

// The stream that marks a finished copy whose original is still to be removed.
constexpr std::wstring_view copyMark = L":varnel.copy-of";
constexpr DWORD longestMark = 64 * 1024;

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
            throw systemFailure(GetLastError());
        if (read == 0)
            return;
        for (DWORD written = 0; written < read;) {
            DWORD chunk = 0;
            if (!WriteFile(to, buffer.get() + written, read - written, &chunk, nullptr))
                throw systemFailure(GetLastError());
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
        throw systemFailure(error);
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
    throw systemFailure(error);
}

// What a file is, as far as its mark goes.
struct Identity {
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER changed{};  // when its data or attributes last changed; no program can set it
};

bool identify(HANDLE file, Identity &identity)
{
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(file, &identity.information)
        || !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return false;
    identity.changed = basic.ChangeTime;
    return true;
}

// The identity of the plain file at `path`; false for anything else.
bool identifyAt(const std::wstring &path, Identity &identity)
{
    const Handle file = open(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    return file && identify(file.get(), identity)
        && !(identity.information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

qint64 lengthOf(const Identity &identity)
{
    return (qint64(identity.information.nFileSizeHigh) << 32) | identity.information.nFileSizeLow;
}

bool sameWriteTime(const Identity &a, const Identity &b)
{
    return a.information.ftLastWriteTime.dwLowDateTime == b.information.ftLastWriteTime.dwLowDateTime
        && a.information.ftLastWriteTime.dwHighDateTime == b.information.ftLastWriteTime.dwHighDateTime;
}

// What the mark says of an original at `path`: its path, file index, length,
// and the times it was last written and changed.
QByteArray identityText(const QString &path, const Identity &identity)
{
    const auto number = [](DWORD high, DWORD low) -> QByteArray {
        return QByteArray::number((qulonglong(high) << 32) | low);
    };
    const BY_HANDLE_FILE_INFORMATION &i = identity.information;
    return "1 " + number(i.nFileIndexHigh, i.nFileIndexLow) + ' ' + QByteArray::number(lengthOf(identity)) + ' '
        + number(i.ftLastWriteTime.dwHighDateTime, i.ftLastWriteTime.dwLowDateTime) + ' '
        + QByteArray::number(qlonglong(identity.changed.QuadPart)) + ' ' + path.toUtf8();
}

// Marks `copy`; false when its volume keeps no named streams, which is not a
// reason to fail: the copy then goes unmarked.
bool writeMark(const std::wstring &copy, const QByteArray &identity)
{
    const std::wstring name = copy + std::wstring(copyMark);
    bool isStream = false;
    {
        const Handle mark = open(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
        if (!mark)
            return false;  // FAT and exFAT refuse the name
        // A stream is part of its file: the same file index on the same
        // volume. Where streams are unknown (Wine on a Unix folder) the name
        // made a plain file beside the copy, which goes at once.
        BY_HANDLE_FILE_INFORMATION ofMark{};
        Identity ofCopy;
        isStream = GetFileInformationByHandle(mark.get(), &ofMark) && identifyAt(copy, ofCopy)
            && ofMark.dwVolumeSerialNumber == ofCopy.information.dwVolumeSerialNumber
            && ofMark.nFileIndexHigh == ofCopy.information.nFileIndexHigh
            && ofMark.nFileIndexLow == ofCopy.information.nFileIndexLow;
        DWORD written = 0;
        if (isStream && WriteFile(mark.get(), identity.constData(), DWORD(identity.size()), &written, nullptr))
            FlushFileBuffers(mark.get());
    }
    if (!isStream)
        DeleteFileW(name.c_str());
    return isStream;
}

// The mark `path` carries; empty when it carries none.
QByteArray markOf(const std::wstring &path)
{
    const Handle mark = open(path + std::wstring(copyMark), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             OPEN_EXISTING, 0);
    QByteArray text(qsizetype(longestMark), Qt::Uninitialized);
    DWORD read = 0;
    if (!mark || !ReadFile(mark.get(), text.data(), longestMark, &read, nullptr))
        return {};
    return text.first(read);
}

// A copy that carries the original's read-only attribute keeps its streams
// as well: the attribute is lifted while the mark goes.
void removeMark(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) {
        const DWORD writable = attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(path.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL);
    }
    DeleteFileW((path + std::wstring(copyMark)).c_str());
    if (readOnly)
        SetFileAttributesW(path.c_str(), attributes);
}

} // namespace

void LocalFileSystem::moveByCopy(const QString &from, const QString &to)
{
    const QString folder = paths::directoryPart(to);
    try {
        if (from.contains(QChar(u'\0')) || to.contains(QChar(u'\0')))
            throw systemFailure(ERROR_INVALID_NAME);
        const std::wstring source = nativePath(from);
        Handle original = open(source, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
        if (!original)
            throw systemFailure(GetLastError());
        Identity identity;
        if (!identify(original.get(), identity))
            throw systemFailure(GetLastError());
        const BY_HANDLE_FILE_INFORMATION &information = identity.information;
        if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            throw systemFailure(ERROR_DIRECTORY_NOT_SUPPORTED);
        // A link is never turned into a copy of what it leads to.
        if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            throw FileSystemError(u"It is a link, which is not copied to another drive"_s, Kind::other,
                                  ERROR_NOT_SUPPORTED);
        // Copying an encrypted file elsewhere would decrypt it.
        if (information.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED)
            throw FileSystemError(u"It is encrypted, and a copy on another drive would not be"_s, Kind::other,
                                  ERROR_ENCRYPTION_FAILED);
        std::vector<std::wstring> streams = namedStreams(source);
        // A mark left on the original by a move of long ago says nothing of the copy.
        std::erase_if(streams, [](const std::wstring &stream) {
            return stream.size() >= copyMark.size() && std::wstring_view(stream).substr(0, copyMark.size()) == copyMark
                && (stream.size() == copyMark.size() || stream[copyMark.size()] == L':');
        });

        // Hidden from its creation, and written through a handle that can
        // write, which a copy carrying a read-only original's attribute would refuse.
        std::wstring temporary;
        Handle copy;
        for (int attempt = 1; !copy; ++attempt) {
            temporary = nativePath(paths::join(folder, newTemporaryCopyName()));
            copy = open(temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN);
            const DWORD error = copy ? ERROR_SUCCESS : GetLastError();
            if (!copy && ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == temporaryNameAttempts))
                throw systemFailure(error);
        }
        bool marked = false;
        try {
            copyContents(original.get(), copy.get());
            for (const std::wstring &stream : streams) {
                const Handle from = open(source + stream, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
                if (!from)
                    throw systemFailure(GetLastError());
                const Handle into = open(temporary + stream, GENERIC_WRITE, 0, CREATE_NEW, 0);
                if (!into)
                    throw systemFailure(GetLastError());
                copyContents(from.get(), into.get());
                if (!FlushFileBuffers(into.get()))
                    throw systemFailure(GetLastError());
            }
            marked = writeMark(temporary, identityText(from, identity));
            // Times are kept where the file system can store them; not a reason to fail.
            SetFileTime(copy.get(), &information.ftCreationTime, &information.ftLastAccessTime,
                        &information.ftLastWriteTime);
            if (!FlushFileBuffers(copy.get()))
                throw systemFailure(GetLastError());
            if (!CloseHandle(copy.release()))
                throw systemFailure(GetLastError());
            // Only the complete copy shows: the original's attributes replace "hidden".
            const DWORD attributes = information.dwFileAttributes & keptAttributes;
            if (!SetFileAttributesW(temporary.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
                throw systemFailure(GetLastError());
            // Named as renameFile() names a file: never onto anything.
            renameWithoutReplacing(temporary, nativePath(to));
        } catch (const FileSystemError &) {
            copy.reset();
            removeCopy(temporary);
            throw;
        }
        if (m_afterCopyNamed)
            m_afterCopyNamed();
        // The copy is durable under its name before the original goes.
        flushFolder(nativePath(folder));
        try {
            deleteThrough(original.get(), information.dwFileAttributes);
        } catch (const FileSystemError &) {
            removeCopy(nativePath(to));
            throw;
        }
        // The original is gone once its handle is closed; then the move is
        // whole, and the copy no longer the other half of anything.
        original.reset();
        if (marked)
            removeMark(nativePath(to));
    } catch (const FileSystemError &failure) {
        fail(u"Cannot move '"_s + from + u"' to"_s, to, failure);
    }
}

bool LocalFileSystem::finishInterruptedMove(const QString &from, const QString &candidate)
{
    if (from.contains(QChar(u'\0')) || candidate.contains(QChar(u'\0')))
        return false;
    const std::wstring source = nativePath(from);
    const std::wstring other = nativePath(candidate);
    Identity atSource;
    Identity atOther;
    if (!identifyAt(source, atSource) || !identifyAt(other, atOther) || lengthOf(atSource) != lengthOf(atOther)
        || !sameWriteTime(atSource, atOther))
        return false;
    // The copy of `from` got its name there; or `from` is itself the copy of
    // a move the other way (an unsort) whose original is `candidate`.
    const bool copyAtCandidate = markOf(other) == identityText(from, atSource);
    if (!copyAtCandidate && markOf(source) != identityText(candidate, atOther))
        return false;
    flushFolder(nativePath(paths::directoryPart(candidate)));
    try {
        removeFile(from);
    } catch (const FileSystemError &) {
        return false;
    }
    if (copyAtCandidate)
        removeMark(other);
    return true;
}
