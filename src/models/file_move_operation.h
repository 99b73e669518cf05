#pragma once

#include "models/file_category.h"
#include "models/record_folder.h"
#include "platform/file_system.h"

#include <QExplicitlySharedDataPointer>
#include <QString>

#include <optional>

// One file's planned move (made by a scan) or performed move (made by a sort).
// Immutable. A record holds its name and size, and shares everything else
// (its category and where its paths come from, a Placement) with the other
// records of its folder and category: its paths are put together when asked
// for. Copies share everything. A folder of a million files holds a million
// of these twice during a sort (the plan and the moves done), so they are kept
// small.
class FileMoveOperation
{
public:
    using SharedFolder = QExplicitlySharedDataPointer<const RecordFolder>;

    // Everything of a record but its name and size. The planned moves of one
    // folder and category share one; a record moved under another name than
    // its own, or given its paths whole, has one of its own.
    struct Placement : QSharedData {
        const FileCategoryConfig *category = nullptr;
        SharedFolder folder;      // none: the paths are whole, below
        std::optional<QString> destinationName;  // with a folder: the name received instead of the file's own
        QString sourcePath;       // without a folder
        QString destinationPath;  // without a folder
    };
    using SharedPlacement = QExplicitlySharedDataPointer<const Placement>;
    // What the planned moves of files of `category` lying directly in
    // `folder` share.
    static SharedPlacement plannedPlacement(SharedFolder folder, const FileCategoryConfig &category);

    // Any five values; the paths are returned exactly as given.
    FileMoveOperation(QString fileName, QString sourcePath, QString destinationPath,
                      const FileCategoryConfig &category, qint64 size);
    // The planned move of the file `fileName` lying directly in `folder`
    // into its category's folder there, under the same name.
    FileMoveOperation(SharedFolder folder, QString fileName, const FileCategoryConfig &category, qint64 size);
    // The same, sharing `planned` (from plannedPlacement()) with the other
    // planned moves of its folder and category.
    FileMoveOperation(const SharedPlacement &planned, QString fileName, qint64 size);

    // This planned move as performed under another name in the same folder
    // (a numbered one, when the planned name was taken). A move performed
    // under the planned name is the planned record itself.
    FileMoveOperation performedAs(const QString &destinationName) const;

    const QString &fileName() const { return m_fileName; }
    QString sourcePath() const;
    QString destinationPath() const;
    const FileCategoryConfig &category() const { return *m_placement->category; }
    qint64 size() const { return m_size; }

    // The last component of destinationPath(): fileName(), or the name the
    // file received instead.
    QString destinationName() const;
    // The directory parts of the two paths: the folder the file was listed
    // in, and the folder it goes into.
    QString sourceFolder() const;
    QString destinationFolder() const;

    // The same two places as the folder's file prefix and a name (views into
    // this record's texts): what a run hands the file layer, file after
    // file, without putting the paths together. Their paths are sourcePath()
    // and destinationPath().
    FileInFolder source() const;
    FileInFolder destination() const;

    // The size as display text: "1023 B", "1.3 KB", "1024.0 MB", "5120.0 GB".
    QString formattedSize() const { return formatSize(m_size); }
    static QString formatSize(qint64 bytes);

    // Same five values.
    friend bool operator==(const FileMoveOperation &a, const FileMoveOperation &b);
    friend bool operator!=(const FileMoveOperation &a, const FileMoveOperation &b) { return !(a == b); }

private:
    // Whether the record's paths are its folder's texts and its names.
    bool hasFolder() const { return bool(m_placement->folder); }
    const RecordFolder &folder() const { return *m_placement->folder; }
    // destinationName() of a record with a folder.
    const QString &nameInFolder() const
    {
        return m_placement->destinationName ? *m_placement->destinationName : m_fileName;
    }

    QString m_fileName;
    qint64 m_size;
    SharedPlacement m_placement;  // never none
};

Q_DECLARE_TYPEINFO(FileMoveOperation, Q_RELOCATABLE_TYPE);
