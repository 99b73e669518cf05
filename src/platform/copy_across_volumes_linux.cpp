#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has copy_across_volumes_windows.cpp"
#endif

#include "platform/copy_across_volumes_private.h"

#include "platform/native_path.h"
#include "platform/paths.h"
#include "platform/read_lease_linux.h"

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// The steps of a move to another volume that Linux takes its own way (the
// protocol is copy_across_volumes.cpp). The source stays open from the first
// byte read to its removal, with a read lease on it (read_lease_linux.h): a
// file another program has open for writing (a download, a recording) is not
// copied at all, and one that a program opens for writing meanwhile makes the
// move fail, the original left whole. Where no lease can be had (another
// user's file, a network or FUSE volume), a file written in the last few
// seconds is left for the next pass, and what was copied is compared with
// what is there at the end. The mark is
// the extended attribute below; a run holds its files with flock(), which
// every run of this program asks before it takes a file for a leftover.

using namespace Qt::StringLiterals;

namespace {

using namespace local_fs;
using namespace volume_copy;

// The mark of a finished copy whose original is still to be removed.
constexpr const char *copyMark = "user.varnel.copy-of";
// Longer than any mark: a path and a few numbers.
constexpr std::size_t longestMark = PATH_MAX + 256;

[[noreturn]] void failBy(int error)
{
    throw systemFailure(error);
}

[[noreturn]] void failChanged()
{
    throw FileSystemError(u"The file changed while it was being copied"_s, Kind::changed);
}

[[noreturn]] void failInUse()
{
    throw FileSystemError(u"Another program has the file open for writing"_s, Kind::inUse, EBUSY);
}

// How long after its last change a file that cannot be leased is taken for
// one still being written.
constexpr time_t settlingSeconds = 5;

// Whether the file was written or changed in the last few seconds (or is
// stamped a little ahead of this clock, as a network volume's may be).
bool changedMomentsAgo(const struct stat &status)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto recent = [&](const timespec &at) {
        return at.tv_sec > now.tv_sec - settlingSeconds && at.tv_sec < now.tv_sec + settlingSeconds;
    };
    return recent(status.st_mtim) || recent(status.st_ctim);
}

// The source as the copy goes: a file whose lease was broken (a program
// opened it for writing) fails as in use, at once.
struct LeasedSource {
    int fd = -1;
    bool leased = false;

    bool stillLeased() const { return !leased || read_lease::isHeld(fd); }
    void checkStillLeased() const
    {
        if (!stillLeased())
            failInUse();
    }
};

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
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

int check(int result)
{
    if (result == -1)
        failBy(errno);
    return result;
}

// Copies bytes [from, end) with copy_file_range where the two file systems
// allow it, and with read and write where they do not; a leased source is
// asked after each stretch whether a program opened it for writing (which
// waits until the copy lets go).
void copyRange(const LeasedSource &source, int target, off_t from, off_t end, bool &plainCopy)
{
    constexpr off_t longestStretch = off_t(copyChunk) * 16;
    while (from < end && !plainCopy) {
        off_t in = from;
        off_t out = from;
        const ssize_t copied = ::copy_file_range(source.fd, &in, target, &out,
                                                 std::size_t(std::min(end - from, longestStretch)), 0);
        if (copied > 0) {
            from += copied;
            source.checkStillLeased();
            continue;
        }
        if (copied == 0)
            failBy(EIO);  // the file is shorter than it was a moment ago
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
            failBy(errno);
        plainCopy = true;
    }
    if (from >= end)
        return;
    const auto buffer = std::make_unique<char[]>(copyChunk);
    while (from < end) {
        const ssize_t read = retryInterrupted(
            [&] { return ::pread(source.fd, buffer.get(), std::size_t(std::min<off_t>(copyChunk, end - from)), from); });
        if (read <= 0)
            failBy(read == 0 ? EIO : errno);
        for (ssize_t written = 0; written < read;)
            written += check(retryInterrupted(
                [&] { return ::pwrite(target, buffer.get() + written, std::size_t(read - written), from + written); }));
        from += read;
        source.checkStillLeased();
    }
}

