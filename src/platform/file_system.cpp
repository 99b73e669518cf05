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
