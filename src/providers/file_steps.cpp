#include "providers/file_steps.h"

#include "models/file_category.h"
#include "platform/file_system_error.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"
#include "providers/files_left_alone.h"

#include <QElapsedTimer>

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
bool moveOrCopy(FileSystem &fileSystem, FileInFolder from, FileInFolder to)
{
    try {
        fileSystem.renameFileIn(from, to);
        return true;
    } catch (const FileSystemError &) {
    }
    try {
        fileSystem.copyFile(from.path(), to.path());
    } catch (const FileSystemError &) {
        return false;
    }
    try {
        fileSystem.deleteFile(from.path());
        return true;
    } catch (const FileSystemError &) {
    }
    // The original may not be deleted (a folder where only owners may delete,
    // a file another program holds open): the copy just made at `to`, and
    // nothing else, goes again, or every later sort would add one more. Only
    // while the original is still there, though: if another program took it
    // away meanwhile, the copy may be the last one of the file.
    try {
        if (fileSystem.fileExistsIn(from))
            fileSystem.deleteFile(to.path());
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

// The name under which the file `fileName` goes to `target`: its own, when
// no file of that name is there (then empty), or the first of
// "name_1.ext", "name_2.ext", ... in the target's folder at which no file
// exists.
QString numberedNameIfTaken(FileSystem &fileSystem, const QString &fileName, FileInFolder target)
{
    if (!fileSystem.fileExistsIn(target))
        return {};
    // Taken: only now is the name split up for the numbered candidates.
    const QString base = paths::nameWithoutExtension(fileName);
    const QString extension = paths::extension(fileName);
    QString name;
    qint64 n = 1;
    do {
        name = base + u'_' + QString::number(n++) + extension;
    } while (fileSystem.fileExistsIn({target.prefix, name}));
    return name;
}

} // namespace

FolderListing listFolderFiles(FileSystemPtr fileSystem, QString folder)
{
    FolderListing listing;
    listing.folderExists = fileSystem->directoryExists(folder);
    if (!listing.folderExists)
        return listing;
    listing.folder = FileMoveOperation::SharedFolder(new RecordFolder(folder));
    for (const FileCategoryConfig *row : FileCategoryConfig::allCategories())
        listing.placements.append(FileMoveOperation::plannedPlacement(listing.folder, *row));
    // Names only: a file's path is the folder's file prefix and its name.
    listing.files = fileSystem->listFileNames(folder);
    dropFilesLeftAlone(listing.files);
    listing.withExtension = std::count_if(listing.files.cbegin(), listing.files.cend(),
                                          [](const QString &name) { return paths::hasExtension(name); });
    return listing;
}

ScanBatch measureFiles(FileSystemPtr fileSystem, const FolderListing *listing, BatchCursorPtr cursor,
                       RunTokenPtr token)
{
    ScanBatch result;
    const QStringList &files = listing->files;
    result.sizes.reserve(std::clamp<qsizetype>(files.size() - cursor->next, 0, maxFilesPerBatch));
    return runBatch(*cursor, files.size(), *token, std::move(result), [&](ScanBatch &batch, qsizetype i) {
        // Files without an extension are left where they are: not measured.
        if (paths::hasExtension(files.at(i)))
            batch.sizes.append(fileSystem->fileLengthIn({listing->folder->filePrefix(), files.at(i)}));
        ++batch.filesDone;
    });
}

void planFiles(const FolderListing &listing, const ScanBatch &batch, QList<FileMoveOperation> &planned)
{
    qsizetype measured = 0;
    for (qsizetype i = batch.from; i < batch.from + batch.filesDone; ++i) {
        const QString &entry = listing.files.at(i);
        const QString extension = paths::extension(entry);
        if (extension.isEmpty())
            continue;
        const FileCategoryConfig &category = FileCategoryConfig::getCategoryForExtension(extension);
        const qint64 size = batch.sizes.at(measured++);
        // The record shares the listing's name, and its folder's texts and
        // category with the other planned moves of that category.
        const qsizetype row = FileCategoryConfig::allCategories().indexOf(&category);
        planned.append(FileMoveOperation(listing.placements.at(row), entry, size));
    }
}

MoveBatch sortFilesBatch(FileSystemPtr fileSystem, const QList<FileMoveOperation> *work, BatchCursorPtr cursor,
                         RunTokenPtr token)
{
    return runBatch(*cursor, work->size(), *token, MoveBatch{}, [&](MoveBatch &batch, qsizetype i) {
        const FileMoveOperation &planned = work->at(i);
        const FileInFolder source = planned.source();
        if (!fileSystem->fileExistsIn(source)) {
            batch.steps.append({MoveOutcome::missing, {}});
            return;
        }
        const QString folder = planned.destinationFolder();
        if (!fileSystem->directoryExists(folder)) {
            fileSystem->createDirectory(folder);
            cursor->clearedFolders.insert(folder);  // new, so empty
        }
        clearLeftoverCopies(*fileSystem, folder, *cursor);
        FileInFolder target = planned.destination();
        QString numberedName;
        try {
            numberedName = numberedNameIfTaken(*fileSystem, planned.fileName(), target);
        } catch (const FileSystemError &error) {
            // A numbered name too long for the file system: this file cannot
            // go into the folder, the others still can.
            if (error.kind() != FileSystemError::Kind::nameTooLong)
                throw;
            batch.steps.append({MoveOutcome::failed, {}});
            return;
        }
        if (!numberedName.isEmpty())
            target.name = numberedName;
        if (moveOrCopy(*fileSystem, source, target))
            batch.steps.append({MoveOutcome::moved, std::move(numberedName)});
        else
            batch.steps.append({MoveOutcome::failed, {}});
    });
}

void releaseFolders(FileSystemPtr fileSystem)
{
    fileSystem->releaseFolders();
}

MoveBatch unsortFilesBatch(FileSystemPtr fileSystem, const QList<FileMoveOperation> *work, BatchCursorPtr cursor,
                           RunTokenPtr token)
{
    return runBatch(*cursor, work->size(), *token, MoveBatch{}, [&](MoveBatch &batch, qsizetype i) {
        const FileMoveOperation &performed = work->at(i);
        const FileInFolder destination = performed.destination();
        if (!fileSystem->fileExistsIn(destination)) {
            batch.steps.append({MoveOutcome::missing, {}});
            return;
        }
        clearLeftoverCopies(*fileSystem, performed.sourceFolder(), *cursor);
        // A file standing at the source path again is never replaced: the
        // move is refused and the sorted file stays where it is.
        const bool moved = moveOrCopy(*fileSystem, destination, performed.source());
        batch.steps.append({moved ? MoveOutcome::moved : MoveOutcome::failed, {}});
    });
}
