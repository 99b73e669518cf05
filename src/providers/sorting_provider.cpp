#include "providers/sorting_provider.h"

#include "platform/detached_task.h"
#include "platform/message_error.h"
#include "platform/local_file_system.h"
#include "platform/off_thread.h"
#include "engine/batch_queue.h"
#include "services/auto_sort_scheduler.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QSysInfo>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The screen is redrawn at most this often while a run notifies per file.
constexpr qint64 viewFrameMs = 16;

RunTokenPtr newToken()
{
    return std::make_shared<RunToken>();
}

// The progress line "{verb}... {done}/{total} files" is set once per file:
// it is put together from the part that stays the same through the run,
// without the cost of formatting it anew.
QString progressTotal(qsizetype total)
{
    return u'/' + QString::number(total) + u" files";
}

QString progressMessage(QStringView verb, qsizetype done, const QString &ofTotal)
{
    return verb + QString::number(done) + ofTotal;
}

// Queues the release of what the file system keeps open for a run's calls on
// the disk worker, behind every call already queued there.
void releaseFoldersLater(const FileSystemPtr &fileSystem)
{
    (void)offThread(&releaseFolders, fileSystem);
}

// Releases them when a run ends, however it ends.
class FoldersReleasedAtEnd
{
public:
    explicit FoldersReleasedAtEnd(FileSystemPtr fileSystem)
        : m_fileSystem(std::move(fileSystem))
    {
    }
    ~FoldersReleasedAtEnd() { releaseFoldersLater(m_fileSystem); }
    FoldersReleasedAtEnd(const FoldersReleasedAtEnd &) = delete;
    FoldersReleasedAtEnd &operator=(const FoldersReleasedAtEnd &) = delete;

private:
    FileSystemPtr m_fileSystem;
};

} // namespace

SortingProvider::SortingProvider(FileSystemPtr fileSystem, QObject *parent)
    : SortingProvider(std::move(fileSystem), AutoSortServices(), parent)
{
}

SortingProvider::SortingProvider(FileSystemPtr fileSystem, AutoSortServices schedulerServices, QObject *parent)
    : QObject(parent)
    , m_fileSystem(fileSystem ? std::move(fileSystem) : std::make_shared<LocalFileSystem>())
    , m_statusMessage(u"Ready"_s)
    , m_selectionToken(newToken())
    , m_scanToken(newToken())
{
    m_sinceViewUpdate.start();
    _initializePlatform();
    _initializeScheduler(std::move(schedulerServices));
}

SortingProvider::~SortingProvider()
{
    // Runs still awaiting the disk wake up to a token that tells them to
    // touch nothing more.
    for (const auto &token : {m_selectionToken, m_scanToken}) {
        token->ownerGone = true;
        token->stopped = true;
    }
    dispose();
}

void SortingProvider::_initializePlatform()
{
    // The label names the system Varnel runs on; it is "Windows" there.
#if defined(Q_OS_WIN)
    m_platformName = u"Windows"_s;
#elif defined(Q_OS_MACOS)
    m_platformName = u"macOS"_s;
#elif defined(Q_OS_LINUX)
    m_platformName = u"Linux"_s;
#else
    m_platformName = QSysInfo::kernelType();
#endif
    notifyListeners();
}

void SortingProvider::_initializeScheduler(AutoSortServices services)
{
    m_scheduler = new AutoSortScheduler(this, std::move(services), this);
    // Construction does not wait for the stored settings.
    m_scheduler->startInitialize();
}

QObject *SortingProvider::schedulerObject() const
{
    return m_scheduler;
}

void SortingProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_scheduler)
        m_scheduler->dispose();
    disconnect(this, &SortingProvider::changed, nullptr, nullptr);
    disconnect(this, &SortingProvider::viewChanged, nullptr, nullptr);
}

void SortingProvider::notifyListeners()
{
    if (m_disposed)
        return;
    Q_EMIT changed();
    scheduleViewUpdate();
}

void SortingProvider::scheduleViewUpdate()
{
    if (m_viewUpdatePending)
        return;
    m_viewUpdatePending = true;
    const qint64 wait = std::max<qint64>(0, viewFrameMs - m_sinceViewUpdate.elapsed());
    QTimer::singleShot(wait, this, [this] {
        m_viewUpdatePending = false;
        m_sinceViewUpdate.restart();
        if (!m_disposed)
            Q_EMIT viewChanged();
    });
}

QVariantList SortingProvider::categoryCountsForView() const
{
    QVariantList rows;
    for (const auto &[name, count] : m_categoryCounts)
        rows.append(QVariantMap{{u"name"_s, name}, {u"count"_s, count}});
    return rows;
}

