#pragma once

#include "platform/message_error.h"

// The one way the file layer carries a failure, on every system, from the
// call that failed to the step that reads it: thrown, with the system's code,
// what kind of failure it was (which a run acts on instead of asking before
// each step) and the system's description for people.
class FileSystemError final : public MessageErrorOf<FileSystemError>
{
public:
    enum class Kind {
        other,
        nameTooLong,    // the path or one of its names is too long for the file system
        taken,          // something (a file, a folder, a link) is at the target name already
        notFound,       // the file is not there (on Linux: or the target's folder is not)
        folderMissing,  // a folder on the way is not there, or is no folder
        otherVolume,    // the target lies on another volume: a rename cannot get it there
        inUse,          // another program holds the file
        denied,         // access denied, or a read-only volume
        changed,        // the file changed while it was being copied
    };

    // `code` is the system's own: errno on Linux, GetLastError() on Windows;
    // 0 for a failure the system did not report (a file that changed while
    // it was copied).
    explicit FileSystemError(QString message, Kind kind = Kind::other, int code = 0)
        : MessageErrorOf(std::move(message))
        , m_kind(kind)
        , m_code(code)
    {
    }

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }

private:
    Kind m_kind;
    int m_code;
};
