#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has copy_across_volumes_windows.cpp"
#endif

#include "platform/local_file_system.h"

#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/paths.h"
#include "platform/read_lease_linux.h"
#include "platform/temporary_copy_name.h"

#include <QByteArray>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// A move to another volume on Linux (see file_system.h for what it promises).
// The source stays open from the first byte read to its removal, with a read
// lease on it (read_lease_linux.h): a file another program has open for
// writing (a download, a recording) is not copied at all, and one that a
// program opens for writing meanwhile makes the move fail, the original left
// whole. Where no lease can be had (another user's file, a network or FUSE
// volume), a file written in the last few seconds is left for the next pass,
// and what was copied is compared with what is there at the end.
//
// From its final rename until its original is removed, the copy carries a
// mark (the extended attribute below) naming the original as it was: its
// path, inode, length and times. A run cut short in between leaves both
// files; the next run finds the mark and removes the original instead of
// copying it again (finishInterruptedMove). A volume without extended
// attributes gets no mark, and both files then stay, as before.

using namespace Qt::StringLiterals;

namespace {

using namespace local_fs;

// The mark of a finished copy whose original is still to be removed.
constexpr const char *copyMark = "user.varnel.copy-of";
// Longer than any mark this file writes: a path and five numbers.
constexpr std::size_t longestMark = PATH_MAX + 128;

// A step's failure, not yet told of the file: moveByCopy() tells it.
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
    int fd;
    bool leased;

    void checkStillLeased() const
    {
        if (leased && !read_lease::isHeld(fd))
            failInUse();
    }
};

// How the finished copy gets its name: LocalFileSystem's rename, the one a
// move makes.
using RenameWithoutReplacing = std::function<void(const char *from, const char *to)>;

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
    return 0;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What the mark says of an original: its path, inode, length, and the times
// it was last written and changed. Only this original has all of them: a
// file put there later, even with the same name, bytes and modification time,
// has another change time, which no program can set.
QByteArray identityOf(const QByteArray &path, const struct stat &status)
{
    const auto time = [](const timespec &at) -> QByteArray {
        return QByteArray::number(qlonglong(at.tv_sec)) + '.' + QByteArray::number(qlonglong(at.tv_nsec));
    };
    return "1 " + QByteArray::number(qulonglong(status.st_ino)) + ' ' + QByteArray::number(qlonglong(status.st_size))
        + ' ' + time(status.st_mtim) + ' ' + time(status.st_ctim) + ' ' + path;
}

// The mark `path` carries; empty when it carries none.
QByteArray markOf(const QByteArray &path)
{
    QByteArray mark(qsizetype(longestMark), Qt::Uninitialized);
    const ssize_t length = ::lgetxattr(path.constData(), copyMark, mark.data(), std::size_t(mark.size()));
    return length > 0 ? mark.first(length) : QByteArray();
}

