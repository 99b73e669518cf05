#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/no_replace_rename_linux.h"

#include "platform/system_calls_linux.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int systemRenameNoReplace(int fromFolder, const char *from, int toFolder, const char *to)
{
#ifdef RENAME_NOREPLACE
    return retryInterrupted([&] { return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE); });
#else
    errno = ENOSYS;
    return -1;
#endif
}

int systemLink(int fromFolder, const char *from, int toFolder, const char *to)
{
    return retryInterrupted([&] { return ::linkat(fromFolder, from, toFolder, to, 0); });
}

int systemRename(int fromFolder, const char *from, int toFolder, const char *to)
{
    return retryInterrupted([&] { return ::renameat(fromFolder, from, toFolder, to); });
}

// Whether a failed renameat2(RENAME_NOREPLACE) says the file system (or the
// kernel) does not know the flag, rather than that this move is wrong.
bool noReplaceUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Whether a failed link() says the file system has no hard links at all.
// EMLINK means that only when the file has no second link yet: a file
// system whose files can have just one name.
bool linksUnsupported(int error, int fromFolder, const char *from)
{
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
        return true;
    struct stat source{};
    return error == EMLINK && ::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && source.st_nlink <= 1;
}

// A modification time no program gives a new file, for a placeholder to be
// known by: a second of the 1990s and a nanosecond, both at random.
timespec placeholderMark()
{
    std::random_device random;
    const auto bits = (std::uint64_t(random()) << 32) | random();
    return {631152000 + time_t(bits % (10 * 365 * 86400)), long((bits >> 32) % 1000000000)};
}

// Whether the file `now` found at the placeholder's name is still the
// placeholder `made`: empty, and with its inode number where the volume kept
// that stable, or with its mark where the volume showed the mark.
bool stillThePlaceholder(const struct stat &now, const struct stat &made, bool numbersStable, bool markSeen)
{
    const bool sameNumber = now.st_dev == made.st_dev && now.st_ino == made.st_ino;
    const bool sameMark = now.st_mtim.tv_sec == made.st_mtim.tv_sec && now.st_mtim.tv_nsec == made.st_mtim.tv_nsec;
    return S_ISREG(now.st_mode) && now.st_size == 0 && ((numbersStable && sameNumber) || (markSeen && sameMark));
}

// The last resort: reserve the name with an empty file made exclusively,
// then rename over it (see the header for what that guarantees).
int renameOverPlaceholder(const NoReplacePrimitives &calls, int fromFolder, const char *from, int toFolder,
                          const char *to)
{
    // Nothing to move: no placeholder is made for it.
    struct stat source{};
    if (::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const int placeholder =
        retryInterrupted([&] { return ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    if (placeholder < 0)
        return errno;
    // Known by its inode number where the number is the same through its
    // descriptor and its path (asked while it is open, so no other file has
    // it). Network and many FUSE volumes (sshfs, SMB/CIFS) hand out other
    // numbers from one question to the next (the same number now is no
    // promise for later): there the placeholder is known by its mark, a
    // modification time as the volume stored it. Another program's file, even
    // an empty one put over the name, has its own time.
    const timespec mark = placeholderMark();
    const timespec times[2] = {mark, mark};
    const bool marked = ::futimens(placeholder, times) == 0;
    struct stat made{};
    struct stat atPath{};
    const bool known = ::fstat(placeholder, &made) == 0
        && ::fstatat(toFolder, to, &atPath, AT_SYMLINK_NOFOLLOW) == 0;
    const bool numbersStable = known && atPath.st_dev == made.st_dev && atPath.st_ino == made.st_ino;
    const bool markSeen = known && marked && atPath.st_mtim.tv_sec == made.st_mtim.tv_sec
        && atPath.st_mtim.tv_nsec == made.st_mtim.tv_nsec;
    ::close(placeholder);
    if (calls.rename(fromFolder, from, toFolder, to) == 0)
        return 0;
    const int error = errno;
    // Neither number nor mark: it cannot be told from another program's
    // empty file, and is left rather than risk removing that.
    struct stat now{};
    if ((numbersStable || markSeen) && ::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) == 0
        && stillThePlaceholder(now, made, numbersStable, markSeen))
        ::unlinkat(toFolder, to, 0);
    return error;
}

} // namespace

NoReplacePrimitives systemNoReplacePrimitives()
{
    return {&systemRenameNoReplace, &systemLink, &systemRename};
}

int renameWithoutReplacing(const NoReplacePrimitives &calls, int fromFolder, const char *from, int toFolder,
                           const char *to)
{
    if (calls.renameNoReplace(fromFolder, from, toFolder, to) == 0)
        return 0;
    if (!noReplaceUnsupported(errno))
        return errno;
    // A file system without RENAME_NOREPLACE: link() refuses an existing target too.
    if (calls.link(fromFolder, from, toFolder, to) == 0) {
        if (::unlinkat(fromFolder, from, 0) != 0) {
            const int unlinkError = errno;
            ::unlinkat(toFolder, to, 0);
            return unlinkError;
        }
        return 0;
    }
    if (!linksUnsupported(errno, fromFolder, from))
        return errno;
    return renameOverPlaceholder(calls, fromFolder, from, toFolder, to);
}
