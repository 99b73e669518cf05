#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "platform/file_system.h"
#include "platform/file_system_error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <filesystem>

// The file layer's questions to Windows, asked with Win32 calls on each
// path's "\\?\" form (nativePath()). MinGW's std::filesystem goes through
// msvcrt, which cannot list a folder past 260 characters (it lists the
// current folder instead) nor look at a drive root in the "\\?\" form; these
// work at any depth and on every root. Links are followed. Each returns 0, or
// the Win32 error code.

// The one mapping of a Win32 error to what a run reads from a failure.
FileSystemError::Kind kindOfError(unsigned long error);

// Whether anything at all is at `path` (a link itself, not what it leads to).
unsigned long entryAt(const QString &path, bool &exists);

// What is at `path`: regular, directory, other, or not_found (which is an answer, not an error).
unsigned long fileTypeAt(const QString &path, std::filesystem::file_type &type);

// The size in bytes of the file at `path`.
unsigned long fileSizeAt(const QString &path, qint64 &size);

// Creates the folder `path` and any missing parents; a folder already there is fine.
unsigned long createFolderWithParents(const QString &path);

// Appends each direct entry of `folder` as `entryPrefix` + its name.
unsigned long listFolderEntries(const QString &folder, const QString &entryPrefix, QList<DirectoryEntry> &entries);

// Appends the name of each direct entry of `folder` that is a file, and its
// size as the listing gives it (a link's: that of what it leads to).
unsigned long listFolderFilesWithSizes(const QString &folder, QStringList &names, QList<qint64> &sizes);

#endif
