#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
#include "platform/folder_handles_linux.h"
#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/no_replace_rename_linux.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file layer's calls to Linux (see local_file_system.cpp for the shared
// part). Questions name their file relative to the folder it lies in, through
// the handles of folder_handles_linux.h; changes name it by its whole path.

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

using namespace local_fs;

[[noreturn]] void failWith(const QString &what, const QString &path, int code)
{
    fail(what, path, qt_error_string(code), code == ENAMETOOLONG ? Kind::nameTooLong : Kind::other);
}

// For the questions, which have always been worded as std::filesystem words
// the system's errors.
[[noreturn]] void failWithCode(const QString &what, const QString &path, int code)
{
    fail(what, path, std::error_code(code, std::generic_category()));
}

fs::file_type typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return fs::file_type::regular;
    if (S_ISDIR(mode))
        return fs::file_type::directory;
    if (S_ISCHR(mode))
        return fs::file_type::character;
    if (S_ISBLK(mode))
        return fs::file_type::block;
    if (S_ISFIFO(mode))
        return fs::file_type::fifo;
    if (S_ISSOCK(mode))
        return fs::file_type::socket;
    return fs::file_type::unknown;
}

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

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
    const timespec times[2] = {original.st_atim, original.st_mtim};
    ::futimens(fd, times);
}

// A change that fails may have been decided on an answer about a folder that
// has just moved away: the handles are looked at again before the next question.
class RefreshWhenFailed
{
public:
    explicit RefreshWhenFailed(FolderHandles &folders)
        : m_folders(folders)
        , m_exceptions(std::uncaught_exceptions())
    {
    }
    ~RefreshWhenFailed()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            m_folders.refresh();
    }
    RefreshWhenFailed(const RefreshWhenFailed &) = delete;
    RefreshWhenFailed &operator=(const RefreshWhenFailed &) = delete;

private:
    FolderHandles &m_folders;
    int m_exceptions;
};

} // namespace

LocalFileSystem::LocalFileSystem()
    : LocalFileSystem(systemNoReplacePrimitives())
{
}

LocalFileSystem::LocalFileSystem(NoReplacePrimitives primitives)
    : m_primitives(primitives)
    , m_folders(std::make_unique<FolderHandles>())
{
}

LocalFileSystem::~LocalFileSystem() = default;

void LocalFileSystem::releaseFolders()
{
    m_folders->releaseAll();
}

int LocalFileSystem::statusOf(FileInFolder file, struct stat &status)
{
    // errno is read while the name's bytes still live: freeing them comes after.
    if (const int folder = m_folders->folderOf(file); folder >= 0) {
        const NativeName name(file.name);
        return ::fstatat(folder, name.get(), &status, 0) == 0 ? 0 : errno;
    }
    const NativeName path(file.prefix, file.name);
    return ::stat(path.get(), &status) == 0 ? 0 : errno;
}

fs::file_type LocalFileSystem::typeIn(const QString &what, FileInFolder file)
{
    struct stat status{};
    if (const int error = statusOf(file, status)) {
        if (error == ENOENT || error == ENOTDIR)
            return fs::file_type::not_found;
        failWithCode(what, file.path(), error);
    }
    return typeOf(status.st_mode);
}

fs::file_type LocalFileSystem::typeAt(const QString &what, const QString &path)
{
    return typeIn(what, FileInFolder::ofPath(path));
}

bool LocalFileSystem::fileExistsIn(FileInFolder file)
{
    return typeIn(u"Cannot check the file"_s, file) == fs::file_type::regular;
}

