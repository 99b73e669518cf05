#include "platform/local_file_system.h"

#include "platform/file_system_error.h"
#include "platform/paths.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

fs::path toFsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    const QByteArray name = QFile::encodeName(path);
    return fs::path(name.cbegin(), name.cend());  // no std::string in between
#endif
}

// The last component of a listed entry's path, in Qt's text, without making
// a path object for it.
QString entryName(const fs::path &entry)
{
    const auto &native = entry.native();
#ifdef Q_OS_WIN
    const auto cut = native.find_last_of(L"\\/");
    const std::wstring_view name = std::wstring_view(native).substr(cut == native.npos ? 0 : cut + 1);
    return QString::fromWCharArray(name.data(), qsizetype(name.size()));
#else
    const auto cut = native.rfind('/');
    const std::string_view name = std::string_view(native).substr(cut == native.npos ? 0 : cut + 1);
    return QString::fromLocal8Bit(QByteArrayView(name.data(), qsizetype(name.size())));  // as QFile::decodeName
#endif
}

QString systemMessage(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message());
}

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason)
{
    throw FileSystemError(what + u" '"_s + path + u"': "_s + reason);
}

// The type of whatever `path` leads to, links followed; "not found" is an
// answer, any other trouble is a failure.
fs::file_type typeAt(const QString &what, const QString &path)
{
    std::error_code error;
    const fs::file_status status = fs::status(toFsPath(path), error);
    if (error && status.type() != fs::file_type::not_found)
        fail(what, path, systemMessage(error));
    return status.type();
}

} // namespace

bool LocalFileSystem::directoryExists(const QString &path)
{
    return typeAt(u"Cannot check the folder"_s, path) == fs::file_type::directory;
}

QList<DirectoryEntry> LocalFileSystem::listDirectory(const QString &path)
{
    std::error_code error;
    fs::directory_iterator it(toFsPath(path), error);
    if (error)
        fail(u"Cannot list the folder"_s, path, systemMessage(error));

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
        fail(u"Cannot list the folder"_s, path, systemMessage(error));
    return entries;
}

qint64 LocalFileSystem::fileLength(const QString &path)
{
    std::error_code error;
    const auto size = fs::file_size(toFsPath(path), error);
    if (error)
        fail(u"Cannot read the size of"_s, path, systemMessage(error));
    return static_cast<qint64>(size);
}

bool LocalFileSystem::fileExists(const QString &path)
{
    return typeAt(u"Cannot check the file"_s, path) == fs::file_type::regular;
}

void LocalFileSystem::createDirectory(const QString &path)
{
    std::error_code error;
    fs::create_directories(toFsPath(path), error);
    if (error)
        fail(u"Cannot create the folder"_s, path, systemMessage(error));
    // create_directories() quietly accepts a path that exists as something else.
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
    if (!MoveFileExW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()), 0)) {
        const int moveError = int(GetLastError());
        fail(what(), to, qt_error_string(moveError));
    }
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (const int renameError = errno; renameError != EINVAL && renameError != ENOSYS)
        fail(what(), to, qt_error_string(renameError));
#endif
    // A file system without RENAME_NOREPLACE: link() refuses an existing target too.
    if (::link(source.constData(), target.constData()) != 0) {
        const int linkError = errno;
        fail(what(), to, qt_error_string(linkError));
    }
    if (::unlink(source.constData()) != 0) {
        const int unlinkError = errno;
        ::unlink(target.constData());
        fail(what(), to, qt_error_string(unlinkError));
    }
#endif
}

void LocalFileSystem::copyFile(const QString &from, const QString &to)
{
    // QFile::copy refuses an existing target and writes through a temporary
    // file that it renames into place only when complete.
    QFile source(from);
    if (!source.copy(to))
        fail(u"Cannot copy '"_s + from + u"' to"_s, to, source.errorString());
}

void LocalFileSystem::deleteFile(const QString &path)
{
    if (typeAt(u"Cannot delete"_s, path) == fs::file_type::directory)
        fail(u"Cannot delete"_s, path, u"It is a folder"_s);
    QFile file(path);
    if (!file.remove())
        fail(u"Cannot delete"_s, path, file.errorString());
}
