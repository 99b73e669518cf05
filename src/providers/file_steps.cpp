#include "providers/file_steps.h"

#include "models/file_category.h"
#include "platform/file_system_error.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"
#include "providers/files_left_alone.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype maxFilesPerBatch = 256;
constexpr qint64 maxNanosecondsPerBatch = 5'000'000;

// Runs `step(i)` for the files from the cursor on, until `count`, the batch's
// size or time is used up, the token says stop, or a step throws (its text is
// then the batch's error, the files before it are the batch's results, and
// the batches after it do nothing). Moves the cursor past the files done.
template <typename Batch, typename Step>
Batch runBatch(BatchCursor &cursor, qsizetype count, const RunToken &token, Batch batch, Step step)
{
    batch.from = cursor.next;
    if (cursor.ended)
        return batch;
    QElapsedTimer clock;
    clock.start();
    qsizetype i = cursor.next;
    for (qsizetype done = 0; i < count; ++i, ++done) {
        if (token.stopped.load() || done == maxFilesPerBatch || clock.nsecsElapsed() > maxNanosecondsPerBatch)
            break;
        try {
            step(batch, i);
        } catch (const std::exception &error) {
            batch.error = errorText(error);
            cursor.ended = true;
            break;
        }
    }
    cursor.next = i;
    return batch;
}

// Moves `from` to `to`; when the rename is refused, copies and then deletes
// the original. Never replaces a file: every target must be free. A file
// that cannot be moved stays only where it was.
bool moveOrCopy(FileSystem &fileSystem, const QString &from, const QString &to)
{
    try {
        fileSystem.renameFile(from, to);
        return true;
    } catch (const FileSystemError &) {
    }
    try {
        fileSystem.copyFile(from, to);
    } catch (const FileSystemError &) {
        return false;
    }
    try {
        fileSystem.deleteFile(from);
        return true;
    } catch (const FileSystemError &) {
    }
    // The original may not be deleted (a folder where only owners may delete,
    // a file another program holds open): the copy just made at `to`, and
    // nothing else, goes again, or every later sort would add one more. Only
    // while the original is still there, though: if another program took it
    // away meanwhile, the copy may be the last one of the file.
    try {
        if (fileSystem.fileExists(from))
            fileSystem.deleteFile(to);
    } catch (const FileSystemError &) {
    }
    return false;
}

// Removes from `folder` what copies cut short left there (files named exactly
// as this application's temporary copies), the first time the run moves a
// file into that folder. Housekeeping only: whatever fails here is left for
// the next run and changes nothing in this one.
void clearLeftoverCopies(FileSystem &fileSystem, const QString &folder, BatchCursor &cursor)
{
    if (cursor.clearedFolders.contains(folder))
        return;
    cursor.clearedFolders.insert(folder);
    try {
        for (const DirectoryEntry &entry : fileSystem.listDirectory(folder)) {
            if (!entry.isFile || !isTemporaryCopyName(paths::baseName(entry.path)))
                continue;
            try {
                fileSystem.deleteFile(entry.path);
            } catch (const FileSystemError &) {
            }
        }
    } catch (const FileSystemError &) {
    }
}

// The first of "name.ext", "name_1.ext", "name_2.ext", ... in `folder` at
// which no file exists.
QString freeTarget(FileSystem &fileSystem, const FileMoveOperation &planned, const QString &folder)
{
    if (!fileSystem.fileExists(planned.destinationPath()))
        return planned.destinationPath();
    // Taken: only now is the name split up for the numbered candidates.
    const QString base = paths::nameWithoutExtension(planned.fileName());
    const QString extension = paths::extension(planned.fileName());
    QString target;
    qint64 n = 1;
    do
        target = paths::join(folder, QString(base + u'_' + QString::number(n++) + extension));
    while (fileSystem.fileExists(target));
    return target;
}

} // namespace

FolderListing listFolderFiles(FileSystemPtr fileSystem, QString folder)
{
    FolderListing listing;
    listing.folderExists = fileSystem->directoryExists(folder);
    if (!listing.folderExists)
        return listing;
    const QList<DirectoryEntry> entries = fileSystem->listDirectory(folder);
    listing.files.reserve(entries.size());
    for (const DirectoryEntry &entry : entries) {
        if (entry.isFile)
            listing.files.append(entry.path);
    }
    dropFilesLeftAlone(listing.files);
    return listing;
}

