#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file layer's calls to Linux (see local_file_system.cpp for the shared part).

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

using namespace local_fs;

// The last component of a listed entry's path, as path text, without making a
// path object for it.
QString entryName(const fs::path &entry)
{
    const auto &native = entry.native();
    const auto cut = native.rfind('/');
    const std::size_t start = cut == native.npos ? 0 : cut + 1;
    return pathFromNative(native.data() + start, qsizetype(native.size() - start));
}

[[noreturn]] void failWith(const QString &what, const QString &path, int code)
{
    fail(what, path, qt_error_string(code), code == ENAMETOOLONG ? Kind::nameTooLong : Kind::other);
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

} // namespace

LocalFileSystem::LocalFileSystem()
    : LocalFileSystem(systemNoReplacePrimitives())
{
}

LocalFileSystem::LocalFileSystem(NoReplacePrimitives primitives)
    : m_primitives(primitives)
{
}

LocalFileSystem::~LocalFileSystem() = default;

fs::file_type LocalFileSystem::typeAt(const QString &what, const QString &path)
{
    std::error_code error;
    const fs::file_status status = fs::status(nativeFsPath(path), error);
    if (error && status.type() != fs::file_type::not_found)
        fail(what, path, error);
    return status.type();
}

QList<DirectoryEntry> LocalFileSystem::listDirectory(const QString &path)
{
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
}

QStringList LocalFileSystem::listFileNames(const QString &path)
{
    std::error_code error;
    fs::directory_iterator it(nativeFsPath(path), error);
    if (error)
        fail(u"Cannot list the folder"_s, path, error);

    QStringList names;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            names.append(entryName(it->path()));
    }
    if (error)
        fail(u"Cannot list the folder"_s, path, error);
    return names;
}

qint64 LocalFileSystem::fileLength(const QString &path)
{
    std::error_code error;
    const auto size = fs::file_size(nativeFsPath(path), error);
    if (error)
        fail(u"Cannot read the size of"_s, path, error);
    return static_cast<qint64>(size);
}

void LocalFileSystem::createFolderAndParents(const QString &path)
{
    std::error_code error;
    fs::create_directories(nativeFsPath(path), error);
    if (error)
        fail(u"Cannot create the folder"_s, path, error);
}

void LocalFileSystem::renameFile(const QString &from, const QString &to)
{
    // Put together only when needed: renames are the hot path of every sort.
    const auto what = [&from] { return QString(u"Cannot move '"_s + from + u"' to"_s); };
    if (const int error = renameWithoutReplacing(m_primitives, AT_FDCWD, nativePath(from).constData(), AT_FDCWD,
                                                  nativePath(to).constData()))
        failWith(what(), to, error);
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
    if (::unlink(nativePath(path).constData()) != 0)
        failWith(u"Cannot delete"_s, path, errno);
}
