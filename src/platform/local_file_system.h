#pragma once

#include "platform/file_system.h"

// The real disk.
class LocalFileSystem final : public FileSystem
{
public:
    bool directoryExists(const QString &path) override;
    QList<DirectoryEntry> listDirectory(const QString &path) override;
    qint64 fileLength(const QString &path) override;
    bool fileExists(const QString &path) override;
    void createDirectory(const QString &path) override;
    void renameFile(const QString &from, const QString &to) override;
    void copyFile(const QString &from, const QString &to) override;
    void deleteFile(const QString &path) override;
};
