#pragma once

// A read lease on an open file (fcntl(F_SETLEASE, F_RDLCK)): the kernel's
// own word that no program has the file open for writing, from the moment it
// is taken until another program opens the file for writing or truncates
// it, which breaks it. A copy to another volume holds one on its source from
// before the first byte is read until the original is removed, so that a
// download or a recording still being written is never copied away.
//
// Linux only. The kernel tells the holder of a break by a signal; its
// handler here lets go of the lease at once (read_lease_linux.cpp), so the
// program that opens the file waits for nothing, and the copy asks between
// its steps whether its lease is still held (isHeld()).
namespace read_lease {

enum class Taken {
    held,             // no program has the file open for writing
    openForWriting,   // another program has it open for writing now
    unavailable,      // no lease here: not the file's owner, or a volume
                      // without leases (network and FUSE volumes)
};

// Takes a read lease on `fd`, which must be open for reading only. Never throws.
Taken take(int fd) noexcept;

// Whether the lease taken on `fd` is still whole: false once a program has
// opened the file for writing or truncated it. Never throws.
bool isHeld(int fd) noexcept;

} // namespace read_lease
