#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/paths.h"

#include <filesystem>
#include <memory>
#include <random>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file layer's calls to Linux (see local_file_system.cpp for the shared
// part, copy_across_volumes_linux.cpp for the copy). A move is renameFile():
// renameat2(RENAME_NOREPLACE), and on file systems without it link() and
// unlink(), and on those without hard links the placeholder last resort.
// A change names the chosen folder's files by whole path, so it lands where
// its record says whatever happened to the folders meanwhile; a category
// folder (a folder in the chosen folder) is opened once per run without
// following a link, and its files are named relative to that handle, after
// a look that the folder at its name is still the one opened: a category
// folder replaced by a link makes the files for it fail, and no file ever
// goes through a link out of the chosen folder.

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

using namespace local_fs;

// The one mapping of errno to what a run reads from a failure.
Kind kindOfError(int error)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:  // a folder at the target, where a plain rename would try to replace it
        return Kind::taken;
    case ENOENT:
        return Kind::notFound;
    case ENOTDIR:
        return Kind::folderMissing;
    case EXDEV:
        return Kind::otherVolume;
    case EBUSY:
    case ETXTBSY:
        return Kind::inUse;
    case EACCES:
    case EPERM:
    case EROFS:
        return Kind::denied;
    case ENAMETOOLONG:
        return Kind::nameTooLong;
    default:
        return Kind::other;
    }
}

fs::file_type typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return fs::file_type::regular;
    if (S_ISDIR(mode))
        return fs::file_type::directory;
    return fs::file_type::unknown;
}

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

// stat() or lstat() of a whole path: 0, or the errno of the failure.
int statusAt(const NativeName &path, struct stat &status, bool followLinks = true)
{
    if (!path.isValid())
        return EINVAL;
    const int result = retryInterrupted(
        [&] { return followLinks ? ::stat(path.get(), &status) : ::lstat(path.get(), &status); });
    return result == 0 ? 0 : errno;
}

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

using RenameEnd = LocalFileSystem::RenameEnd;

int statusOf(RenameEnd file, struct stat &status)
{
    return ::fstatat(file.folder, file.name, &status, AT_SYMLINK_NOFOLLOW);
}

