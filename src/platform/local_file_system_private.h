#pragma once

#include "platform/file_system_error.h"

#include <QString>
#include <QStringView>

#ifndef Q_OS_WIN
#include <cerrno>
#endif

// What the Linux and the Windows halves of LocalFileSystem share.
namespace local_fs {

using Kind = FileSystemError::Kind;

// New names tried for a copy's temporary file when the random one is taken.
constexpr int temporaryNameAttempts = 8;
// How much of a file a copy holds in memory at a time.
constexpr qsizetype copyChunk = 1 << 20;

#ifdef Q_OS_WIN
using SystemCode = unsigned long;  // GetLastError()
#else
using SystemCode = int;  // errno
#endif

#ifndef Q_OS_WIN
// Makes a system call again while a signal cuts it short. Not for close(),
// which must never be made twice.
template <typename Call>
auto retryInterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}
#endif

// The system's failure `code`, not yet told of a file: its description, and
// its kind by the one mapping of each system (beside that system's calls).
FileSystemError systemFailure(SystemCode code);

// The failure of a name the system cannot be handed (one holding a NUL),
// not yet told of a file.
FileSystemError invalidName();

// A failure told of one file: "{what} '{path}': {reason}".
[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason, Kind kind = Kind::other,
                       int code = 0);
// The system's failure `code`, told of one file.
[[noreturn]] void fail(const QString &what, const QString &path, SystemCode code);
// A failure not yet told of a file (from systemFailure(), or a step's own),
// told of one now: its kind and code stay.
[[noreturn]] void fail(const QString &what, const QString &path, const FileSystemError &failure);

// The name of the folder whose files' paths begin with `prefix` when that
// folder lies directly in the folder of `parent` ("Images" for
// "/home/ann/Downloads/Images/" in "/home/ann/Downloads/"): a category
// folder in the chosen folder. Empty otherwise.
QStringView subfolderName(QStringView prefix, QStringView parent);

// A category folder that is a link (on Windows any reparse point: a
// junction, a symbolic link, a mounted volume): no file is moved through it.
FileSystemError subfolderIsALink(QStringView name, SystemCode code);

} // namespace local_fs
