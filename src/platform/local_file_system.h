#pragma once

#include "platform/file_system.h"

#include <filesystem>

// The real disk. The calls to the system differ so much between Linux and
// Windows that each has a file of its own (local_file_system_linux.cpp,
// local_file_system_windows.cpp); local_file_system.cpp holds the rest.
class LocalFileSystem final : public FileSystem
{
public:
    LocalFileSystem();
    ~LocalFileSystem() override;
    LocalFileSystem(const LocalFileSystem &) = delete;
    LocalFileSystem &operator=(const LocalFileSystem &) = delete;

    bool directoryExists(const QString &path) override;
    QList<DirectoryEntry> listDirectory(const QString &path) override;
    qint64 fileLength(const QString &path) override;
    bool fileExists(const QString &path) override;
    void createDirectory(const QString &path) override;
    void renameFile(const QString &from, const QString &to) override;
    void copyFile(const QString &from, const QString &to) override;
    void deleteFile(const QString &path) override;

private:
    // The type of whatever `path` leads to, links followed; "not found" is an
    // answer, any other trouble is a failure.
    std::filesystem::file_type typeAt(const QString &what, const QString &path);
    // The folder and every missing parent; a folder already there is fine.
    void createFolderAndParents(const QString &path);
    // Removes the file at `path`, known not to be a folder.
    void removeFile(const QString &path);
};