void flushFolder(const QByteArray &folder)
{
    const Descriptor handle(retryInterrupted([&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (handle.get() >= 0)
        ::fsync(handle.get());
}

// A temporary name of ours in `folder`, made by `create` (which returns -1
// with EEXIST when the name is taken).
template <typename Create>
QByteArray makeTemporary(const QString &folder, Create create)
{
    for (int attempt = 1;; ++attempt) {
        QByteArray name = nativePath(paths::join(folder, newTemporaryCopyName()));
        if (create(name.constData()) == 0)
            return name;
        if (errno != EEXIST || attempt == temporaryNameAttempts)
            failBy(errno);
    }
}

// Removes `path` only if it is still the file `made` was.
void removeIfOurs(const char *path, const struct stat &made)
{
    struct stat now{};
    if (::lstat(path, &now) == 0 && sameFile(now, made))
        ::unlink(path);
}

// Takes `temporary` (complete and flushed) to `target`, flushes its folder,
// and removes the original if it is still the file that was copied
// (`checkSource` throws the failure when it is not).
void finish(const RenameWithoutReplacing &rename, const QByteArray &temporary, const struct stat &made,
            const QByteArray &target, const QByteArray &folder, const QByteArray &source,
            const std::function<void()> &checkSource)
{
    try {
        rename(temporary.constData(), target.constData());
    } catch (const FileSystemError &) {
        removeIfOurs(temporary.constData(), made);
        throw;
    }
    // The copy is durable under its name before the original goes: a crash
    // in between leaves both, never neither.
    flushFolder(folder);
    try {
        checkSource();
    } catch (const FileSystemError &) {
        removeIfOurs(target.constData(), made);
        throw;
    }
    if (retryInterrupted([&] { return ::unlink(source.constData()); }) != 0) {
        const int error = errno;
        removeIfOurs(target.constData(), made);
        failBy(error);
    }
    // The move is whole: the copy is no longer the other half of anything.
    ::lremovexattr(target.constData(), copyMark);
}

// A link is made again as a link, never turned into a copy of its target.
void moveLink(const RenameWithoutReplacing &rename, const QByteArray &source, const struct stat &link,
              const QString &to, const QByteArray &target)
{
    std::vector<char> contents(std::size_t(link.st_size > 0 ? link.st_size : PATH_MAX) + 1);
    const ssize_t length = ::readlink(source.constData(), contents.data(), contents.size() - 1);
    if (length < 0)
        failBy(errno);
    contents[std::size_t(length)] = '\0';
    const QString folder = paths::directoryPart(to);
    const QByteArray temporary = makeTemporary(folder, [&](const char *name) { return ::symlink(contents.data(), name); });
    struct stat made{};
    ::lstat(temporary.constData(), &made);
    const timespec times[2] = {link.st_atim, link.st_mtim};
    ::utimensat(AT_FDCWD, temporary.constData(), times, AT_SYMLINK_NOFOLLOW);
    finish(rename, temporary, made, target, nativePath(folder), source, [&] {
        struct stat now{};
        if (::lstat(source.constData(), &now) != 0 || !sameFile(now, link))
            failChanged();
    });
}

} // namespace

void LocalFileSystem::moveByCopy(const QString &from, const QString &to)
{
    const QString folder = paths::directoryPart(to);
    const RenameWithoutReplacing rename = [this](const char *from, const char *to) {
        renameWithoutReplacing(from, to);
    };
    try {
        if (from.contains(QChar(u'\0')) || to.contains(QChar(u'\0')))
            failBy(EINVAL);
        const QByteArray source = nativePath(from);
        const QByteArray target = nativePath(to);
        struct stat atPath{};
        check(retryInterrupted([&] { return ::lstat(source.constData(), &atPath); }));
        if (const int error = removableFromFolder(from, atPath))
            failBy(error);
        if (S_ISLNK(atPath.st_mode))
            return moveLink(rename, source, atPath, to, target);
        if (!S_ISREG(atPath.st_mode))
            failBy(S_ISDIR(atPath.st_mode) ? EISDIR : EINVAL);

        const Descriptor original(check(retryInterrupted([&] { return ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); })));
        struct stat before{};
        check(::fstat(original.get(), &before));
        if (!sameFile(before, atPath))
            failChanged();
        // One call for the copied file: the kernel refuses the lease while
        // another program has the file open for writing.
        const read_lease::Taken lease = read_lease::take(original.get());
        if (lease == read_lease::Taken::openForWriting
            || (lease == read_lease::Taken::unavailable && changedMomentsAgo(before)))
            failInUse();
        const LeasedSource leased{original.get(), lease == read_lease::Taken::held};

        // Readable by its maker only until it is complete.
        Descriptor copy;
        const QByteArray temporary = makeTemporary(folder, [&](const char *name) {
            copy.reset(retryInterrupted([&] { return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }));
            return copy.get() >= 0 ? 0 : -1;
        });
        struct stat made{};
        ::fstat(copy.get(), &made);
        try {
            copyData(leased, copy.get(), before.st_size);
            copyExtendedAttributes(original.get(), copy.get());
            // Not a reason to fail: a volume without extended attributes
            // (FAT, exFAT, most network volumes) gets the copy unmarked.
            const QByteArray identity = identityOf(source, before);
            ::fsetxattr(copy.get(), copyMark, identity.constData(), std::size_t(identity.size()), 0);
            copyOwnerModeAndTimes(copy.get(), before);
            check(retryInterrupted([&] { return ::fsync(copy.get()); }));
            if (const int error = copy.close())
                failBy(error);
        } catch (const FileSystemError &) {
            copy.close();
            ::unlink(temporary.constData());
            throw;
        }
        finish(rename, temporary, made, target, nativePath(folder), source, [&] {
            struct stat now{};
            struct stat path{};
            if (::fstat(original.get(), &now) != 0 || !unchanged(before, now)
                || ::lstat(source.constData(), &path) != 0 || !sameFile(path, before))
                failChanged();
            // Opened for writing, even if not a byte is written yet.
            leased.checkStillLeased();
        });
    } catch (const FileSystemError &failure) {
        fail(u"Cannot move '"_s + from + u"' to"_s, to, failure);
    }
}

bool LocalFileSystem::finishInterruptedMove(const QString &from, const QString &candidate)
{
    if (from.contains(QChar(u'\0')) || candidate.contains(QChar(u'\0')))
        return false;
    const QByteArray source = nativePath(from);
    const QByteArray other = nativePath(candidate);
    struct stat atSource{};
    struct stat atOther{};
    if (::lstat(source.constData(), &atSource) != 0 || ::lstat(other.constData(), &atOther) != 0
        || !S_ISREG(atSource.st_mode) || !S_ISREG(atOther.st_mode) || atSource.st_size != atOther.st_size
        || !sameTime(atSource.st_mtim, atOther.st_mtim))
        return false;
    // The copy of `from` got its name there; or `from` is itself the copy of
    // a move the other way (an unsort) whose original is `candidate`.
    const bool copyAtCandidate = markOf(other) == identityOf(source, atSource);
    if (!copyAtCandidate && markOf(source) != identityOf(other, atOther))
        return false;
    // The copy's name is made durable before the original goes, as a move does.
    flushFolder(nativePath(paths::directoryPart(candidate)));
    if (retryInterrupted([&] { return ::unlink(source.constData()); }) != 0)
        return false;
    if (copyAtCandidate)
        ::lremovexattr(other.constData(), copyMark);
    return true;
}
