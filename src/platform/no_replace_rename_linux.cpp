#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/no_replace_rename_linux.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int systemRenameNoReplace(int fromFolder, const char *from, int toFolder, const char *to)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

int systemLink(int fromFolder, const char *from, int toFolder, const char *to)
{
    return ::linkat(fromFolder, from, toFolder, to, 0);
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

} // namespace

NoReplacePrimitives systemNoReplacePrimitives()
{
    return {&systemRenameNoReplace, &systemLink};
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
    // The last resort, for file systems with neither (FAT and exFAT through
    // FUSE): look whether anything is at the target, a dangling link
    // included, and only then rename. Not atomic: a file that another
    // program creates at the target in the instant between the look and the
    // rename is replaced. Both atomic forms are tried first on every call, so
    // this runs only where the file system offers nothing better.
    struct stat existing{};
    if (::fstatat(toFolder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}
