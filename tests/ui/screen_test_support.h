#pragma once

#include "test_support.h"

#include <QCoroTask>
#include <QMimeData>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

// What the screen tests need besides the screen: real temporary folders
// (removed when the tests end), a look at the disk, and the scheduler's way
// of rescanning the chosen folder.
class ScreenTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString screenshotFolder READ screenshotFolder CONSTANT)
    // Automatic passes that have scanned and wait to be let go on to sort.
    Q_PROPERTY(int heldPasses READ heldPasses NOTIFY heldPassesChanged)

public:
    explicit ScreenTestSupport(QObject *parent = nullptr);
    ~ScreenTestSupport() override;

    // A new folder holding one small file for each name (its content is the
    // name); its path as the folder picker would give it.
    Q_INVOKABLE QString createFolder(const QStringList &fileNames);
    // Adds files to a folder made by createFolder().
    Q_INVOKABLE void addFiles(const QString &folder, const QStringList &fileNames);
    // Takes files away from a folder made by createFolder(), as another
    // program might between a scan and a sort.
    Q_INVOKABLE void removeFiles(const QString &folder, const QStringList &fileNames);
    // Puts in a folder made by createFolder() a file whose size the disk
    // then fails to read, as a failing disk would: the scan of the folder
    // ends in its error.
    Q_INVOKABLE void addUnreadableFile(const QString &folder, const QString &name);
    // The disk of the screen's SortingProvider: the real one, with the
    // failures above.
    std::shared_ptr<FileSystem> disk() const;
    // Every file below `folder`, as relative paths with '/', sorted.
    Q_INVOKABLE QStringList filesIn(const QString &folder) const;
    // Starts a scan of the chosen folder without choosing it again, as an
    // automatic pass does: the undo list and the summary stay.
    Q_INVOKABLE void scanAgain(QObject *provider);

    // Where the screenshot test leaves its pictures (in the build folder).
    QString screenshotFolder() const;

    // Registers a store over a new, empty settings file in a temporary
    // folder: the auto-sort settings of the next SortingProvider go there.
    void useNewSettingsFile();
    // Writes settings into that file, as an earlier run of the app would
    // have; only before the SortingProvider exists (it reads them once).
    Q_INVOKABLE void storeSettings(const QVariantMap &values);
    // What a fresh look at the file finds for `key`, as text; undefined
    // when the key is missing.
    Q_INVOKABLE QVariant storedSetting(const QString &key) const;
    // The local time `minutes` ago in the form the scheduler stores.
    Q_INVOKABLE QString localTimeAgo(int minutes) const;
    // The period of the scheduler's live timer in seconds; 0 when no timer
    // is live.
    Q_INVOKABLE int timerPeriodSeconds(QObject *scheduler) const;
    // From now on every pass of `scheduler` waits after its scan until
    // letPassesGo() instead of half a second, however slow the machine.
    Q_INVOKABLE void holdPassesAfterScan(QObject *scheduler);
    Q_INVOKABLE void letPassesGo();
    int heldPasses() const { return m_heldPasses; }

    // Drag and drop onto `window` with the events the platform sends for a
    // drag from the file manager. `urls` are URL texts (fileUrl() makes one
    // of a path). Each step answers whether the window takes what is dragged.
    Q_INVOKABLE bool dragEnter(QObject *window, const QPointF &position, const QStringList &urls);
    Q_INVOKABLE bool dragMove(QObject *window, const QPointF &position);
    Q_INVOKABLE bool drop(QObject *window, const QPointF &position);
    Q_INVOKABLE void dragLeave(QObject *window);
    Q_INVOKABLE QString fileUrl(const QString &path) const;

Q_SIGNALS:
    void heldPassesChanged();
    void passesLetGo();

private:
    Fixture *fixtureAt(const QString &folder) const;
    static QCoro::Task<> holdPass(QPointer<ScreenTestSupport> support);

    std::shared_ptr<class FailingFilesDisk> m_disk;
    std::vector<std::unique_ptr<Fixture>> m_fixtures;
    std::vector<std::unique_ptr<QTemporaryDir>> m_settingsFolders;
    QString m_settingsFile;
    int m_heldPasses = 0;
    // What is being dragged, from dragEnter() to drop() or dragLeave().
    std::unique_ptr<QMimeData> m_dragged;
};
