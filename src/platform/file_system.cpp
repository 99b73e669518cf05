/*
 * Cuts a path into two views of the caller's text, and joins them again.
 */
#include "platform/file_system.h"

#include "platform/paths.h"

FileInFolder FileInFolder::ofPath(QStringView path)
{
    const qsizetype cut = paths::nameStart(path);
    return {path.first(cut), path.sliced(cut)};
}

QString FileInFolder::path() const
{
    QString path;
    // Room for both parts at once, so neither append reallocates.
    path.reserve(prefix.size() + name.size());
    return path.append(prefix).append(name);
}