ScanBatch measureFiles(FileSystemPtr fileSystem, const QStringList *files, BatchCursorPtr cursor, RunTokenPtr token)
{
    ScanBatch result;
    result.sizes.reserve(std::clamp<qsizetype>(files->size() - cursor->next, 0, maxFilesPerBatch));
    return runBatch(*cursor, files->size(), *token, std::move(result), [&](ScanBatch &batch, qsizetype i) {
        const QString &path = files->at(i);
        // Files without an extension are left where they are: not measured.
        if (paths::hasExtension(path))
            batch.sizes.append(fileSystem->fileLength(path));
        ++batch.filesDone;
    });
}

void planFiles(const QString &folder, const QStringList &files, const ScanBatch &batch,
               QList<FileMoveOperation> &planned)
{
    // The category folder's path with its separator, made once per category:
    // a destination is then this plus the file's name, as paths::join() gives.
    QHash<const FileCategoryConfig *, QString> folderPrefixes;
    qsizetype measured = 0;
    for (qsizetype i = batch.from; i < batch.from + batch.filesDone; ++i) {
        const QString &path = files.at(i);
        const QString extension = paths::extension(path);
        if (extension.isEmpty())
            continue;
        const QString fileName = paths::baseName(path);
        const FileCategoryConfig &category = FileCategoryConfig::getCategoryForExtension(extension);
        QString &prefix = folderPrefixes[&category];
        if (prefix.isEmpty())
            prefix = paths::join(paths::join(folder, category.folderName), QString());
        planned.append(FileMoveOperation(fileName, path, prefix + fileName, category, batch.sizes.at(measured++)));
    }
}

MoveBatch sortFilesBatch(FileSystemPtr fileSystem, const QList<FileMoveOperation> *work, BatchCursorPtr cursor,
                         RunTokenPtr token)
{
    return runBatch(*cursor, work->size(), *token, MoveBatch{}, [&](MoveBatch &batch, qsizetype i) {
        const FileMoveOperation &planned = work->at(i);
        if (!fileSystem->fileExists(planned.sourcePath())) {
            batch.steps.append({MoveOutcome::missing, {}});
            return;
        }
        const QString folder = paths::directoryPart(planned.destinationPath());
        if (!fileSystem->directoryExists(folder)) {
            fileSystem->createDirectory(folder);
            cursor->clearedFolders.insert(folder);  // new, so empty
        }
        clearLeftoverCopies(*fileSystem, folder, *cursor);
        QString target;
        try {
            target = freeTarget(*fileSystem, planned, folder);
        } catch (const FileSystemError &error) {
            // A numbered name too long for the file system: this file cannot
            // go into the folder, the others still can.
            if (error.kind() != FileSystemError::Kind::nameTooLong)
                throw;
            batch.steps.append({MoveOutcome::failed, {}});
            return;
        }
        const bool moved = moveOrCopy(*fileSystem, planned.sourcePath(), target);
        batch.steps.append({moved ? MoveOutcome::moved : MoveOutcome::failed, moved ? std::move(target) : QString()});
    });
}

MoveBatch unsortFilesBatch(FileSystemPtr fileSystem, const QList<FileMoveOperation> *work, BatchCursorPtr cursor,
                           RunTokenPtr token)
{
    return runBatch(*cursor, work->size(), *token, MoveBatch{}, [&](MoveBatch &batch, qsizetype i) {
        const FileMoveOperation &performed = work->at(i);
        if (!fileSystem->fileExists(performed.destinationPath())) {
            batch.steps.append({MoveOutcome::missing, {}});
            return;
        }
        clearLeftoverCopies(*fileSystem, paths::directoryPart(performed.sourcePath()), *cursor);
        // A file standing at the source path again is never replaced: the
        // move is refused and the sorted file stays where it is.
        const bool moved = moveOrCopy(*fileSystem, performed.destinationPath(), performed.sourcePath());
        batch.steps.append({moved ? MoveOutcome::moved : MoveOutcome::failed, moved ? performed.sourcePath() : QString()});
    });
}