void SortingProvider::setSelectedFolder(const QString &path)
{
    m_selectionToken->stopped = true;
    m_selectionToken = newToken();

    m_selectedFolder = path;
    // Lists are emptied by dropping them (clear() on a list that a run still
    // shares would allocate a new block as large as the old one), large ones
    // on the disk worker, before the scan below lists the folder.
    dropBeforeNextDiskWork(m_sortedOperations);
    m_statusMessage = u"Folder selected"_s;
    m_failedFiles.clear();
    m_sortCompleted = false;
    m_categoryCounts.clear();
    notifyListeners();
    releaseFoldersLater(m_fileSystem);
    startDetached(scanFolder());
}

void SortingProvider::toggleDryRun(bool value)
{
    m_isDryRun = value;
    notifyListeners();
}

void SortingProvider::toggleSmartPresets(bool value)
{
    m_useSmartPresets = value;
    notifyListeners();
}

void SortingProvider::startSort()
{
    startDetached(sortFiles());
}

void SortingProvider::startUnsort()
{
    startDetached(unsortFiles());
}

QCoro::Task<> SortingProvider::scanFolder()
{
    if (!m_selectedFolder)
        co_return;
    // A newer scan takes over the flag and the list; this one then stops.
    m_scanToken->stopped = true;
    m_scanToken = newToken();
    const RunTokenPtr token = m_scanToken;
    const QString folder = *m_selectedFolder;
    const FoldersReleasedAtEnd release(m_fileSystem);

    m_isScanning = true;
    m_statusMessage = u"Scanning folder..."_s;
    dropBeforeNextDiskWork(m_previewOperations);
    notifyListeners();

    try {
        const FolderListing listing = co_await offThread(&listFolderFiles, m_fileSystem, folder);
        if (token->stopped)
            co_return;
        if (!listing.folderExists) {
            m_statusMessage = u"Folder does not exist"_s;
            m_isScanning = false;
            notifyListeners();
        } else {
            // Room for every planned file at once: no copying as the list
            // grows, and no room left over for the files that stay.
            m_previewOperations.reserve(listing.withExtension);
            // The files are measured on the disk worker a batch at a time,
            // while the plans of the batches before are made here.
            const BatchCursorPtr cursor = std::make_shared<BatchCursor>();
            co_await runInBatches<ScanBatch>(
                listing.files.size(), *token,
                [&] { return offThread(&measureFiles, m_fileSystem, &listing, cursor, token); },
                [&](const ScanBatch &batch) { planFiles(listing, batch, m_previewOperations); });
            if (token->stopped)
                co_return;
            m_statusMessage = u"%1 files found"_s.arg(m_previewOperations.size());
        }
    } catch (const std::exception &error) {
        if (token->stopped)
            co_return;
        m_statusMessage = u"Error scanning folder: "_s + errorText(error);
    }
    m_isScanning = false;
    notifyListeners();
}

void SortingProvider::recordMove(const FileMoveOperation &planned, const QString &numberedName)
{
    ++m_sortedCount;
    const QString &name = planned.category().name;
    auto entry = std::find_if(m_categoryCounts.begin(), m_categoryCounts.end(),
                              [&](const CategoryCount &c) { return c.name == name; });
    if (entry == m_categoryCounts.end())
        m_categoryCounts.append({name, 1});
    else
        ++entry->count;
    // Moved as planned, the move is the planned record itself.
    m_sortedOperations.append(numberedName.isEmpty() ? planned : planned.performedAs(numberedName));
}

