#pragma once

#include "platform/file_system.h"

#include <filesystem>
#include <functional>

#ifdef Q_OS_WIN
#include <string>
#else
#include <sys/types.h>

#include <vector>
#endif

// The real disk. The calls to the system differ so much between Linux and
// Windows that each has a file of its own: local_file_system_linux.cpp and
// local_file_system_windows.cpp hold every call a move makes, its fallbacks
// included; local_file_system.cpp holds the little that is the same. A move
// to another volume is written once, in copy_across_volumes.cpp, over the
// steps copy_across_volumes_linux.cpp and _windows.cpp take.
class LocalFileSystem final : public FileSystem
{
public:
#ifndef Q_OS_WIN
    // The system calls a rename is made of, each returning 0, or -1 with
    // errno set; each name is relative to its folder's handle (AT_FDCWD for
    // a whole path). Tests put their own in place to see what happens on a
    // file system that lacks the first two, and to step in between the steps.
    struct RenameCalls {
        // renameat2() with RENAME_NOREPLACE.
        int (*renameNoReplace)(int fromFolder, const char *from, int toFolder, const char *to);
        // linkat() without flags.
        int (*link)(int fromFolder, const char *from, int toFolder, const char *to);
        // renameat(): replaces what is at the target.
        int (*rename)(int fromFolder, const char *from, int toFolder, const char *to);
    };
    // A name as a rename is handed it: relative to a folder's handle, or a
    // whole path (AT_FDCWD).
    struct RenameEnd {
        int folder;
        const char *name;
    };
    // The system's own.
    static RenameCalls systemRenameCalls();

    LocalFileSystem();
    explicit LocalFileSystem(RenameCalls calls);
#else
    LocalFileSystem();
    // With `afterCopyNamed` called the instant a copy across volumes has its
    // final name and its original is still there, for tests of a move cut
    // short at that point.
    explicit LocalFileSystem(void (*afterCopyNamed)());
#endif
    // Calls `step` the instant a copy across volumes has its final name and
    // its original is still there, for tests of what happens then: a move
    // cut short, another run at the same file.
    void setAfterCopyNamed(std::function<void()> step) { m_afterCopyNamed = std::move(step); }
    ~LocalFileSystem() override;
    LocalFileSystem(const LocalFileSystem &) = delete;
    LocalFileSystem &operator=(const LocalFileSystem &) = delete;

    bool directoryExists(const QString &path) override;
    ListedFiles listFiles(const QString &path) override;
    qint64 fileLength(FileInFolder file) override;
    bool entryExists(const QString &path) override;
    void createDirectory(const QString &path) override;
    void renameFile(FileInFolder from, FileInFolder to) override;
    void moveByCopy(const QString &from, const QString &to) override;
    bool finishInterruptedMove(const QString &from, const QString &candidate) override;
    void deleteFile(const QString &path) override;
    bool removeLeftoverCopy(const QString &path) override;
    void releaseFolders() override;

private:
    // The type of whatever `path` leads to, links followed; "not found" is an
    // answer, any other trouble is a failure.
    std::filesystem::file_type typeAt(const QString &what, const QString &path);
    // The folder and every missing parent. True when a folder is known to be
    // at the path now; false when something was there already, which may be
    // a folder or a file in the way.
    bool createFolderAndParents(const QString &path);
    // Removes the file at `path`, known not to be a folder.
    void removeFile(const QString &path);
    // renameWithoutReplacing() by path text: how a copy across volumes gets
    // its final name. Throws the system's failure, not yet told of a file.
    void renameByPath(const QString &from, const QString &to);

    std::function<void()> m_afterCopyNamed;

#ifdef Q_OS_WIN
    // The rename of renameFile(), by the names the system is handed; the
    // copy across volumes names its finished copy with it. Throws the
    // system's failure, not yet told of a file.
    void renameWithoutReplacing(const std::wstring &from, const std::wstring &to);
#else
    // The rename of renameFile() with every fallback, by the names the system
    // is handed; the copy across volumes names its finished copy with it
    // (by whole paths). Throws the system's failure, not yet told of a file.
    void renameWithoutReplacing(RenameEnd from, RenameEnd to);
    void renameWithoutReplacing(const char *from, const char *to);
    // A handle on the folder whose files' paths begin with `prefix` (a
    // category folder in the chosen folder), opened once per run and never
    // through a link; -1 with errno set when there is no folder at that path
    // now (ELOOP for a link).
    int subfolderHandle(QStringView prefix, QStringView parentPrefix);

    RenameCalls m_calls;
    // The category folders files were moved into or out of, each with its
    // handle and as it was opened.
    struct Subfolder {
        QString prefix;
        int handle;
        dev_t device;
        ino_t inode;
    };
    std::vector<Subfolder> m_subfolders;
    // The chosen folder of a sort, by its prefix, and a handle on it (or -1).
    QString m_parentPrefix;
    int m_parentHandle = -1;
    // The folder whose files were asked about last, and a handle on it (or -1).
    QString m_heldFolder;
    int m_heldHandle = -1;
#endif
};
