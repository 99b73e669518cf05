#pragma once

#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include <QByteArray>
#include <QStringView>

#include <cerrno>

// What the Linux file layer's files share: how a call is made, and the bytes
// of the names it is handed (a failure is read by local_fs::systemFailure()).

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
