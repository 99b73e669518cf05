#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <filesystem>
#include <string>

// The one place where the engine's path text becomes the name the system is
// handed, and where a name the system lists becomes path text. Every call the
// file layer makes to the system goes through nativePath() or
// nativeFsPath(); every listed name comes back through pathFromNative().
//
// Windows names are UTF-16 already, unpaired surrogates included, and pass
// through as they are. Elsewhere a name is a string of bytes that need not be
// valid UTF-8: bytes that do not decode are kept as the lone surrogates
// U+DC80..U+DCFF ("surrogate escapes") and turned back into the same bytes, so
// such a file can be listed, measured, moved and moved back by its real name.

#ifdef Q_OS_WIN
// The wide name for the Win32 calls: an absolute path in its "\\?\" form
// (see long_path.h), so that no call is held to 260 characters.
std::wstring nativePath(const QString &path);
// A listed name (or path) as path text.
QString pathFromNative(const wchar_t *name, qsizetype length);
#else
// The bytes for the system calls (of a whole path, or of one name).
QByteArray nativePath(QStringView path);
// A listed name (or path) as path text.
QString pathFromNative(const char *name, qsizetype length);
#endif

#ifndef Q_OS_WIN
// A name (or a whole path, or a folder's prefix and a name put together) as
// the bytes the system is handed: on the stack when it is short and plain
// ASCII, as almost every name is, else through nativePath(). A name holding
// a NUL is refused (isValid() is false): its bytes would name another file.
class NativeName
{
public:
    explicit NativeName(QStringView name, QStringView more = {});
    NativeName(const NativeName &) = delete;
    NativeName &operator=(const NativeName &) = delete;

    bool isValid() const { return m_text != nullptr; }
    const char *get() const { return m_text; }

private:
    char m_short[512];
    QByteArray m_long;
    const char *m_text;
};
#endif

// The same name as a std::filesystem path, made from nativePath().
std::filesystem::path nativeFsPath(const QString &path);

// Text fit to be shown to people (a path, or a message that holds one): an
// unpaired surrogate (a name's bytes that are not text, see above) shows as
// U+FFFD. Only for display: the path itself keeps naming the file.
QString displayableText(const QString &text);