QCoro::Task<> SortingProvider::sortFiles()
{
    if (!m_selectedFolder || m_previewOperations.isEmpty())
        co_return;
    const RunTokenPtr token = m_selectionToken;

    m_isSorting = true;
    m_statusMessage = u"Sorting files..."_s;
    notifyListeners();

    if (m_isDryRun) {
        co_await QCoro::sleepFor(500ms);
        if (token->ownerGone)
            co_return;
        // A dry run of a folder that is no longer chosen reports nothing.
        if (!token->stopped)
            m_statusMessage = u"Dry run completed - Preview %1 files to be sorted"_s.arg(m_previewOperations.size());
        m_isSorting = false;
        notifyListeners();
        co_return;
    }

    const FoldersReleasedAtEnd release(m_fileSystem);
    // The run works on its own copy of the plan, so nothing done to the
    // holder's lists meanwhile can disturb it. Only ever read through the
    // const reference: the disk worker reads it too, and a write would detach it.
    QList<FileMoveOperation> ownWork = m_previewOperations;
    const QList<FileMoveOperation> &work = ownWork;
    const QString ofTotal = progressTotal(work.size());
    try {
        dropOffThread(m_sortedOperations);
        m_sortedOperations.reserve(work.size());  // no copying as the list grows
        m_sortedCount = 0;
        m_failedCount = 0;
        m_failedFiles.clear();
        const RunEnd end = co_await moveInBatches(
            &sortFilesBatch, work, token, [&](const MoveStep &step, qsizetype position) {
                if (step.outcome != MoveOutcome::moved)
                    m_failedFiles.add(work[position - 1].fileName(), step.reason);
                if (step.outcome == MoveOutcome::missing) {
                    ++m_failedCount;  // no progress message for a file that was not there
                    return;
                }
                if (step.outcome == MoveOutcome::moved)
                    recordMove(work[position - 1], step.numberedName);
                else
                    ++m_failedCount;
                m_statusMessage = progressMessage(u"Sorting... ", position, ofTotal);
                notifyListeners();
            });
        if (end == RunEnd::ownerGone)
            co_return;
        if (end == RunEnd::finished) {
            dropOffThread(m_previewOperations);
            m_sortCompleted = true;
            m_statusMessage = m_failedCount == 0
                ? u"Successfully sorted %1 files!"_s.arg(m_sortedCount)
                : u"Sorted %1 files, %2 failed"_s.arg(m_sortedCount).arg(m_failedCount);
        }
    } catch (const std::exception &error) {
        m_statusMessage = u"Error sorting files: "_s + errorText(error);
        m_sortCompleted = false;
    }
    dropOffThread(ownWork);  // nothing reads it any more
    m_isSorting = false;
    notifyListeners();
}

QCoro::Task<> SortingProvider::unsortFiles()
{
    if (m_sortedOperations.isEmpty())
        co_return;
    const RunTokenPtr token = m_selectionToken;

    m_isUnsorting = true;
    m_statusMessage = u"Reversing sort operation..."_s;
    notifyListeners();

    // Released before the closing scan, which holds its own.
    std::optional<FoldersReleasedAtEnd> release(std::in_place, m_fileSystem);
    QList<FileMoveOperation> ownWork = m_sortedOperations;  // as in sortFiles()
    const QList<FileMoveOperation> &work = ownWork;
    const QString ofTotal = progressTotal(work.size());
    qint64 moved = 0;
    qint64 failed = 0;
    bool finished = false;
    m_failedFiles.clear();
    try {
        const RunEnd end = co_await moveInBatches(&unsortFilesBatch, work, token, [&](const MoveStep &step, qsizetype position) {
            if (step.outcome != MoveOutcome::moved)
                m_failedFiles.add(work[position - 1].destinationName(), step.reason);
            if (step.outcome == MoveOutcome::missing) {
                ++failed;  // no progress message for a file that was not there
                return;
            }
            ++(step.outcome == MoveOutcome::moved ? moved : failed);
            m_statusMessage = progressMessage(u"Unsorting... ", position, ofTotal);
            notifyListeners();
        });
        if (end == RunEnd::ownerGone)
            co_return;
        if (end == RunEnd::finished) {
            dropOffThread(m_sortedOperations);
            m_sortCompleted = false;
            m_categoryCounts.clear();
            m_statusMessage = failed == 0 ? u"Successfully moved back %1 files!"_s.arg(moved)
                                          : u"Moved back %1 files, %2 failed"_s.arg(moved).arg(failed);
            finished = true;
        }
    } catch (const std::exception &error) {
        m_statusMessage = u"Error unsorting files: "_s + errorText(error);
    }
    release.reset();
    m_isUnsorting = false;
    notifyListeners();
    if (finished && m_selectedFolder) {
        dropBeforeNextDiskWork(ownWork);  // the records are done with: gone before the scan lists the folder
        co_await scanFolder();
    }
}

QCoro::Task<SortingProvider::RunEnd> SortingProvider::moveInBatches(
    MoveBatchFunction batchFunction, const QList<FileMoveOperation> &work, RunTokenPtr token,
    std::function<void(const MoveStep &, qsizetype)> apply)
{
    const BatchCursorPtr cursor = std::make_shared<BatchCursor>();
    qsizetype position = 0;
    std::exception_ptr failure;
    try {
        co_await runInBatches<MoveBatch>(
            work.size(), *token, [&] { return offThread(batchFunction, m_fileSystem, &work, cursor, token); },
            [&](const MoveBatch &batch) {
                for (const MoveStep &step : batch.steps) {
                    // Another folder was chosen (perhaps by a listener just
                    // now): the holder's state belongs to that choice, not to
                    // this run.
                    if (token->stopped)
                        break;
                    apply(step, ++position);
                }
            });
    } catch (...) {
        failure = std::current_exception();
    }
    if (token->ownerGone)
        co_return RunEnd::ownerGone;
    if (failure)
        std::rethrow_exception(failure);
    co_return token->stopped ? RunEnd::stopped : RunEnd::finished;
}
