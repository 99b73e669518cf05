#pragma once

#include "models/file_category.h"
#include "models/record_folder.h"

#include <QExplicitlySharedDataPointer>
#include <QString>

// One file's planned move (made by a scan) or performed move (made by a sort).
// Immutable. A record made for a chosen folder keeps its name only and shares
// the folder's texts (RecordFolder) with the other records of that folder;
// its paths are put together when asked for. Copies share everything.
class FileMoveOperation
{
public:
    using SharedFolder = QExplicitlySharedDataPointer<const RecordFolder>;

    // Any five values; the paths are returned exactly as given.
    FileMoveOperation(QString fileName, QString sourcePath, QString destinationPath,
                      const FileCategoryConfig &category, qint64 size);
    // The planned move of the file `fileName` lying directly in `folder`
    // into its category's folder there, under the same name.
    FileMoveOperation(SharedFolder folder, QString fileName, const FileCategoryConfig &category, qint64 size);

    // This planned move as performed under another name in the same folder
    // (a numbered one, when the planned name was taken). A move performed
    // under the planned name is the planned record itself.
    FileMoveOperation performedAs(const QString &destinationName) const;

    const QString &fileName() const { return m_fileName; }
    QString sourcePath() const;
    QString destinationPath() const;
    const FileCategoryConfig &category() const { return *m_category; }
    qint64 size() const { return m_size; }

    // The last component of destinationPath(): fileName(), or the name the
    // file received instead.
    QString destinationName() const;
    // The directory parts of the two paths: the folder the file was listed
    // in, and the folder it goes into.
    QString sourceFolder() const;
    QString destinationFolder() const;

    // The size as display text: "1023 B", "1.3 KB", "1024.0 MB", "5120.0 GB".
    QString formattedSize() const { return formatSize(m_size); }
    static QString formatSize(qint64 bytes);

    // Same five values.
    friend bool operator==(const FileMoveOperation &a, const FileMoveOperation &b);
    friend bool operator!=(const FileMoveOperation &a, const FileMoveOperation &b) { return !(a == b); }

private:
    // The texts that a record does not share: another destination name, or
    // the whole paths of a record that has no folder to share.
    struct OwnTexts : QSharedData {
        QString destinationName;  // with a shared folder
        QString sourcePath;       // without one
        QString destinationPath;  // without one
    };

    SharedFolder m_folder;  // none: the paths are in m_own, whole
    QExplicitlySharedDataPointer<const OwnTexts> m_own;  // none: the destination's name is m_fileName
    QString m_fileName;
    const FileCategoryConfig *m_category;
    qint64 m_size;
};

Q_DECLARE_TYPEINFO(FileMoveOperation, Q_RELOCATABLE_TYPE);
