#include "platform/file_system.h"

#include "platform/paths.h"

QStringList FileSystem::listFileNames(const QString &path)
{
    QStringList names;
    for (const DirectoryEntry &entry : listDirectory(path)) {
        if (entry.isFile)
            names.append(paths::baseName(entry.path));
    }
    return names;
}

ListedFiles FileSystem::listFilesWithSizes(const QString &path)
{
    return {listFileNames(path), {}};
}

FileInFolder FileInFolder::ofPath(QStringView path)
{
    const qsizetype cut = paths::nameStart(path);
    return {path.first(cut), path.sliced(cut)};
}

QString FileInFolder::path() const
{
    QString path;
    path.reserve(prefix.size() + name.size());
    return path.append(prefix).append(name);
}

qint64 FileSystem::fileLengthIn(FileInFolder file)
{
    return fileLength(file.path());
}

void FileSystem::renameFileIn(FileInFolder from, FileInFolder to)
{
    renameFile(from.path(), to.path());
}

bool FileSystem::finishInterruptedMove(const QString &, const QString &)
{
    return false;
}
