#pragma once

#include "platform/file_system.h"
#include "platform/file_system_error.h"
#include "platform/local_file_system.h"
#include "providers/sorting_provider.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real temporary folder for one test, removed afterwards.
class Fixture
{
public:
    Fixture();
    ~Fixture();
    bool isValid() const { return m_dir.isValid(); }
    // The folder as the folder picker would give it: native separators.
    QString path() const;
    QString path(const QString &relative) const;
    // Writes `bytes` to `relative`, creating the folders on the way.
    QString write(const QString &relative, const QByteArray &bytes = {});
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;
    void remove(const QString &relative) const;
    // Every file below the folder, by relative path with '/', and its bytes.
    QMap<QString, QByteArray> tree() const;
    // The folders below the folder, by relative path with '/'.
    QSet<QString> folders() const;

private:
    QTemporaryDir m_dir;
};

#ifdef Q_OS_LINUX
// The folder `from` shown also at the empty folder `at` (a bind mount), for
// a category folder on another volume that is no link: a rename into it
// fails as one to another volume does. Needs root; undone however the test
// ends.
class BindMount
{
public:
    BindMount(const QString &from, const QString &at);
    ~BindMount();
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;
    bool isValid() const { return m_mounted; }

private:
    QByteArray m_at;
    bool m_mounted = false;
};
#endif

// A system program (mkfs.vfat, fusermount3, ...) from the folders that
// hold them, or empty when it is not installed.
QString systemTool(const QString &name);
// Runs `program` to its end (killed after two minutes) and returns its exit
// code, -1 if it crashed or hung; its output goes to `output`.
int runTool(const QString &program, const QStringList &arguments, QString *output = nullptr);

// The bytes of the file at `path` (empty when there is none).
QByteArray fileBytes(const QString &path);

// A whole path as the file layer names a file: its folder's prefix and its
// name. A view of `path`, for the call it is handed to.
inline FileInFolder fileAt(const QString &path)
{
    return FileInFolder::ofPath(path);
}

// The message of the file-system error that `call` throws; empty when it
// throws none.
template <typename Call>
QString failureOf(Call call)
{
    try {
        call();
    } catch (const FileSystemError &error) {
        return error.message();
    }
    return {};
}

// A disk that hands every call on to another (the real disk unless told
// otherwise). A test disk derives from it and overrides only the calls it
// changes: every call it does not change still reaches the disk below, and a
// call added to FileSystem later cannot be left out unnoticed.
class ForwardingFileSystem : public FileSystem
{
public:
    explicit ForwardingFileSystem(std::shared_ptr<FileSystem> disk = std::make_shared<LocalFileSystem>())
        : m_disk(std::move(disk))
    {
    }

    bool directoryExists(const QString &path) override { return m_disk->directoryExists(path); }
    ListedFiles listFiles(const QString &path) override { return m_disk->listFiles(path); }
    qint64 fileLength(FileInFolder file) override { return m_disk->fileLength(file); }
    bool entryExists(const QString &path) override { return m_disk->entryExists(path); }
    void createDirectory(const QString &path) override { m_disk->createDirectory(path); }
    void renameFile(FileInFolder from, FileInFolder to) override { m_disk->renameFile(from, to); }
    void moveByCopy(const QString &from, const QString &to) override { m_disk->moveByCopy(from, to); }
    bool finishInterruptedMove(const QString &from, const QString &candidate) override
    {
        return m_disk->finishInterruptedMove(from, candidate);
    }
    void deleteFile(const QString &path) override { m_disk->deleteFile(path); }
    bool removeLeftoverCopy(const QString &path) override { return m_disk->removeLeftoverCopy(path); }
    void releaseFolders() override { m_disk->releaseFolders(); }

private:
    std::shared_ptr<FileSystem> m_disk;
};

// A listing's names in name order and without sizes, so that tests know the
// order of the planned moves and every file is measured.
ListedFiles inNameOrder(ListedFiles listed);

// The real disk, with a listing in name order (inNameOrder()), faults
// switched on where a real disk can't show them, and a count of the copies
// made.
class ScriptedFileSystem final : public ForwardingFileSystem
{
public:
    QSet<QString> unmeasurable;   // fileLength() fails for these paths
    QSet<QString> uncheckable;    // questions (is it there?) fail for these paths
    // renameFile() fails with this kind for these sources, as the system
    // would answer it (other volume, in use, access denied, ...).
    QMap<QString, FileSystemError::Kind> renameRefusals;
    // Every rename fails as a move to another volume does.
    bool refuseRenames = false;
    bool refuseCopies = false;    // moveByCopy() fails: no space left
    int copiesMade = 0;           // calls of moveByCopy() that moved a file

    ListedFiles listFiles(const QString &path) override;
    qint64 fileLength(FileInFolder file) override;
    bool entryExists(const QString &path) override;
    void renameFile(FileInFolder from, FileInFolder to) override;
    void moveByCopy(const QString &from, const QString &to) override;
};

// What a listener saw at one notification.
struct Snapshot {
    QString status;
    bool scanning;
    bool sorting;
    bool unsorting;
    qsizetype planned;
    qsizetype performed;
    bool completed;
};

// Keeps every state a provider notified, in order.
class StateRecorder
{
public:
    explicit StateRecorder(SortingProvider &provider);
    const QList<Snapshot> &states() const { return m_states; }
    QStringList messages() const;
    void clear() { m_states.clear(); }

private:
    QList<Snapshot> m_states;
};

// Chooses `folder` and returns once its scan has ended.
bool selectAndScan(SortingProvider &provider, const QString &folder);
// Runs a task to its end on the event loop and rethrows what it threw.
void await(QCoro::Task<> &&task);
