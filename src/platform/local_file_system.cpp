#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
#include "platform/native_path.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"
#include "platform/windows_file_queries.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

// Every name handed to the system here comes from nativePath() or
// nativeFsPath(), and every listed name goes through pathFromNative(): no
// other conversion, so that a name that is not valid text still names its file.

namespace {

using Kind = FileSystemError::Kind;

// New names tried for a copy's temporary file when the random one is taken.
constexpr int temporaryNameAttempts = 8;
// How much of a file a copy holds in memory at a time.
constexpr qsizetype copyChunk = 1 << 20;

#ifndef Q_OS_WIN
// The last component of a listed entry's path, as path text, without making a
// path object for it. (Windows lists through windows_file_queries.h.)
QString entryName(const fs::path &entry)
{
    const auto &native = entry.native();
    const auto cut = native.rfind('/');
    const std::size_t start = cut == native.npos ? 0 : cut + 1;
    return pathFromNative(native.data() + start, qsizetype(native.size() - start));
}
#endif

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason, Kind kind = Kind::other)
{
    // The message is shown to people: a name's bytes that are not text show
    // as replacement characters.
    throw FileSystemError(displayableText(what + u" '"_s + path + u"': "_s + reason), kind);
}

[[noreturn]] void fail(const QString &what, const QString &path, const std::error_code &error)
{
    const Kind kind = error == std::errc::filename_too_long ? Kind::nameTooLong : Kind::other;
    fail(what, path, QString::fromLocal8Bit(error.message()), kind);
}

#ifdef Q_OS_WIN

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

#else

[[noreturn]] void failWith(const QString &what, const QString &path, int code)
{
    fail(what, path, qt_error_string(code), code == ENAMETOOLONG ? Kind::nameTooLong : Kind::other);
}

// Moves `source` to `target` unless something is at `target` already.
// Returns 0, or the errno of the failure.
int renameWithoutReplacing(const char *source, const char *target)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without RENAME_NOREPLACE: link() refuses an existing target too.
    if (::link(source, target) != 0)
        return errno;
    if (::unlink(source) != 0) {
        const int unlinkError = errno;
        ::unlink(target);
        return unlinkError;
    }
    return 0;
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd)
    {
        close();
        m_fd = fd;
    }
    // 0, or the errno of a failed close (a late write error on some file systems).
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Returns 0, or the errno of the failure.
int copyContents(int from, int to)
{
    const auto buffer = std::make_unique<char[]>(copyChunk);
    for (;;) {
        const ssize_t read = ::read(from, buffer.get(), copyChunk);
        if (read == 0)
            return 0;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t written = 0; written < read;) {
            const ssize_t chunk = ::write(to, buffer.get() + written, std::size_t(read - written));
            if (chunk < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += chunk;
        }
    }
}

// The original's permissions and times on its copy. Set-user-ID and
// set-group-ID are left off, as the copy belongs to whoever made it. Neither
// is a reason to fail: a file system that cannot store them (FAT, some shares)
// still gets the copy, as a move by `mv` does.
void keepModeAndTimes(int fd, const struct stat &original)
{
    ::fchmod(fd, original.st_mode & 01777);
#ifdef Q_OS_DARWIN
    const timespec times[2] = {original.st_atimespec, original.st_mtimespec};
#else
    const timespec times[2] = {original.st_atim, original.st_mtim};
#endif
    ::futimens(fd, times);
}

#endif

// The type of whatever `path` leads to, links followed; "not found" is an
// answer, any other trouble is a failure.
fs::file_type typeAt(const QString &what, const QString &path)
{
#ifdef Q_OS_WIN
    fs::file_type type = fs::file_type::none;
    if (const DWORD error = fileTypeAt(path, type))
        failWith(what, path, error);
    return type;
#else
    std::error_code error;
    const fs::file_status status = fs::status(nativeFsPath(path), error);
    if (error && status.type() != fs::file_type::not_found)
        fail(what, path, error);
    return status.type();
#endif
}

} // namespace

bool LocalFileSystem::directoryExists(const QString &path)
{
    return typeAt(u"Cannot check the folder"_s, path) == fs::file_type::directory;
}

