#include "engine/file_steps.h"

#include "models/file_category.h"
#include "platform/file_system_error.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"
#include "engine/files_left_alone.h"

#include <QElapsedTimer>

#include <algorithm>
#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A batch costs the two threads some thirty wake-ups and hand-overs whatever
// its size: on a fast volume (an SSD's cache, tmpfs) 256 files a batch made
// that a tenth of a sort. On a slow one the time bound ends a batch first.
constexpr qsizetype maxFilesPerBatch = 1024;
constexpr qint64 maxNanosecondsPerBatch = 5'000'000;

// How a failure of the disk counts. A move, a copy or a delete that fails
// fails its file, and the run goes on: a step reads that FileSystemError
// itself. A question that cannot be answered (is a file or folder there, the
// folder made) ends the whole run: such a call is made through ask(), which
// throws its failure as RunEnds, so no step's handler can take it for a
// failed file, wherever the question is asked.
struct RunEnds {
    FileSystemError failure;
};

template <typename Call>
auto ask(Call call)
{
    try {
        return call();
    } catch (const FileSystemError &failure) {
        throw RunEnds{failure};
    }
}

// Runs `step(i)` for the files from the cursor on, until `count`, the batch's
// size or time is used up, the token says stop, or the run ends (the failure
// is then the batch's error, the files before it are the batch's results,
// and the batches after it do nothing). Moves the cursor past the files done.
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
        } catch (const RunEnds &end) {
            batch.error = std::make_exception_ptr(end.failure);
            cursor.ended = true;
            break;
        } catch (...) {
            batch.error = std::current_exception();
            cursor.ended = true;
            break;
        }
    }
    cursor.next = i;
    return batch;
}

using Kind = FileSystemError::Kind;

MoveStep moved(QString numberedName = {})
{
    return {MoveOutcome::moved, std::move(numberedName), {}};
}

MoveStep missing()
{
    return {MoveOutcome::missing, {}, u"no longer there"_s};
}

MoveStep failed(QString reason)
{
    return {MoveOutcome::failed, {}, std::move(reason)};
}

// Why a file was not moved, in plain words.
QString reasonFor(const FileSystemError &error)
{
    switch (error.kind()) {
    case Kind::inUse:
        return u"in use by another program"_s;
    case Kind::denied:
        return u"access denied"_s;
    case Kind::notFound:
        return u"no longer there"_s;
    case Kind::nameTooLong:
        return u"the name is too long"_s;
    case Kind::changed:
        return u"it changed while it was being copied"_s;
    default:
        return error.message();
    }
}

// Removes from `folder` what copies cut short left there (files named exactly
// as this application's temporary copies), the first time the run copies a
// file into that folder: only a copy leaves them. Housekeeping only: whatever
// fails here is left for the next run and changes nothing in this one.
void clearLeftoverCopies(FileSystem &fileSystem, const QString &folder, BatchCursor &cursor)
{
    if (cursor.clearedFolders.contains(folder))
        return;
    cursor.clearedFolders.insert(folder);
    try {
        for (const QString &name : fileSystem.listFiles(folder).names) {
            if (!isTemporaryCopyName(name))
                continue;
            fileSystem.removeLeftoverCopy(paths::join(folder, name));
        }
    } catch (const FileSystemError &) {
    }
}

// The names a file may take in its category folder: its own, then
// "name_1.ext", "name_2.ext", ... Every candidate is built from the file's
// own name, which is split up only once a name is taken.
class FreeNames
{
public:
    explicit FreeNames(const QString &fileName) : m_fileName(fileName) {}

    // The numbered name after the one tried last.
    const QString &next()
    {
        if (m_base.isNull()) {
            m_base = paths::nameWithoutExtension(m_fileName);
            m_extension = paths::extension(m_fileName);
        }
        m_current = m_base + u'_' + QString::number(m_n++) + m_extension;
        return m_current;
    }
    // The numbered name in use, or empty while it is the file's own.
    const QString &current() const { return m_current; }

private:
    const QString &m_fileName;
    QString m_base;
    QString m_extension;
    QString m_current;
    qint64 m_n = 1;
};

// The category folder of `planned`, made for a file that is there when a
// move found no folder: false when the file is gone instead.
bool makeFolderFor(FileSystem &fileSystem, const FileMoveOperation &planned, FileInFolder source,
                   BatchCursor &cursor)
{
    if (!ask([&] { return fileSystem.entryExists(source.path()); }))
        return false;
    const QString folder = planned.destinationFolder();
    ask([&] { fileSystem.createDirectory(folder); });
    cursor.clearedFolders.insert(folder);  // new, so empty
    return true;
}

// What follows a move that found no file, or no category folder: the folder
// is made, once, and only for a file that is there. The step that ends the
// file, or none when the move is to be made again.
std::optional<MoveStep> afterNothingFound(FileSystem &fileSystem, const FileMoveOperation &planned,
                                          FileInFolder source, const FileSystemError &error, bool &folderMade,
                                          BatchCursor &cursor)
{
    if (folderMade)
        return failed(reasonFor(error));
    if (!makeFolderFor(fileSystem, planned, source, cursor))
        return missing();
    folderMade = true;
    return std::nullopt;
}

