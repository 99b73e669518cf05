#pragma once

#include "platform/file_system.h"

#include <filesystem>

#ifndef Q_OS_WIN
#include "platform/no_replace_rename_linux.h"

#include <sys/stat.h>
#endif

// The real disk. The calls to the system differ so much between Linux and
// Windows that each has a file of its own (local_file_system_linux.cpp,
// local_file_system_windows.cpp, and the copy across volumes in
// copy_across_volumes_*.cpp); local_file_system.cpp holds the rest.
class LocalFileSystem final : public FileSystem
{
public:
    LocalFileSystem();
#ifndef Q_OS_WIN
    // With other calls in place of renameat2(RENAME_NOREPLACE), link() and
    // rename(), for tests of file systems that lack the first two.
    explicit LocalFileSystem(NoReplacePrimitives primitives);
#else
    // With `afterCopyNamed` called the instant a copy across volumes has its
    // final name and its original is still there, for tests of a move cut
    // short at that point.
    explicit LocalFileSystem(void (*afterCopyNamed)());
#endif
    ~LocalFileSystem() override;
    LocalFileSystem(const LocalFileSystem &) = delete;
    LocalFileSystem &operator=(const LocalFileSystem &) = delete;

    bool directoryExists(const QString &path) override;
    QList<DirectoryEntry> listDirectory(const QString &path) override;
    QStringList listFileNames(const QString &path) override;
    qint64 fileLength(const QString &path) override;
    bool fileExists(const QString &path) override;
    bool entryExists(const QString &path) override;
    void createDirectory(const QString &path) override;
    void renameFile(const QString &from, const QString &to) override;
    void moveByCopy(const QString &from, const QString &to) override;
    bool finishInterruptedMove(const QString &from, const QString &candidate) override;
    void deleteFile(const QString &path) override;
#ifdef Q_OS_WIN
    // Each entry of a Windows listing carries its size: a scan opens no file
    // but a link.
    ListedFiles listFilesWithSizes(const QString &path) override;
#else
    // A scan asks for the size of every file of one folder: Linux asks
    // relative to a handle on that folder, so that the kernel does not walk
    // the whole path for each file.
    qint64 fileLengthIn(FileInFolder file) override;
    void renameFileIn(FileInFolder from, FileInFolder to) override;
    void releaseFolders() override;
#endif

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

#ifdef Q_OS_WIN
    void (*m_afterCopyNamed)() = nullptr;
#else
    // The status of `file` (links followed), through the handle on its
    // folder: 0, or the errno of the failure.
    int statusOf(FileInFolder file, struct stat &status);
    // Calls `visit(name, length, isFile)` for each entry of a folder.
    template<typename Visit>
    void visitFolder(const QString &path, Visit &&visit);

    NoReplacePrimitives m_primitives;
    // The folder whose files were asked about last, and a handle on it (or -1).
    QString m_heldFolder;
    int m_heldHandle = -1;
#endif
};
