#pragma once

#include "platform/message_error.h"

// A failed file-system operation, carrying the system's own description and
// what kind of failure it was, so that a run can act on the answer instead
// of asking before each step.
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

    explicit FileSystemError(QString message, Kind kind = Kind::other)
        : MessageErrorOf(std::move(message))
        , m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