// A move into a folder on another volume: a rename there says nothing about
// the name, so the first free one is asked for before the file is copied.
MoveStep copyAcross(FileSystem &fileSystem, const FileMoveOperation &planned, FileInFolder source,
                    FileInFolder target, FreeNames &names, bool folderMade, BatchCursor &cursor)
{
    clearLeftoverCopies(fileSystem, planned.destinationFolder(), cursor);
    for (;;) {
        try {
            while (ask([&] { return fileSystem.entryExists(target.path()); })) {
                // A run cut short after this very copy got its name.
                if (fileSystem.finishInterruptedMove(source.path(), target.path()))
                    return moved(names.current());
                target.name = names.next();
            }
            fileSystem.moveByCopy(source.path(), target.path());
            return moved(names.current());
        } catch (const FileSystemError &error) {
            if (error.kind() == Kind::taken)
                continue;  // another program took the name meanwhile
            if (error.kind() != Kind::notFound && error.kind() != Kind::folderMissing)
                return failed(reasonFor(error));
            if (const auto end = afterNothingFound(fileSystem, planned, source, error, folderMade, cursor))
                return *end;
        }
    }
}

// One planned file into its category folder: renamed straight to its name,
// and the system's answer read. Only a refusal that leaves something open
// costs a question.
MoveStep sortFile(FileSystem &fileSystem, const FileMoveOperation &planned, BatchCursor &cursor)
{
    const FileInFolder source = planned.source();
    FileInFolder target = planned.destination();
    FreeNames names(planned.fileName());
    bool folderMade = false;
    for (;;) {
        try {
            fileSystem.renameFile(source, target);
            return moved(names.current());
        } catch (const FileSystemError &error) {
            switch (error.kind()) {
            case Kind::taken:
                break;
            case Kind::notFound:
            case Kind::folderMissing:
                // The file is gone, or its category folder is not there yet.
                if (const auto end = afterNothingFound(fileSystem, planned, source, error, folderMade, cursor))
                    return *end;
                continue;
            case Kind::otherVolume:
                return copyAcross(fileSystem, planned, source, target, names, folderMade, cursor);
            case Kind::denied:
                // Windows refuses a rename onto a folder as "access denied".
                if (ask([&] { return fileSystem.entryExists(target.path()); }))
                    break;
                return failed(reasonFor(error));
            default:
                return failed(reasonFor(error));
            }
        }
        target.name = names.next();
    }
}

// Why a file cannot go back to where it came from: something is there.
QString reasonTaken(FileSystem &fileSystem, const QString &path)
{
    return ask([&] { return fileSystem.directoryExists(path); }) ? u"a folder of that name is in the way"_s
                                            : u"a file of that name is in the way"_s;
}

// One sorted file back to where it came from. Nothing there is ever replaced
// and no folder is made for it.
MoveStep unsortFile(FileSystem &fileSystem, const FileMoveOperation &performed, BatchCursor &cursor)
{
    const FileInFolder from = performed.destination();
    const FileInFolder to = performed.source();
    try {
        fileSystem.renameFile(from, to);
        return moved();
    } catch (const FileSystemError &error) {
        switch (error.kind()) {
        case Kind::taken:
            return failed(reasonTaken(fileSystem, to.path()));
        case Kind::notFound:
        case Kind::folderMissing:
            if (!ask([&] { return fileSystem.entryExists(from.path()); }))
                return missing();
            return failed(u"the folder it came from is gone"_s);
        case Kind::denied:
            if (ask([&] { return fileSystem.entryExists(to.path()); }))
                return failed(reasonTaken(fileSystem, to.path()));
            return failed(reasonFor(error));
        case Kind::otherVolume:
            break;
        default:
            return failed(reasonFor(error));
        }
    }
    clearLeftoverCopies(fileSystem, performed.sourceFolder(), cursor);
    try {
        fileSystem.moveByCopy(from.path(), to.path());
        return moved();
    } catch (const FileSystemError &error) {
        if (error.kind() == Kind::taken)
            return failed(reasonTaken(fileSystem, to.path()));
        return failed(reasonFor(error));
    }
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
    ListedFiles listed = fileSystem->listFiles(folder);
    listing.files = std::move(listed.names);
    listing.sizes = std::move(listed.sizes);
    // An unsort cut short leaves its hidden temporary copy here, in a folder
    // no sort copies into: it goes at the scan, unless a run is writing it
    // now. Housekeeping only: one that cannot go stays, and is never planned.
    for (const QString &name : std::as_const(listing.files)) {
        if (isTemporaryCopyName(name))
            fileSystem->removeLeftoverCopy(paths::join(folder, name));
    }
    dropFilesLeftAlone(listing.files, &listing.sizes);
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
        if (paths::hasExtension(files.at(i))) {
            // A listing that gave the sizes has measured the files already.
            batch.sizes.append(listing->sizes.isEmpty()
                                   ? ask([&] { return fileSystem->fileLength({listing->folder->filePrefix(), files.at(i)}); })
                                   : listing->sizes.at(i));
        }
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
        batch.steps.append(sortFile(*fileSystem, work->at(i), *cursor));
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
        batch.steps.append(unsortFile(*fileSystem, work->at(i), *cursor));
    });
}