// The file's data, its holes kept: only the stretches that hold data are
// copied, and the length is set at the end.
void copyData(const LeasedSource &source, int target, off_t length)
{
    bool plainCopy = false;
    for (off_t at = 0; at < length;) {
        off_t data = ::lseek(source.fd, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // only a hole is left
        if (data < 0) {
            // No hole finding on this file system: one stretch.
            copyRange(source, target, at, length, plainCopy);
            break;
        }
        off_t hole = ::lseek(source.fd, data, SEEK_HOLE);
        if (hole < 0 || hole > length)
            hole = length;
        if (data >= length)
            break;
        copyRange(source, target, data, hole, plainCopy);
        at = hole;
    }
    check(retryInterrupted([&] { return ::ftruncate(target, length); }));
}

// Every extended attribute the target accepts: the browser's origin
// (user.xdg.origin.url), ACLs (system.posix_acl_access), security labels.
// One the target file system cannot store is left out, as `mv` leaves it.
void copyExtendedAttributes(int source, int target)
{
    ssize_t size = ::flistxattr(source, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(std::size_t(size) + 1);
    size = ::flistxattr(source, names.data(), names.size());
    if (size <= 0)
        return;
    std::vector<char> value;
    for (const char *name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        // A mark left on the original by a move of long ago says nothing of the copy.
        if (std::strcmp(name, copyMark) == 0)
            continue;
        const ssize_t length = ::fgetxattr(source, name, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(std::size_t(length) + 1);
        const ssize_t read = ::fgetxattr(source, name, value.data(), value.size());
        if (read >= 0)
            ::fsetxattr(target, name, value.data(), std::size_t(read), 0);
    }
}

// Owner and group (as far as this user may give them), permissions and
// times. None is a reason to fail: a file system that cannot store them (FAT,
// some shares) still gets the copy, as a move by `mv` does.
void copyOwnerModeAndTimes(int target, const struct stat &original)
{
    if (::fchown(target, original.st_uid, original.st_gid) != 0)
        (void)::fchown(target, uid_t(-1), original.st_gid);
    ::fchmod(target, original.st_mode & 07777);
    const timespec times[2] = {original.st_atim, original.st_mtim};
    ::futimens(target, times);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file as it was when the copy began: the same length, written and
// changed at the same instants.
bool unchanged(const struct stat &before, const struct stat &now)
{
    return sameFile(before, now) && now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec && now.st_ctim.tv_sec == before.st_ctim.tv_sec
        && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

// Whether the file system's own flags keep what is at `path` from being
// removed or emptied: immutable, or append-only. A file system without such
// flags (tmpfs before Linux 6.0, FAT, network volumes) keeps none.
bool lockedByFlags(const char *path, int openFlags)
{
    const Descriptor file(retryInterrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC | openFlags); }));
    int flags = 0;
    return file.get() >= 0 && ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0
        && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether this user may remove `file` (its status `status`) from its folder,
// asked of the open folder as the system would answer the removal: writable
// and searchable, and, where the folder is sticky (/tmp, shared folders),
// owned by the user or the file is. Asked before a byte is copied: a copy
// whose original cannot be removed afterwards is made for nothing, and made
// again on every run. 0, or the errno the removal would give.
int removableFromFolder(const QString &file, const struct stat &status)
{
    const QByteArray folder = nativePath(paths::directoryPart(file));
    const Descriptor handle(retryInterrupted([&] { return ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (handle.get() < 0)
        return errno;
    if (::faccessat(handle.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    struct stat directory{};
    if (::fstat(handle.get(), &directory) != 0)
        return errno;
    // Root (CAP_FOWNER) may remove anything from a sticky folder.
    const uid_t user = ::geteuid();
    if ((directory.st_mode & S_ISVTX) && user != 0 && user != directory.st_uid && user != status.st_uid)
        return EPERM;
    // Nobody, root included, removes an immutable or append-only file, nor
    // anything from an append-only folder (chattr +i, +a).
    if (lockedByFlags(folder.constData(), O_DIRECTORY)
        || (S_ISREG(status.st_mode) && lockedByFlags(nativePath(file).constData(), O_NOFOLLOW | O_NONBLOCK)))
        return EPERM;
    return 0;
}


qint64 nanoseconds(const timespec &at)
{
    return qint64(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

Identity identityOf(const struct stat &status)
{
    return {quint64(status.st_ino), qint64(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim),
            status.st_uid == ::geteuid()};
}

// Holds `fd`'s file against every other run; false only when another run
// holds it. A volume that keeps no such locks (some network volumes) holds
// nothing, and then only the mark tells the halves of a move.
bool holdOpenFile(int fd)
{
    return retryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0 || errno != EWOULDBLOCK;
}

class LinuxHold final : public Hold
{
public:
    explicit LinuxHold(int fd) : m_file(fd) {}

private:
    Descriptor m_file;
};

// A copy of a file's data: held open (and flock()ed) from its creation until
// the move is whole.
class FileCopy final : public Copy
{
public:
    FileCopy(int fd, const struct stat &original) : m_file(fd), m_original(original)
    {
        ::fstat(fd, &m_made);
    }

    int fd() const { return m_file.get(); }

    bool mark(const QByteArray &text) override
    {
        return ::fsetxattr(m_file.get(), copyMark, text.constData(), std::size_t(text.size()), 0) == 0;
    }

    void complete() override
    {
        copyOwnerModeAndTimes(m_file.get(), m_original);
        check(retryInterrupted([&] { return ::fsync(m_file.get()); }));
    }

    void removeIfStillAt(const QString &path) noexcept override
    {
        const QByteArray name = nativePath(path);
        struct stat now{};
        if (::lstat(name.constData(), &now) == 0 && sameFile(now, m_made))
            ::unlink(name.constData());
    }

    void unmark(const QString &) noexcept override
    {
        ::fremovexattr(m_file.get(), copyMark);
    }

private:
    Descriptor m_file;
    struct stat m_original;
    struct stat m_made{};
};

// A link is made again as a link, never turned into a copy of its target.
// Linux keeps no user attributes on links: it carries no mark.
class LinkCopy final : public Copy
{
public:
    explicit LinkCopy(const struct stat &made) : m_made(made) {}

    bool mark(const QByteArray &) override { return false; }
    void complete() override {}
    void removeIfStillAt(const QString &path) noexcept override
    {
        const QByteArray name = nativePath(path);
        struct stat now{};
        if (::lstat(name.constData(), &now) == 0 && sameFile(now, m_made))
            ::unlink(name.constData());
    }
    void unmark(const QString &) noexcept override {}

private:
    struct stat m_made;
};

class LinuxOriginal final : public Original
{
public:
    LinuxOriginal(QByteArray path, const struct stat &atPath) : m_path(std::move(path)), m_before(atPath)
    {
        if (S_ISLNK(atPath.st_mode))
            return;
        m_file.reset(check(retryInterrupted([&] { return ::open(m_path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); })));
        check(::fstat(m_file.get(), &m_before));
        if (!sameFile(m_before, atPath))
            failChanged();
        // Another run copying this very file: it is in use.
        if (!holdOpenFile(m_file.get()))
            failBy(EBUSY);
        // One call for the copied file: the kernel refuses the lease while
        // another program has the file open for writing.
        const read_lease::Taken lease = read_lease::take(m_file.get());
        if (lease == read_lease::Taken::openForWriting
            || (lease == read_lease::Taken::unavailable && changedMomentsAgo(m_before)))
            failInUse();
        m_source = {m_file.get(), lease == read_lease::Taken::held};
        m_identity = identityOf(m_before);
    }

    const Identity &identity() const override { return m_identity; }

    std::unique_ptr<Copy> copyTo(const QString &temporary) override
    {
        const QByteArray name = nativePath(temporary);
        if (S_ISLNK(m_before.st_mode))
            return linkTo(name);
        // Readable by its maker only until it is complete.
        const int fd = retryInterrupted([&] { return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
        if (fd < 0 && errno == EEXIST)
            return nullptr;
        auto copy = std::make_unique<FileCopy>(check(fd), m_before);
        try {
            // Held before its name can be seen under the final one.
            if (!holdOpenFile(copy->fd()))
                failBy(EBUSY);
            copyData(m_source, copy->fd(), m_before.st_size);
            copyExtendedAttributes(m_file.get(), copy->fd());
        } catch (const FileSystemError &) {
            copy->removeIfStillAt(temporary);
            throw;
        }
        return copy;
    }

    Now now() override
    {
        struct stat atPath{};
        if (::lstat(m_path.constData(), &atPath) != 0)
            return errno == ENOENT ? Now::gone : Now::changed;
        if (S_ISLNK(m_before.st_mode))
            return sameFile(atPath, m_before) ? Now::asCopied : Now::changed;
        struct stat held{};
        if (::fstat(m_file.get(), &held) != 0 || !unchanged(m_before, held) || !sameFile(atPath, m_before))
            return Now::changed;
        // Opened for writing, even if not a byte is written yet.
        return m_source.stillLeased() ? Now::asCopied : Now::inUse;
    }

    void remove() override
    {
        if (retryInterrupted([&] { return ::unlink(m_path.constData()); }) != 0)
            failBy(errno);
    }

private:
    std::unique_ptr<Copy> linkTo(const QByteArray &name)
    {
        std::vector<char> contents(std::size_t(m_before.st_size > 0 ? m_before.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(m_path.constData(), contents.data(), contents.size() - 1);
        if (length < 0)
            failBy(errno);
        contents[std::size_t(length)] = '\0';
        if (::symlink(contents.data(), name.constData()) != 0) {
            if (errno == EEXIST)
                return nullptr;
            failBy(errno);
        }
        struct stat made{};
        ::lstat(name.constData(), &made);
        const timespec times[2] = {m_before.st_atim, m_before.st_mtim};
        ::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW);
        return std::make_unique<LinkCopy>(made);
    }

    QByteArray m_path;
    struct stat m_before;
    Descriptor m_file;
    LeasedSource m_source;
    Identity m_identity;
};

} // namespace

namespace volume_copy {

std::unique_ptr<Original> openOriginal(const QString &path)
{
    QByteArray source = nativePath(path);
    struct stat atPath{};
    check(retryInterrupted([&] { return ::lstat(source.constData(), &atPath); }));
    if (const int error = removableFromFolder(path, atPath))
        failBy(error);
    if (!S_ISLNK(atPath.st_mode) && !S_ISREG(atPath.st_mode))
        failBy(S_ISDIR(atPath.st_mode) ? EISDIR : EINVAL);
    return std::make_unique<LinuxOriginal>(std::move(source), atPath);
}

void flushFolder(const QString &folder) noexcept
{
    const QByteArray name = nativePath(folder);
    const Descriptor handle(retryInterrupted([&] { return ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (handle.get() >= 0)
        ::fsync(handle.get());
}

std::optional<Identity> identifyAt(const QString &path) noexcept
{
    struct stat status{};
    if (::lstat(nativePath(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return identityOf(status);
}

QByteArray markOf(const QString &path) noexcept
{
    QByteArray mark(qsizetype(longestMark), Qt::Uninitialized);
    const ssize_t length = ::lgetxattr(nativePath(path).constData(), copyMark, mark.data(), std::size_t(mark.size()));
    return length > 0 ? mark.first(length) : QByteArray();
}

void removeMark(const QString &path) noexcept
{
    ::lremovexattr(nativePath(path).constData(), copyMark);
}

std::unique_ptr<Hold> holdFor(const QString &path) noexcept
{
    // Never waits: a pipe is not opened as a reader waiting for a writer.
    const int fd = retryInterrupted(
        [&] { return ::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return nullptr;
    auto hold = std::make_unique<LinuxHold>(fd);
    return holdOpenFile(fd) ? std::move(hold) : nullptr;
}

} // namespace volume_copy
