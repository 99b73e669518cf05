#pragma once

#include "models/file_move_operation.h"
#include "platform/file_system.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>

// The disk work of a scan, sort or unsort, done off the UI thread in short
// batches. Each batch carries out the steps of consecutive files exactly as a
// run would one by one, and hands back one result per file; the run then
// applies them on the UI thread, file by file, with the messages and
// notifications a listener expects. Batches stay short (at most 1,024 files
// or 5 ms), so that results reach the screen steadily.

// Tells the work of one run to stop at the next file boundary.
struct RunToken {
    std::atomic_bool stopped{false};
    bool ownerGone = false;  // the state holder is destroyed: touch nothing (UI thread only)
};
using RunTokenPtr = std::shared_ptr<RunToken>;

// Where the next batch of a run starts. A run queues its batches ahead on the
// one disk worker, which runs them one after another; each takes up where the
// one before it stopped, and after an error the later ones do nothing. Only
// the disk worker touches it.
struct BatchCursor {
    qsizetype next = 0;
    bool ended = false;  // an error ended the run
    QSet<QString> clearedFolders;  // target folders already rid of leftover copies in this run
};
using BatchCursorPtr = std::shared_ptr<BatchCursor>;

using FileSystemPtr = std::shared_ptr<FileSystem>;

// The files lying directly in `folder` that are the user's to sort (see
// files_left_alone.h), in listing order; nothing when the folder does not
// exist as a directory. Each file is held by its name, the folder's texts
// once: a large folder's listing is then a fraction of its paths' size, and
// the names are those that the planned moves go on to share.
struct FolderListing {
    bool folderExists = false;
    FileMoveOperation::SharedFolder folder;
    // The files' names.
    QStringList files;
    // Their sizes, one per name, where the listing gave them; empty when
    // each file is measured on its own.
    QList<qint64> sizes;
    // How many of them have an extension: the moves the scan will plan.
    qsizetype withExtension = 0;
    // What the planned moves of each category share, by the category's row
    // in the table.
    QList<FileMoveOperation::SharedPlacement> placements;
};
FolderListing listFolderFiles(FileSystemPtr fileSystem, QString folder);

// The disk work of a scan: the sizes of the listed files that have an
// extension, read one after another (or taken from the listing when it gave
// them). The plans are made from them on the UI
// thread (planFiles), so that the disk worker does no more than the disk asks.
struct ScanBatch {
    qsizetype from = 0;       // the first file looked at
    qsizetype filesDone = 0;  // files looked at, with or without an extension
    QList<qint64> sizes;      // one per file with an extension, in order
    std::exception_ptr error;  // the scan must end: the failure, as thrown
};
inline qsizetype filesIn(const ScanBatch &batch)
{
    return batch.filesDone;
}
ScanBatch measureFiles(FileSystemPtr fileSystem, const FolderListing *listing, BatchCursorPtr cursor,
                       RunTokenPtr token);

// Appends to `planned` one move for each file of `batch` that has an
// extension, into its category folder below the listing's folder.
void planFiles(const FolderListing &listing, const ScanBatch &batch, QList<FileMoveOperation> &planned);

enum class MoveOutcome {
    missing,  // no file at the source when its turn came
    moved,
    failed,   // refused: in use, access denied, no name possible, ...
};
struct MoveStep {
    MoveOutcome outcome;
    // Moved under another name than planned (a numbered one): that name.
    QString numberedName;
    // Not moved: why, in plain words ("in use by another program").
    QString reason;
};
struct MoveBatch {
    qsizetype from = 0;     // the first file's index in the work list
    QList<MoveStep> steps;  // one per file, in order
    std::exception_ptr error;  // the run must end after the files in `steps`: the failure, as thrown
};
inline qsizetype filesIn(const MoveBatch &batch)
{
    return batch.steps.size();
}
// Moves planned files into their category folders under a free name.
MoveBatch sortFilesBatch(FileSystemPtr fileSystem, const QList<FileMoveOperation> *work, BatchCursorPtr cursor,
                         RunTokenPtr token);
// Lets the file system close what it keeps open for a run's calls.
void releaseFolders(FileSystemPtr fileSystem);

// Moves recorded files back to where they came from.
MoveBatch unsortFilesBatch(FileSystemPtr fileSystem, const QList<FileMoveOperation> *work, BatchCursorPtr cursor,
                           RunTokenPtr token);
