#pragma once

#include "models/file_category.h"

#include <QString>

// One file's planned move (made by a scan) or performed move (made by a sort).
// Immutable; copies share their text, so lists of records are cheap to copy.
class FileMoveOperation
{
public:
    FileMoveOperation(QString fileName, QString sourcePath, QString destinationPath,
                      const FileCategoryConfig &category, qint64 size);

    const QString &fileName() const { return m_fileName; }
    const QString &sourcePath() const { return m_sourcePath; }
    const QString &destinationPath() const { return m_destinationPath; }
    const FileCategoryConfig &category() const { return *m_category; }
    qint64 size() const { return m_size; }

    // The size as display text: "1023 B", "1.3 KB", "1024.0 MB", "5120.0 GB".
    QString formattedSize() const { return formatSize(m_size); }
    static QString formatSize(qint64 bytes);

private:
    QString m_fileName;
    QString m_sourcePath;
    QString m_destinationPath;
    const FileCategoryConfig *m_category;
    qint64 m_size;
};
