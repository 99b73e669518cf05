#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
#include "platform/local_file_system_private.h"
#include "platform/native_path.h"
#include "platform/paths.h"
#include "platform/windows_file_queries.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <windows.h>

// The file layer's calls to Windows (see local_file_system.cpp for the shared part).

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

using namespace local_fs;

// A failed Win32 call, with GetLastError()'s code.
[[noreturn]] void failWith(const QString &what, const QString &path, DWORD code)
{
    fail(what, path, qt_error_string(int(code)), kindOfError(code));
}

// A name with a NUL in it would reach Windows cut short, naming another file.
void refuseNul(const QString &what, const QString &path)
{
    if (path.contains(QChar(u'\0')))
        failWith(what, path, ERROR_INVALID_NAME);
}

} // namespace

LocalFileSystem::LocalFileSystem() = default;

LocalFileSystem::LocalFileSystem(void (*afterCopyNamed)())
    : m_afterCopyNamed(afterCopyNamed)
{
}
LocalFileSystem::~LocalFileSystem() = default;

// The type of whatever `path` leads to, links followed; "not found" is an
// answer, any other trouble is a failure.
fs::file_type LocalFileSystem::typeAt(const QString &what, const QString &path)
{
    refuseNul(what, path);
    fs::file_type type = fs::file_type::none;
    if (const DWORD error = fileTypeAt(path, type))
        failWith(what, path, error);
    return type;
}

QList<DirectoryEntry> LocalFileSystem::listDirectory(const QString &path)
{
    refuseNul(u"Cannot list the folder"_s, path);
    QList<DirectoryEntry> entries;
    if (const DWORD error = listFolderEntries(path, paths::join(path, QString()), entries))
        failWith(u"Cannot list the folder"_s, path, error);
    return entries;
}

QStringList LocalFileSystem::listFileNames(const QString &path)
{
    return listFilesWithSizes(path).names;
}

ListedFiles LocalFileSystem::listFilesWithSizes(const QString &path)
{
    refuseNul(u"Cannot list the folder"_s, path);
    ListedFiles files;
    if (const DWORD error = listFolderFilesWithSizes(path, files.names, files.sizes))
        failWith(u"Cannot list the folder"_s, path, error);
    return files;
}

qint64 LocalFileSystem::fileLength(const QString &path)
{
    refuseNul(u"Cannot read the size of"_s, path);
    qint64 size = 0;
    if (const DWORD error = fileSizeAt(path, size))
        failWith(u"Cannot read the size of"_s, path, error);
    return size;
}

bool LocalFileSystem::createFolderAndParents(const QString &path)
{
    refuseNul(u"Cannot create the folder"_s, path);
    const DWORD error = createFolderWithParents(path);
    if (error == ERROR_ALREADY_EXISTS)
        return false;  // a file in the way (a folder already there counts as made)
    if (error != ERROR_SUCCESS)
        failWith(u"Cannot create the folder"_s, path, error);
    return true;
}

void LocalFileSystem::renameFile(const QString &from, const QString &to)
{
    // Put together only when needed: renames are the hot path of every sort.
    const auto what = [&from] { return QString(u"Cannot move '"_s + from + u"' to"_s); };
    if (from.contains(QChar(u'\0')) || to.contains(QChar(u'\0')))
        failWith(what(), to, ERROR_INVALID_NAME);
    // Without MOVEFILE_REPLACE_EXISTING an existing target is refused; without
    // MOVEFILE_COPY_ALLOWED a move to another volume fails
    // (ERROR_NOT_SAME_DEVICE), and the caller copies.
    if (!MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), 0))
        failWith(what(), to, GetLastError());
}

bool LocalFileSystem::entryExists(const QString &path)
{
    refuseNul(u"Cannot check"_s, path);
    bool exists = false;
    if (const DWORD error = entryAt(path, exists))
        failWith(u"Cannot check"_s, path, error);
    return exists;
}

void LocalFileSystem::removeFile(const QString &path)
{
    refuseNul(u"Cannot delete"_s, path);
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
}
