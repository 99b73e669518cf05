#include "platform/local_file_system.h"

#include "platform/local_file_system_private.h"
#include "platform/native_path.h"

#include <algorithm>

// The part of the file layer that is the same on every system. The calls to
// the system are in local_file_system_linux.cpp and
// local_file_system_windows.cpp; CMake builds the one for the target.
//
// Every name handed to the system comes from nativePath() or nativeFsPath()
// (on Linux also NativeName, which gives nativePath()'s bytes for plain ASCII
// without allocating and hands anything else to nativePath()), and every
// listed name goes through pathFromNative(): no other conversion, so that a
// name that is not valid text still names its file.

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace local_fs {

void fail(const QString &what, const QString &path, const QString &reason, Kind kind, int code)
{
    // The message is shown to people: a name's bytes that are not text show
    // as replacement characters.
    throw FileSystemError(displayableText(what + u" '"_s + path + u"': "_s + reason), kind, code);
}

void fail(const QString &what, const QString &path, SystemCode code)
{
    fail(what, path, systemFailure(code));
}

void fail(const QString &what, const QString &path, const FileSystemError &failure)
{
    fail(what, path, failure.message(), failure.kind(), failure.code());
}

QStringView subfolderName(QStringView prefix, QStringView parent)
{
    if (parent.isEmpty() || prefix.size() <= parent.size() + 1 || !prefix.startsWith(parent))
        return {};
    const QStringView name = prefix.sliced(parent.size()).chopped(1);
    const auto isSeparator = [](QChar c) {
#ifdef Q_OS_WIN
        return c == u'/' || c == u'\\';
#else
        return c == u'/';
#endif
    };
    if (!isSeparator(prefix.back()) || std::any_of(name.begin(), name.end(), isSeparator))
        return {};
    return name;
}

FileSystemError subfolderIsALink(QStringView name, SystemCode code)
{
    return FileSystemError(
        u"The folder '%1' is a link: no file is moved through a link"_s.arg(displayableText(name.toString())),
        Kind::other, int(code));
}

} // namespace local_fs

bool LocalFileSystem::directoryExists(const QString &path)
{
    return typeAt(u"Cannot check the folder"_s, path) == fs::file_type::directory;
}

void LocalFileSystem::createDirectory(const QString &path)
{
    // Something of that name may have been there that is not a folder.
    if (!createFolderAndParents(path) && !directoryExists(path))
        local_fs::fail(u"Cannot create the folder"_s, path, u"A file of that name is in the way"_s);
}

void LocalFileSystem::deleteFile(const QString &path)
{
    if (typeAt(u"Cannot delete"_s, path) == fs::file_type::directory)
        local_fs::fail(u"Cannot delete"_s, path, u"It is a folder"_s);
    removeFile(path);
}
