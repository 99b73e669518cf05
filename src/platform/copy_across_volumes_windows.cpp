#include "platform/copy_across_volumes_private.h"

#include "platform/native_path.h"
#include "platform/paths.h"

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

// The steps of a move to another drive that Windows takes its own way (the
// protocol is copy_across_volumes.cpp). The original is opened for reading
// and deleting and shared for reading only: a file that another program
// writes, or holds without letting it be deleted, fails at once, before a
// byte is copied, and while the copy is made nobody can change, rename or
// delete it, nor can another run hold it (holdFor()). Every named stream goes
// with the file (Zone.Identifier above all: the mark that it came from the
// internet, which SmartScreen and Office's Protected View read), and the
// original is deleted through the same handle. The mark is the named stream
// below; a volume without named streams (FAT, exFAT, most network shares)
// gets no mark.

using namespace Qt::StringLiterals;

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED  // newer than MinGW's headers
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

namespace {

using namespace local_fs;
using namespace volume_copy;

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


qint64 fileTime(const FILETIME &time)
{
    return qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// What a file is, as far as its mark goes; false when it cannot be told.
bool identify(HANDLE file, Identity &identity, BY_HANDLE_FILE_INFORMATION *information = nullptr)
{
    BY_HANDLE_FILE_INFORMATION own{};
    BY_HANDLE_FILE_INFORMATION &info = information ? *information : own;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(file, &info) || !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return false;
    identity.fileNumber = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.length = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.writtenAt = fileTime(info.ftLastWriteTime);
    // When its data or attributes last changed: no program can set it.
    identity.changedAt = qint64(basic.ChangeTime.QuadPart);
    // What another user could forge, the mark's secret keeps out; the
    // user's own folder (%LOCALAPPDATA%) is closed to others.
    identity.ownedByUser = true;
    return true;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
}

// The file at `path` as it is, links not followed; false when it cannot be opened.
bool informationAt(const std::wstring &path, BY_HANDLE_FILE_INFORMATION &information)
{
    const Handle file = open(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    return file && GetFileInformationByHandle(file.get(), &information);
}

// Marks `copy`; false when its volume keeps no named streams.
bool writeMark(const std::wstring &copy, const QByteArray &text)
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
        BY_HANDLE_FILE_INFORMATION ofCopy{};
        isStream = GetFileInformationByHandle(mark.get(), &ofMark) && informationAt(copy, ofCopy)
            && sameFile(ofMark, ofCopy);
        DWORD written = 0;
        if (isStream && WriteFile(mark.get(), text.constData(), DWORD(text.size()), &written, nullptr))
            FlushFileBuffers(mark.get());
    }
    if (!isStream)
        DeleteFileW(name.c_str());
    return isStream;
}

// A copy that carries the original's read-only attribute keeps its streams
// as well: the attribute is lifted while the mark goes.
void removeMarkAt(const std::wstring &path)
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

class WindowsCopy final : public Copy
{
public:
    WindowsCopy(Handle file, std::wstring temporary, const BY_HANDLE_FILE_INFORMATION &original)
        : m_file(std::move(file)), m_temporary(std::move(temporary)), m_original(original)
    {
        GetFileInformationByHandle(m_file.get(), &m_made);
    }

    HANDLE handle() const { return m_file.get(); }
    const std::wstring &temporary() const { return m_temporary; }

    bool mark(const QByteArray &text) override
    {
        m_marked = writeMark(m_temporary, text);
        return m_marked;
    }