qint64 LocalFileSystem::fileLengthIn(FileInFolder file)
{
    struct stat status{};
    int error = statusOf(file, status);
    if (error == 0 && !S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
    if (error != 0)
        failWithCode(u"Cannot read the size of"_s, file.path(), error);
    return static_cast<qint64>(status.st_size);
}


// Calls `visit(name, length, isFile)` for every entry of the folder at
// `path` but "." and "..", through the folder's handle when one is held.
template<typename Visit>
void LocalFileSystem::visitFolder(const QString &path, Visit &&visit)
{
    const int held = m_folders->folder(path);
    const int fd = held >= 0 ? ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : ::open(NativeName(path).get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        failWithCode(u"Cannot list the folder"_s, path, errno);
    const std::unique_ptr<DIR, DirectoryCloser> directory(::fdopendir(fd));
    if (!directory) {
        const int error = errno;
        ::close(fd);
        failWithCode(u"Cannot list the folder"_s, path, error);
    }

    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(directory.get());
        if (!entry) {
            if (errno != 0)
                failWithCode(u"Cannot list the folder"_s, path, errno);
            break;
        }
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Links are followed; a dangling link is simply not a file.
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status{};
            isFile = ::fstatat(fd, name, &status, 0) == 0 && S_ISREG(status.st_mode);
        }
        visit(name, qsizetype(std::strlen(name)), isFile);
    }
}

QList<DirectoryEntry> LocalFileSystem::listDirectory(const QString &path)
{
    // Every entry's path is this plus its name, as paths::join() puts them.
    const QString prefix = paths::join(path, QString());
    QList<DirectoryEntry> entries;
    visitFolder(path, [&](const char *name, qsizetype length, bool isFile) {
        entries.append({prefix + pathFromNative(name, length), isFile});
    });
    return entries;
}

QStringList LocalFileSystem::listFileNames(const QString &path)
{
    QStringList names;
    visitFolder(path, [&](const char *name, qsizetype length, bool isFile) {
        if (isFile)
            names.append(pathFromNative(name, length));
    });
    return names;
}

qint64 LocalFileSystem::fileLength(const QString &path)
{
    return fileLengthIn(FileInFolder::ofPath(path));
}

void LocalFileSystem::createFolderAndParents(const QString &path)
{
    // The questions after it must see the new folder, and none may still go
    // to a folder that was moved away.
    m_folders->refresh();
    std::error_code error;
    fs::create_directories(nativeFsPath(path), error);
    m_folders->forgetMissingFolders();
    if (error)
        fail(u"Cannot create the folder"_s, path, error);
}

// The changes below name every file by its whole path, never through a folder
// handle: they act on whatever is at that path at that instant, exactly as if
// no handle were held.

// A folder's prefix and a name are put together into the whole path's bytes
// on the stack: renames are the hot path of every sort.
void LocalFileSystem::renameFileIn(FileInFolder from, FileInFolder to)
{
    const RefreshWhenFailed refresh(*m_folders);
    if (const int error = renameWithoutReplacing(m_primitives, AT_FDCWD, NativeName(from.prefix, from.name).get(),
                                                  AT_FDCWD, NativeName(to.prefix, to.name).get()))
        failWith(u"Cannot move '"_s + from.path() + u"' to"_s, to.path(), error);
}

void LocalFileSystem::renameFile(const QString &from, const QString &to)
{
    renameFileIn(FileInFolder::ofPath(from), FileInFolder::ofPath(to));
}

// The copy is written under a temporary name of ours in the target folder
// (see temporary_copy_name.h), created only where no file is, flushed to the
// disk and only then renamed, without replacing anything, to `to`. Any
// failure removes the temporary file again. A folder that refuses writing
// fails at the first step, before any data is read.
void LocalFileSystem::copyFile(const QString &from, const QString &to)
{
    const RefreshWhenFailed refresh(*m_folders);
    const auto what = [&from] { return QString(u"Cannot copy '"_s + from + u"' to"_s); };
    const QString folder = paths::directoryPart(to);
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
        error = renameWithoutReplacing(m_primitives, AT_FDCWD, temporary.constData(), AT_FDCWD,
                                       nativePath(to).constData());
    if (error != 0) {
        ::unlink(temporary.constData());
        failWith(what(), to, error);
    }
}

void LocalFileSystem::removeFile(const QString &path)
{
    const RefreshWhenFailed refresh(*m_folders);
    if (::unlink(NativeName(path).get()) != 0)
        failWith(u"Cannot delete"_s, path, errno);
}
