#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/no_replace_rename_linux.h"
#include "platform/paths.h"
#include "platform/system_calls_linux.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file layer's calls to Linux (see local_file_system.cpp for the shared
// part, copy_across_volumes_linux.cpp for the copy). Every change names its
// files by whole path, so it lands where its record says whatever happened to
// the folders meanwhile; only a scan's questions go through a folder handle.

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

using namespace local_fs;

[[noreturn]] void failWith(const QString &what, const QString &path, int code)
{
    fail(what, path, qt_error_string(code), kindOfError(code));
}

// For the questions, which have always been worded as std::filesystem words
// the system's errors.
[[noreturn]] void failWithCode(const QString &what, const QString &path, int code)
{
    fail(what, path, QString::fromLocal8Bit(std::error_code(code, std::generic_category()).message()),
         kindOfError(code));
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

} // namespace

LocalFileSystem::LocalFileSystem()
    : LocalFileSystem(systemNoReplacePrimitives())
{
}

LocalFileSystem::LocalFileSystem(NoReplacePrimitives primitives)
    : m_primitives(primitives)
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
}

int LocalFileSystem::statusOf(FileInFolder file, struct stat &status)
{
    if (file.prefix != m_heldFolder) {
        releaseFolders();
        m_heldFolder = file.prefix.toString();
        const NativeName folder(file.prefix.isEmpty() ? u"." : file.prefix);
        if (folder.isValid())
            m_heldHandle = retryInterrupted([&] { return ::open(folder.get(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    }
    const NativeName name(file.name);
    if (!name.isValid())
        return EINVAL;
    if (m_heldHandle >= 0) {
        if (retryInterrupted([&] { return ::fstatat(m_heldHandle, name.get(), &status, 0); }) == 0)
            return 0;
        // "Not found" is the answer. Anything else may be the handle's
        // trouble (a folder of a network or FUSE volume changed elsewhere
        // goes stale): the path is asked.
        if (errno == ENOENT || errno == ENOTDIR)
            return errno;
    }
    return statusAt(NativeName(file.prefix, file.name), status);
}

fs::file_type LocalFileSystem::typeAt(const QString &what, const QString &path)
{
    struct stat status{};
    if (const int error = statusAt(NativeName(path), status)) {
        if (error == ENOENT || error == ENOTDIR)
            return fs::file_type::not_found;
        failWithCode(what, path, error);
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
        failWithCode(u"Cannot check"_s, path, error);
    return true;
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

qint64 LocalFileSystem::fileLength(const QString &path)
{
    return fileLengthIn(FileInFolder::ofPath(path));
}

// Calls `visit(name, length, isFile)` for every entry of the folder at
// `path` but "." and "..".
template<typename Visit>
void LocalFileSystem::visitFolder(const QString &path, Visit &&visit)
{
    const NativeName folder(path);
    const int fd = folder.isValid()
        ? retryInterrupted([&] { return ::open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })
        : (errno = EINVAL, -1);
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
            isFile = retryInterrupted([&] { return ::fstatat(fd, name, &status, 0); }) == 0 && S_ISREG(status.st_mode);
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
    failWith(u"Cannot create the folder"_s, path, error);
}

// A folder's prefix and a name are put together into the whole path's bytes
// on the stack: the rename is all that a sort does for most files.
void LocalFileSystem::renameFileIn(FileInFolder from, FileInFolder to)
{
    const NativeName source(from.prefix, from.name);
    const NativeName target(to.prefix, to.name);
    const int error = !source.isValid() || !target.isValid()
        ? EINVAL
        : renameWithoutReplacing(m_primitives, AT_FDCWD, source.get(), AT_FDCWD, target.get());
    if (error != 0)
        failWith(u"Cannot move '"_s + from.path() + u"' to"_s, to.path(), error);
}

void LocalFileSystem::renameFile(const QString &from, const QString &to)
{
    renameFileIn(FileInFolder::ofPath(from), FileInFolder::ofPath(to));
}

void LocalFileSystem::removeFile(const QString &path)
{
    const NativeName name(path);
    if (!name.isValid())
        failWith(u"Cannot delete"_s, path, EINVAL);
    if (retryInterrupted([&] { return ::unlink(name.get()); }) != 0)
        failWith(u"Cannot delete"_s, path, errno);
}
