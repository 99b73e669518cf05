#pragma once

#include <QList>
#include <QStringList>

// Files that lie in a folder but are not the user's to sort: a scan never
// plans them, so no run ever moves them. They are recognised by name only; no
// attribute of a file is tested (hidden and read-only files are sorted like
// any other).

// Drops those files from `files`, the files lying directly in one folder
// given by their names or their paths (all alike), keeping the order of the
// rest. `sizes`, when given and not empty, holds one size per file and loses
// the same ones.
void dropFilesLeftAlone(QStringList &files, QList<qint64> *sizes = nullptr);