int removeName(RenameEnd file)
{
    return retryInterrupted([&] { return ::unlinkat(file.folder, file.name, 0); });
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
bool linksUnsupported(int error, RenameEnd from)
{
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
        return true;
    struct stat source{};
    return error == EMLINK && statusOf(from, source) == 0 && source.st_nlink <= 1;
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

// The last resort, for a file system with neither a no-replace rename nor
// hard links (FAT and exFAT through FUSE): the target name is reserved with
// an empty file made exclusively, and the file is renamed over it. A program
// that creates its files exclusively (as browsers, office programs and this
// one do) can then never be replaced; one that renames its own file onto that
// very name in the same instant can be, and no call of this system can stop
// that. A placeholder is removed again when the rename fails, but only while
// it is still the empty file made for it: known by its inode number, or on a
// volume whose numbers change from one question to the next (sshfs, SMB/CIFS,
// many FUSE volumes) by a modification time of its own.
void renameOverPlaceholder(int (*rename)(int, const char *, int, const char *), RenameEnd from, RenameEnd to)
{
    // Nothing to move: no placeholder is made for it.
    struct stat source{};
    if (statusOf(from, source) != 0)
        throw systemFailure(errno);
    const int placeholder = retryInterrupted(
        [&] { return ::openat(to.folder, to.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    if (placeholder < 0)
        throw systemFailure(errno);
    // Known by its inode number where the number is the same through its
    // descriptor and its path (asked while it is open, so no other file has
    // it); elsewhere by its mark, as the volume stored it. Another program's
    // file, even an empty one put over the name, has its own time.
    const timespec mark = placeholderMark();
    const timespec times[2] = {mark, mark};
    const bool marked = ::futimens(placeholder, times) == 0;
    struct stat made{};
    struct stat atPath{};
    const bool known = ::fstat(placeholder, &made) == 0 && statusOf(to, atPath) == 0;
    const bool numbersStable = known && atPath.st_dev == made.st_dev && atPath.st_ino == made.st_ino;
    const bool markSeen = known && marked && atPath.st_mtim.tv_sec == made.st_mtim.tv_sec
        && atPath.st_mtim.tv_nsec == made.st_mtim.tv_nsec;
    ::close(placeholder);
    if (rename(from.folder, from.name, to.folder, to.name) == 0)
        return;
    const int error = errno;
    // Neither number nor mark: it cannot be told from another program's
    // empty file, and is left rather than risk removing that.
    struct stat now{};
    const bool ours = (numbersStable || markSeen) && statusOf(to, now) == 0
        && stillThePlaceholder(now, made, numbersStable, markSeen);
    if (!ours || removeName(to) != 0)
        throw systemFailure(error);
    // A rename that refuses even our own placeholder is one that never
    // replaces a file (Debian 13's fusefat): with the name free again, its
    // own refusal guards it, as a no-replace rename would.
    if (error == EEXIST && rename(from.folder, from.name, to.folder, to.name) == 0)
        return;
    throw systemFailure(error == EEXIST ? errno : error);
}

} // namespace

FileSystemError local_fs::systemFailure(SystemCode code)
{
    return FileSystemError(qt_error_string(code), kindOfError(code), code);
}

FileSystemError local_fs::invalidName()
{
    return systemFailure(EINVAL);
}

LocalFileSystem::RenameCalls LocalFileSystem::systemRenameCalls()
{
    return {&systemRenameNoReplace, &systemLink, &systemRename};
}

LocalFileSystem::LocalFileSystem()
    : LocalFileSystem(systemRenameCalls())
{
}

LocalFileSystem::LocalFileSystem(RenameCalls calls)
    : m_calls(calls)
{
}

LocalFileSystem::~LocalFileSystem()
{
    releaseFolders();
}

void LocalFileSystem::releaseFolders()
{
    if (m_heldHandle >= 0)
        ::close(m_heldHandle);
    m_heldHandle = -1;
    m_heldFolder.clear();
    for (const Subfolder &folder : m_subfolders)
        ::close(folder.handle);
    m_subfolders.clear();
    if (m_parentHandle >= 0)
        ::close(m_parentHandle);
    m_parentHandle = -1;
    m_parentPrefix.clear();
}

int LocalFileSystem::subfolderHandle(QStringView prefix, QStringView parentPrefix)
{
    // Into a category folder (a sort): it is looked for in a handle on the
    // chosen folder, held for the run; the file's own path decides whether
    // the chosen folder is still there. Out of one (an unsort): by its whole
    // path, since only the target, in the chosen folder, is named by path.
    // The last component is never followed; the chosen folder is the
    // user's, reached as its path says.
    int folder = AT_FDCWD;
    if (!parentPrefix.isEmpty()) {
        if (m_parentHandle < 0 || parentPrefix != m_parentPrefix) {
            if (m_parentHandle >= 0)
                ::close(m_parentHandle);
            m_parentPrefix.clear();
            const NativeName parent(parentPrefix);
            m_parentHandle = parent.isValid()
                ? retryInterrupted([&] { return ::open(parent.get(), O_PATH | O_DIRECTORY | O_CLOEXEC); })
                : (errno = EINVAL, -1);
            if (m_parentHandle < 0)
                return -1;
            m_parentPrefix = parentPrefix.toString();
        }
        folder = m_parentHandle;
    }
    const NativeName path(parentPrefix.isEmpty() ? prefix.chopped(1) : prefix.sliced(parentPrefix.size()).chopped(1));
    if (!path.isValid()) {
        errno = EINVAL;
        return -1;
    }
    // One look per file, so that a folder replaced or moved meanwhile is not
    // written into through the handle on the old one.
    struct stat atPath{};
    if (::fstatat(folder, path.get(), &atPath, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (S_ISLNK(atPath.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (!S_ISDIR(atPath.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    for (auto held = m_subfolders.begin(); held != m_subfolders.end(); ++held) {
        if (held->prefix != prefix)
            continue;
        if (held->device == atPath.st_dev && held->inode == atPath.st_ino)
            return held->handle;
        ::close(held->handle);
        m_subfolders.erase(held);
        break;
    }
    // O_PATH: a folder others may only write into (a drop box) is moved
    // into as before; a link put there since the look is no folder here.
    const int handle = retryInterrupted(
        [&] { return ::openat(folder, path.get(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    struct stat opened{};
    if (handle < 0)
        return -1;
    if (::fstat(handle, &opened) != 0) {
        const int error = errno;
        ::close(handle);
        errno = error;
        return -1;
    }
    m_subfolders.push_back({prefix.toString(), handle, opened.st_dev, opened.st_ino});
    return handle;
}

fs::file_type LocalFileSystem::typeAt(const QString &what, const QString &path)
{
    struct stat status{};
    if (const int error = statusAt(NativeName(path), status)) {
        if (error == ENOENT || error == ENOTDIR)
            return fs::file_type::not_found;
        fail(what, path, error);
    }
    return typeOf(status.st_mode);
}

bool LocalFileSystem::entryExists(const QString &path)
{
    struct stat status{};
    const int error = statusAt(NativeName(path), status, false);
    if (error == ENOENT || error == ENOTDIR)
        return false;
    if (error != 0)
        fail(u"Cannot check"_s, path, error);
    return true;
}

// Asked relative to a handle on the file's folder, held from one file to the
// next: a scan asks it of every file of one folder, and the kernel then does
// not walk the whole path for each.
qint64 LocalFileSystem::fileLength(FileInFolder file)
{
    if (file.prefix != m_heldFolder) {
        if (m_heldHandle >= 0)
            ::close(m_heldHandle);
        m_heldHandle = -1;
        m_heldFolder = file.prefix.toString();
        const NativeName folder(file.prefix.isEmpty() ? u"." : file.prefix);
        if (folder.isValid())
            m_heldHandle = retryInterrupted([&] { return ::open(folder.get(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    }
    struct stat status{};
    const NativeName name(file.name);
    int error = name.isValid() ? -1 : EINVAL;  // -1: not answered yet
    if (error < 0 && m_heldHandle >= 0) {
        if (retryInterrupted([&] { return ::fstatat(m_heldHandle, name.get(), &status, 0); }) == 0)
            error = 0;
        // "Not found" is the answer. Anything else may be the handle's
        // trouble (a folder of a network or FUSE volume changed elsewhere
        // goes stale): the path is asked.
        else if (errno == ENOENT || errno == ENOTDIR)
            error = errno;
    }
    if (error < 0)
        error = statusAt(NativeName(file.prefix, file.name), status);
    if (error == 0 && !S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
    if (error != 0)
        fail(u"Cannot read the size of"_s, file.path(), error);
    return static_cast<qint64>(status.st_size);
}

ListedFiles LocalFileSystem::listFiles(const QString &path)
{
    const NativeName folder(path);
    const int fd = folder.isValid()
        ? retryInterrupted([&] { return ::open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })
        : (errno = EINVAL, -1);
    if (fd < 0)
        fail(u"Cannot list the folder"_s, path, errno);
    const std::unique_ptr<DIR, DirectoryCloser> directory(::fdopendir(fd));
    if (!directory) {
        const int error = errno;
        ::close(fd);
        fail(u"Cannot list the folder"_s, path, error);
    }

    // No sizes: each file is asked for its own through the folder's handle
    // (see fileLength()), which costs the same as asking here and spares a
    // scan the files it does not measure.
    ListedFiles files;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(directory.get());
        if (!entry) {
            if (errno != 0)
                fail(u"Cannot list the folder"_s, path, errno);
            break;
        }
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Links are followed; a dangling link is simply not a file.
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status{};
            isFile = retryInterrupted([&] { return ::fstatat(fd, name, &status, 0); }) == 0 && S_ISREG(status.st_mode);
        }
        if (isFile)
            files.names.append(pathFromNative(name, qsizetype(std::strlen(name))));
    }
    return files;
}

bool LocalFileSystem::createFolderAndParents(const QString &path)
{
    // Made first, asked never: a missing parent is what "not found" says.
    const NativeName name(path);
    int error = name.isValid() ? 0 : EINVAL;
    for (bool parentMade = false; error == 0;) {
        if (retryInterrupted([&] { return ::mkdir(name.get(), 0777); }) == 0)
            return true;
        error = errno;
        if (error == EEXIST)
            return false;
        // Never past the root, where the directory part is the path itself.
        const QString parent = paths::directoryPart(path);
        if (error != ENOENT || parentMade || parent.size() >= path.size())
            break;
        createFolderAndParents(parent);
        parentMade = true;
        error = 0;
    }
    fail(u"Cannot create the folder"_s, path, error);
}

// A folder's prefix and a name are put together into the whole path's bytes
// on the stack: the rename is all that a sort does for most files.
void LocalFileSystem::renameFile(FileInFolder from, FileInFolder to)
{
    // Into a category folder (a sort) or out of one (an unsort): that side
    // is named relative to the folder's handle.
    const QStringView into = subfolderName(to.prefix, from.prefix);
    const QStringView outOf = into.isEmpty() ? subfolderName(from.prefix, to.prefix) : QStringView();
    const NativeName source(outOf.isEmpty() ? from.prefix : from.name, outOf.isEmpty() ? from.name : QStringView());
    const NativeName target(into.isEmpty() ? to.prefix : to.name, into.isEmpty() ? to.name : QStringView());
    try {
        if (!source.isValid() || !target.isValid())
            throw systemFailure(EINVAL);
        int sourceFolder = AT_FDCWD;
        int targetFolder = AT_FDCWD;
        const QStringView subfolder = into.isEmpty() ? outOf : into;
        if (!subfolder.isEmpty()) {
            const int handle = into.isEmpty() ? subfolderHandle(from.prefix, {}) : subfolderHandle(to.prefix, from.prefix);
            if (handle < 0 && errno == ELOOP)
                throw subfolderIsALink(subfolder, ELOOP);
            if (handle < 0)
                throw systemFailure(errno);
            (into.isEmpty() ? sourceFolder : targetFolder) = handle;
        }
        renameWithoutReplacing({sourceFolder, source.get()}, {targetFolder, target.get()});
    } catch (const FileSystemError &failure) {
        fail(u"Cannot move '"_s + from.path() + u"' to"_s, to.path(), failure);
    }
}

// Nothing at `to` is ever replaced where the file system refuses it in the
// same step: renameat2(RENAME_NOREPLACE) on ext4, btrfs, xfs, tmpfs and the
// like, link() on the rest with hard links. Only where it has neither is the
// last resort taken (see renameOverPlaceholder()).
void LocalFileSystem::renameWithoutReplacing(const char *from, const char *to)
{
    renameWithoutReplacing({AT_FDCWD, from}, {AT_FDCWD, to});
}

void LocalFileSystem::renameWithoutReplacing(RenameEnd from, RenameEnd to)
{
    if (m_calls.renameNoReplace(from.folder, from.name, to.folder, to.name) == 0)
        return;
    int error = errno;
    if (!noReplaceUnsupported(error))
        throw systemFailure(error);
    if (m_calls.link(from.folder, from.name, to.folder, to.name) == 0) {
        if (removeName(from) == 0)
            return;
        // Both names lead to the file: the new one goes again.
        error = errno;
        removeName(to);
        throw systemFailure(error);
    }
    error = errno;
    if (!linksUnsupported(error, from))
        throw systemFailure(error);
    renameOverPlaceholder(m_calls.rename, from, to);
}

void LocalFileSystem::renameByPath(const QString &from, const QString &to)
{
    renameWithoutReplacing(nativePath(from).constData(), nativePath(to).constData());
}

void LocalFileSystem::removeFile(const QString &path)
{
    const NativeName name(path);
    if (!name.isValid())
        fail(u"Cannot delete"_s, path, EINVAL);
    if (retryInterrupted([&] { return ::unlink(name.get()); }) != 0)
        fail(u"Cannot delete"_s, path, errno);
}
