#pragma once

#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

// A move on Linux that refuses an existing target, on every kind of file
// system, with each name given relative to a folder handle (or to AT_FDCWD,
// for a whole path).
//
// Where the file system has renameat2(RENAME_NOREPLACE) (ext4, btrfs, xfs,
// tmpfs, ...) or hard links, nothing at the target is ever replaced: the
// system refuses it in the same step. Where it has neither (FAT and exFAT
// through FUSE), the target name is first reserved by creating an empty file
// there exclusively, and the file is then renamed over that placeholder. A
// program that creates its files exclusively (as browsers, office programs
// and this one do) can then never be replaced; one that renames its own file
// onto that very name in the same instant can be. A placeholder is removed
// again when the rename fails, but only while it is still the empty file
// made for it: known by its inode number, or on a volume whose numbers change
// from one question to the next (sshfs, SMB/CIFS, many FUSE volumes) by a
// modification time of its own.

// The system calls the move is made of. Tests put their own in place to see
// what happens on a file system that lacks the first two, and to step in
// between the steps. Each returns 0, or -1 with errno set.
struct NoReplacePrimitives {
    // renameat2() with RENAME_NOREPLACE.
    int (*renameNoReplace)(int fromFolder, const char *from, int toFolder, const char *to);
    // linkat() without flags.
    int (*link)(int fromFolder, const char *from, int toFolder, const char *to);
    // renameat(): replaces what is at the target.
    int (*rename)(int fromFolder, const char *from, int toFolder, const char *to);
};

// The system's own.
NoReplacePrimitives systemNoReplacePrimitives();

// Moves `from` to `to` unless something is at `to` already (EEXIST then).
// Returns 0, or the errno of the failure.
int renameWithoutReplacing(const NoReplacePrimitives &calls, int fromFolder, const char *from, int toFolder,
                           const char *to);
