#pragma once

#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

// A move on Linux that never replaces a file at its target, on every kind of
// file system, with each name given relative to a folder handle (or to
// AT_FDCWD, for a whole path).

// The two system calls that refuse an existing target by themselves. Tests
// put their own in place to see what happens on a file system that has
// neither (FAT and exFAT through FUSE). Each returns 0, or -1 with errno set.
struct NoReplacePrimitives {
    // renameat2() with RENAME_NOREPLACE.
    int (*renameNoReplace)(int fromFolder, const char *from, int toFolder, const char *to);
    // linkat() without flags.
    int (*link)(int fromFolder, const char *from, int toFolder, const char *to);
};

// The system's own.
NoReplacePrimitives systemNoReplacePrimitives();

// Moves `from` to `to` unless something is at `to` already (EEXIST then).
// Returns 0, or the errno of the failure.
int renameWithoutReplacing(const NoReplacePrimitives &calls, int fromFolder, const char *from, int toFolder,
                           const char *to);
