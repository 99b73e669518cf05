#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/system_calls_linux.h"

#include "platform/local_file_system_private.h"
#include "platform/native_path.h"

using Kind = FileSystemError::Kind;

namespace {

// The one mapping of errno to what a run reads from a failure.
Kind kindOfError(int error)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:  // a folder at the target, where a plain rename would try to replace it
        return Kind::taken;
    case ENOENT:
        return Kind::notFound;
    case ENOTDIR:
        return Kind::folderMissing;
    case EXDEV:
        return Kind::otherVolume;
    case EBUSY:
    case ETXTBSY:
        return Kind::inUse;
    case EACCES:
    case EPERM:
    case EROFS:
        return Kind::denied;
    case ENAMETOOLONG:
        return Kind::nameTooLong;
    default:
        return Kind::other;
    }
}

} // namespace

FileSystemError local_fs::systemFailure(SystemCode code)
{
    return FileSystemError(qt_error_string(code), kindOfError(code), code);
}

NativeName::NativeName(QStringView name, QStringView more)
    : m_text(m_short)
{
    const qsizetype length = name.size() + more.size();
    if (length < qsizetype(sizeof m_short)) {
        char *out = m_short;
        for (const QStringView part : {name, more}) {
            const char16_t *units = part.utf16();
            const char16_t *end = units + part.size();
            while (units != end && *units > 0 && *units < 0x80)
                *out++ = char(*units++);
            if (units != end)
                break;
        }
        if (out == m_short + length) {
            *out = '\0';
            return;
        }
    }
    if (name.contains(QChar(u'\0')) || more.contains(QChar(u'\0'))) {
        m_text = nullptr;
        return;
    }
    // Not plain ASCII: the one conversion that knows every case.
    m_long = more.isEmpty() ? nativePath(name) : nativePath(QString(name + more));
    m_text = m_long.constData();
}
