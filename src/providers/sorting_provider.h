#pragma once

#include "models/file_move_operation.h"
#include "providers/failed_files.h"
#include "engine/file_steps.h"
#include "services/auto_sort_services.h"
#include "services/auto_sort_target.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class AutoSortScheduler;

// Files moved into one category by the real sorts since the counts were last
// cleared, keyed by the category's display name.
struct CategoryCount {
    QString name;
    qint64 count;
};

// The one state object of the application: the chosen folder, the options,
// the planned and performed moves, the busy flags and the status line. It
// scans, sorts and unsorts, and tells its listeners after every step.
//
// Listeners connect to changed(): it is emitted synchronously, once per
// notification, so a listener sees every state a run goes through. The
// properties below are for the screen; they signal viewChanged(), which
// folds the notifications of one frame into one, so that a sort of many
// thousands of files does not redraw the window for every file.
class SortingProvider : public QObject, public AutoSortTarget
{
    Q_OBJECT
    Q_PROPERTY(QString selectedFolder READ selectedFolderText NOTIFY viewChanged)
    Q_PROPERTY(bool hasSelectedFolder READ hasSelectedFolder NOTIFY viewChanged)
    Q_PROPERTY(bool useSmartPresets READ useSmartPresets NOTIFY viewChanged)
    Q_PROPERTY(bool isDryRun READ isDryRun NOTIFY viewChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY viewChanged)
    Q_PROPERTY(bool isSorting READ isSorting NOTIFY viewChanged)
    Q_PROPERTY(bool isUnsorting READ isUnsorting NOTIFY viewChanged)
    Q_PROPERTY(bool canUnsort READ canUnsort NOTIFY viewChanged)
    Q_PROPERTY(bool sortCompleted READ sortCompleted NOTIFY viewChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY viewChanged)
    // The files the last sort or unsort did not move, and why; empty when none.
    Q_PROPERTY(QString failureDetails READ failureDetails NOTIFY viewChanged)
    // The same, a line per file, and how many in all (with the reason when
    // they share one), for the list that readers walk.
    Q_PROPERTY(QStringList failedFileLines READ failedFileLines NOTIFY viewChanged)
    Q_PROPERTY(QString failureSummary READ failureSummary NOTIFY viewChanged)
    Q_PROPERTY(QString platformName READ platformName NOTIFY viewChanged)
    Q_PROPERTY(int previewCount READ previewCount NOTIFY viewChanged)
    // [{name, count}, ...] in the order the categories first received a file.
    Q_PROPERTY(QVariantList categoryCounts READ categoryCountsForView NOTIFY viewChanged)
    Q_PROPERTY(QObject *scheduler READ schedulerObject CONSTANT)

public:
    explicit SortingProvider(FileSystemPtr fileSystem = nullptr, QObject *parent = nullptr);
    // Tests hand the scheduler a temporary settings store, a fixed clock or
    // their own timers.
    SortingProvider(FileSystemPtr fileSystem, AutoSortServices schedulerServices, QObject *parent = nullptr);
    ~SortingProvider() override;

    const std::optional<QString> &selectedFolder() const { return m_selectedFolder; }
    bool useSmartPresets() const { return m_useSmartPresets; }
    bool isDryRun() const override { return m_isDryRun; }
    const QList<FileMoveOperation> &previewOperations() const { return m_previewOperations; }
    const QList<FileMoveOperation> &sortedOperations() const { return m_sortedOperations; }
    bool isScanning() const { return m_isScanning; }
    bool isSorting() const { return m_isSorting; }
    bool isUnsorting() const { return m_isUnsorting; }
    const QString &statusMessage() const { return m_statusMessage; }
    QString failureDetails() const { return m_failedFiles.text(); }
    QStringList failedFileLines() const { return m_failedFiles.lines(); }
    QString failureSummary() const { return m_failedFiles.summary(); }
    const QString &platformName() const { return m_platformName; }
    const QList<CategoryCount> &categoryCounts() const { return m_categoryCounts; }
    bool sortCompleted() const { return m_sortCompleted; }
    AutoSortScheduler *scheduler() const { return m_scheduler; }
    qint64 sortedCount() const { return m_sortedCount; }
    qint64 failedCount() const { return m_failedCount; }
    bool canUnsort() const { return !m_sortedOperations.isEmpty(); }

    // Records the folder, forgets the last sort and scans the folder. A run
    // still going on for the previous choice stops at its next file.
    Q_INVOKABLE void setSelectedFolder(const QString &path);
    // Both set the flag to `value` (they do not invert it) and notify.
    Q_INVOKABLE void toggleDryRun(bool value) override;
    Q_INVOKABLE void toggleSmartPresets(bool value);

    QCoro::Task<> scanFolder() override;
    QCoro::Task<> sortFiles() override;
    QCoro::Task<> unsortFiles();
    // For the buttons: start the run and return at once.
    Q_INVOKABLE void startSort();
    Q_INVOKABLE void startUnsort();

    // Disposes the scheduler, then drops every listener: later notifications
    // reach no one.
    void dispose();
    void notifyListeners();

Q_SIGNALS:
    void changed();
    void viewChanged();

private:
    QString selectedFolderText() const { return m_selectedFolder.value_or(QString()); }
    bool hasSelectedFolder() const override { return m_selectedFolder.has_value(); }
    bool isRunUnderWay() const override { return m_isScanning || m_isSorting || m_isUnsorting; }
    int previewCount() const override { return int(m_previewOperations.size()); }
    QVariantList categoryCountsForView() const;
    QObject *schedulerObject() const;

    enum class RunEnd { finished, stopped, ownerGone };
    using MoveBatchFunction = MoveBatch (*)(FileSystemPtr, const QList<FileMoveOperation> *, BatchCursorPtr, RunTokenPtr);
    // Moves the files of `work` off the UI thread, a batch at a time, and
    // hands each file's outcome and 1-based position to `apply` on the UI
    // thread, in order. Throws the error that ends the run.
    QCoro::Task<RunEnd> moveInBatches(MoveBatchFunction batchFunction, const QList<FileMoveOperation> &work,
                                      RunTokenPtr token, std::function<void(const MoveStep &, qsizetype)> apply);

    void _initializePlatform();
    void _initializeScheduler(AutoSortServices services);
    // `numberedName`: the name the file received instead of its own, if any.
    void recordMove(const FileMoveOperation &planned, const QString &numberedName);
    void scheduleViewUpdate();

    FileSystemPtr m_fileSystem;

    std::optional<QString> m_selectedFolder;
    bool m_useSmartPresets = true;
    bool m_isDryRun = true;
    QList<FileMoveOperation> m_previewOperations;
    QList<FileMoveOperation> m_sortedOperations;
    bool m_isScanning = false;
    bool m_isSorting = false;
    bool m_isUnsorting = false;
    QString m_statusMessage;
    FailedFiles m_failedFiles;
    QString m_platformName;
    QList<CategoryCount> m_categoryCounts;
    bool m_sortCompleted = false;
    AutoSortScheduler *m_scheduler = nullptr;
    qint64 m_sortedCount = 0;
    qint64 m_failedCount = 0;

    // Stopped when another folder is chosen: runs for the old choice end.
    RunTokenPtr m_selectionToken;
    // Stopped when another scan starts: only the newest scan fills the preview.
    RunTokenPtr m_scanToken;

    bool m_disposed = false;
    bool m_viewUpdatePending = false;
    QElapsedTimer m_sinceViewUpdate;
};
