#pragma once

#include "platform/message_error.h"

// A failed file-system operation, carrying the system's own description.
class FileSystemError final : public MessageErrorOf<FileSystemError>
{
public:
    // What went wrong, where a caller must tell failures apart.
    enum class Kind {
        other,
        nameTooLong,  // the path or one of its names is too long for the file system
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