QList<DirectoryEntry> LocalFileSystem::listDirectory(const QString &path)
{
#ifdef Q_OS_WIN
    QList<DirectoryEntry> entries;
    if (const DWORD error = listFolderEntries(path, paths::join(path, QString()), entries))
        failWith(u"Cannot list the folder"_s, path, error);
    return entries;
#else
    std::error_code error;
    fs::directory_iterator it(nativeFsPath(path), error);
    if (error)
        fail(u"Cannot list the folder"_s, path, error);

    // Every entry's path is this plus its name, as paths::join() puts them.
    const QString prefix = paths::join(path, QString());
    QList<DirectoryEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // is_regular_file() follows links; a dangling link is simply not a file.
        std::error_code typeError;
        const bool isFile = it->is_regular_file(typeError);
        entries.append({prefix + entryName(it->path()), isFile});
    }
    if (error)
        fail(u"Cannot list the folder"_s, path, error);
    return entries;
#endif
}

qint64 LocalFileSystem::fileLength(const QString &path)
{
#ifdef Q_OS_WIN
    qint64 size = 0;
    if (const DWORD error = fileSizeAt(path, size))
        failWith(u"Cannot read the size of"_s, path, error);
    return size;
#else
    std::error_code error;
    const auto size = fs::file_size(nativeFsPath(path), error);
    if (error)
        fail(u"Cannot read the size of"_s, path, error);
    return static_cast<qint64>(size);
#endif
}

bool LocalFileSystem::fileExists(const QString &path)
{
    return typeAt(u"Cannot check the file"_s, path) == fs::file_type::regular;
}

void LocalFileSystem::createDirectory(const QString &path)
{
#ifdef Q_OS_WIN
    if (const DWORD error = createFolderWithParents(path); error && error != ERROR_ALREADY_EXISTS)
        failWith(u"Cannot create the folder"_s, path, error);
#else
    std::error_code error;
    fs::create_directories(nativeFsPath(path), error);
    if (error)
        fail(u"Cannot create the folder"_s, path, error);
#endif
    // Something of that name may be there that is not a folder.
    if (!directoryExists(path))
        fail(u"Cannot create the folder"_s, path, u"A file of that name is in the way"_s);
}

void LocalFileSystem::renameFile(const QString &from, const QString &to)
{
    // Put together only when needed: renames are the hot path of every sort.
    const auto what = [&from] { return QString(u"Cannot move '"_s + from + u"' to"_s); };
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused; without
    // MOVEFILE_COPY_ALLOWED a move to another volume fails, and the caller copies.
    if (!MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), 0))
        failWith(what(), to, GetLastError());
#else
    if (const int error = renameWithoutReplacing(nativePath(from).constData(), nativePath(to).constData()))
        failWith(what(), to, error);
#endif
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
#ifdef Q_OS_WIN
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
#else
    const Descriptor source(::open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.isOpen())
        failWith(what(), to, errno);
    struct stat original{};
    if (::fstat(source.get(), &original) != 0)
        failWith(what(), to, errno);
    if (!S_ISREG(original.st_mode))
        fail(what(), to, u"Not a file"_s);

    QByteArray temporary;
    Descriptor target(-1);
    for (int attempt = 1; !target.isOpen(); ++attempt) {
        temporary = nativePath(paths::join(folder, newTemporaryCopyName()));
        // Readable by its maker only until it is complete.
        target.reset(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!target.isOpen() && (errno != EEXIST || attempt == temporaryNameAttempts))
            failWith(what(), to, errno);
    }

    int error = copyContents(source.get(), target.get());
    if (error == 0) {
        keepModeAndTimes(target.get(), original);
        if (::fsync(target.get()) != 0)
            error = errno;
    }
    if (const int closeError = target.close(); error == 0)
        error = closeError;
    if (error == 0)
        error = renameWithoutReplacing(temporary.constData(), nativePath(to).constData());
    if (error != 0) {
        ::unlink(temporary.constData());
        failWith(what(), to, error);
    }
#endif
}

void LocalFileSystem::deleteFile(const QString &path)
{
    if (typeAt(u"Cannot delete"_s, path) == fs::file_type::directory)
        fail(u"Cannot delete"_s, path, u"It is a folder"_s);
#ifdef Q_OS_WIN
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
#else
    if (::unlink(nativePath(path).constData()) != 0)
        failWith(u"Cannot delete"_s, path, errno);
#endif
}
