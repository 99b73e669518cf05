#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone"
#endif

#include "platform/read_lease_linux.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>

namespace read_lease {

namespace {

// A break is told by a signal (by default SIGIO, which would end the
// program). Here it is a real-time signal whose handler lets go of the lease
// at once, so that the program opening the file for writing does not wait:
// the copy then finds its lease gone (isHeld()) and fails. fcntl() is safe
// in a signal handler; the descriptor may be closed by then, or reused for
// another copy's source, whose copy then fails as well (never the other way).
void letGo(int, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
    errno = savedErrno;
}

int breakSignal() noexcept
{
    static const int signal = [] {
        const int chosen = SIGRTMIN + 7;
        struct sigaction handler{};
        handler.sa_sigaction = &letGo;
        handler.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&handler.sa_mask);
        ::sigaction(chosen, &handler, nullptr);
        return chosen;
    }();
    return signal;
}

} // namespace

Taken take(int fd) noexcept
{
    // Set on the open file before the lease, so that no break is ever told
    // by SIGIO.
    if (::fcntl(fd, F_SETSIG, breakSignal()) != 0)
        return Taken::unavailable;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return Taken::held;
    return errno == EAGAIN ? Taken::openForWriting : Taken::unavailable;
}

bool isHeld(int fd) noexcept
{
    // While a break is pending the answer is already F_UNLCK.
    return ::fcntl(fd, F_GETLEASE) == F_RDLCK;
}

} // namespace read_lease
