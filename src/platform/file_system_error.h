#pragma once

#include "platform/message_error.h"

// A failed file-system operation, carrying the system's own description.
class FileSystemError final : public MessageErrorOf<FileSystemError>
{
public:
    using MessageErrorOf::MessageErrorOf;
};
