#pragma once

#include "platform/file_system_error.h"

#include <QString>

// What the Linux and the Windows halves of LocalFileSystem share.
namespace local_fs {

using Kind = FileSystemError::Kind;

// New names tried for a copy's temporary file when the random one is taken.
constexpr int temporaryNameAttempts = 8;
// How much of a file a copy holds in memory at a time.
constexpr qsizetype copyChunk = 1 << 20;

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason, Kind kind = Kind::other);

} // namespace local_fs
