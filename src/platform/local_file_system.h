#pragma once

#include "platform/file_system.h"

#include <filesystem>

#ifndef Q_OS_WIN
#include "platform/no_replace_rename_linux.h"

#include <memory>

#include <sys/stat.h>

class FolderHandles;
#endif

// The real disk. The calls to the system differ so much between Linux and
// Windows that each has a file of its own (local_file_system_linux.cpp,
// local_file_system_windows.cpp); local_file_system.cpp holds the rest.
class LocalFileSystem final : public FileSystem
{
public:
    LocalFileSystem();
#ifndef Q_OS_WIN
    // With other calls in place of renameat2(RENAME_NOREPLACE) and link(), for
    // tests of file systems that lack them.
    explicit LocalFileSystem(NoReplacePrimitives primitives);
#endif
    ~LocalFileSystem() override;
    LocalFileSystem(const LocalFileSystem &) = delete;
    LocalFileSystem &operator=(const LocalFileSystem &) = delete;

    bool directoryExists(const QString &path) override;
    QList<DirectoryEntry> listDirectory(const QString &path) override;
    QStringList listFileNames(const QString &path) override;
    qint64 fileLength(const QString &path) override;
    bool fileExists(const QString &path) override;
    void createDirectory(const QString &path) override;
    void renameFile(const QString &from, const QString &to) override;
    void copyFile(const QString &from, const QString &to) override;
    void deleteFile(const QString &path) override;
#ifndef Q_OS_WIN
    // Linux keeps a handle on each folder a run works in (folder_handles_linux.h),
    // and asks about a file named by its folder through the folder's handle.
    qint64 fileLengthIn(FileInFolder file) override;
    bool fileExistsIn(FileInFolder file) override;
    void renameFileIn(FileInFolder from, FileInFolder to) override;
    void releaseFolders() override;
#endif

private:
    // The type of whatever `path` leads to, links followed; "not found" is an
    // answer, any other trouble is a failure.
    std::filesystem::file_type typeAt(const QString &what, const QString &path);
    // The folder and every missing parent; a folder already there is fine.
    void createFolderAndParents(const QString &path);
    // Removes the file at `path`, known not to be a folder.
    void removeFile(const QString &path);

#ifndef Q_OS_WIN
    // The status of `file`, through its folder's handle when one is held:
    // 0, or the errno of the failure.
    int statusOf(FileInFolder file, struct stat &status);
    // typeAt() for a file named by its folder.
    std::filesystem::file_type typeIn(const QString &what, FileInFolder file);
    // Calls `visit(name, length, isFile)` for each entry of a folder.
    template<typename Visit>
    void visitFolder(const QString &path, Visit &&visit);

    NoReplacePrimitives m_primitives;
    std::unique_ptr<FolderHandles> m_folders;
#endif
};