    void complete() override
    {
        // Times are kept where the file system can store them; not a reason to fail.
        SetFileTime(m_file.get(), &m_original.ftCreationTime, &m_original.ftLastAccessTime,
                    &m_original.ftLastWriteTime);
        if (!FlushFileBuffers(m_file.get()))
            throw systemFailure(GetLastError());
        // Closed before its rename, which a handle that shares nothing would refuse.
        if (!CloseHandle(m_file.release()))
            throw systemFailure(GetLastError());
        // Only the complete copy shows: the original's attributes replace "hidden".
        const DWORD attributes = m_original.dwFileAttributes & keptAttributes;
        if (!SetFileAttributesW(m_temporary.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
            throw systemFailure(GetLastError());
    }

    void removeIfStillAt(const QString &path) noexcept override
    {
        m_file.reset();
        const std::wstring name = nativePath(path);
        BY_HANDLE_FILE_INFORMATION now{};
        if (!informationAt(name, now) || !sameFile(now, m_made))
            return;
        // A copy may carry the read-only attribute by now, which would stop DeleteFileW.
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(name.c_str());
    }

    void unmark(const QString &path) noexcept override
    {
        if (m_marked)
            removeMarkAt(nativePath(path));
    }

private:
    Handle m_file;
    std::wstring m_temporary;
    BY_HANDLE_FILE_INFORMATION m_original;
    BY_HANDLE_FILE_INFORMATION m_made{};
    bool m_marked = false;
};

class WindowsOriginal final : public Original
{
public:
    explicit WindowsOriginal(const QString &path) : m_source(nativePath(path))
    {
        m_file = open(m_source, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
        if (!m_file || !identify(m_file.get(), m_identity, &m_information))
            throw systemFailure(GetLastError());
        if (m_information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            throw systemFailure(ERROR_DIRECTORY_NOT_SUPPORTED);
        // A link is never turned into a copy of what it leads to.
        if (m_information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            throw FileSystemError(u"It is a link, which is not copied to another drive"_s, Kind::other,
                                  ERROR_NOT_SUPPORTED);
        // Copying an encrypted file elsewhere would decrypt it.
        if (m_information.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED)
            throw FileSystemError(u"It is encrypted, and a copy on another drive would not be"_s, Kind::other,
                                  ERROR_ENCRYPTION_FAILED);
        m_streams = namedStreams(m_source);
        // A mark left on the original by a move of long ago says nothing of the copy.
        std::erase_if(m_streams, [](const std::wstring &stream) {
            return stream.size() >= copyMark.size() && std::wstring_view(stream).substr(0, copyMark.size()) == copyMark
                && (stream.size() == copyMark.size() || stream[copyMark.size()] == L':');
        });
    }

    const Identity &identity() const override { return m_identity; }

    std::unique_ptr<Copy> copyTo(const QString &temporaryPath) override
    {
        // Hidden from its creation, and written through a handle that can
        // write, which a copy carrying a read-only original's attribute would refuse.
        std::wstring temporary = nativePath(temporaryPath);
        Handle file = open(temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN);
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                return nullptr;
            throw systemFailure(error);
        }
        auto copy = std::make_unique<WindowsCopy>(std::move(file), std::move(temporary), m_information);
        try {
            copyContents(m_file.get(), copy->handle());
            for (const std::wstring &stream : m_streams) {
                const Handle from = open(m_source + stream, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
                if (!from)
                    throw systemFailure(GetLastError());
                const Handle into = open(copy->temporary() + stream, GENERIC_WRITE, 0, CREATE_NEW, 0);
                if (!into)
                    throw systemFailure(GetLastError());
                copyContents(from.get(), into.get());
                if (!FlushFileBuffers(into.get()))
                    throw systemFailure(GetLastError());
            }
        } catch (const FileSystemError &) {
            copy->removeIfStillAt(temporaryPath);
            throw;
        }
        return copy;
    }

    // Held without sharing writes or deletion, the original cannot have changed.
    Now now() override { return Now::asCopied; }

    void remove() override
    {
        deleteThrough(m_file.get(), m_information.dwFileAttributes);
        // The original is gone once its handle is closed.
        m_file.reset();
    }

private:
    std::wstring m_source;
    Handle m_file;
    BY_HANDLE_FILE_INFORMATION m_information{};
    Identity m_identity;
    std::vector<std::wstring> m_streams;
};

class WindowsHold final : public Hold
{
public:
    explicit WindowsHold(Handle file) : m_file(std::move(file)) {}

private:
    Handle m_file;
};

} // namespace

namespace volume_copy {

std::unique_ptr<Original> openOriginal(const QString &path)
{
    return std::make_unique<WindowsOriginal>(path);
}

void flushFolder(const QString &folder) noexcept
{
    // Not every file system lets a folder be flushed; the copy is flushed already.
    if (const Handle handle = open(nativePath(folder), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS))
        FlushFileBuffers(handle.get());
}

std::optional<Identity> identifyAt(const QString &path) noexcept
{
    const Handle file = open(nativePath(path), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    Identity identity;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !identify(file.get(), identity, &information)
        || (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return std::nullopt;
    return identity;
}

QByteArray markOf(const QString &path) noexcept
{
    const Handle mark = open(nativePath(path) + std::wstring(copyMark), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
    QByteArray text(qsizetype(longestMark), Qt::Uninitialized);
    DWORD read = 0;
    if (!mark || !ReadFile(mark.get(), text.data(), longestMark, &read, nullptr))
        return {};
    return text.first(read);
}

void removeMark(const QString &path) noexcept
{
    removeMarkAt(nativePath(path));
}

std::unique_ptr<Hold> holdFor(const QString &path) noexcept
{
    // A run moving the file holds it shared for reading only: opening it
    // for deleting then fails. Deletion is shared, so that the holder may
    // remove it.
    Handle file = open(nativePath(path), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    return file ? std::make_unique<WindowsHold>(std::move(file)) : nullptr;
}

} // namespace volume_copy
