#include "test_support.h"

#include "platform/file_system_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

Fixture::Fixture() = default;

QString Fixture::path() const
{
    return QDir::toNativeSeparators(m_dir.path());
}

QString Fixture::path(const QString &relative) const
{
    return QDir::toNativeSeparators(m_dir.filePath(relative));
}

QString Fixture::write(const QString &relative, const QByteArray &bytes)
{
    const QString full = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file %s", qPrintable(full));
    return QDir::toNativeSeparators(full);
}

QByteArray Fixture::read(const QString &relative) const
{
    QFile file(m_dir.filePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool Fixture::exists(const QString &relative) const
{
    return QFileInfo(m_dir.filePath(relative)).isFile();
}

void Fixture::remove(const QString &relative) const
{
    QFile::remove(m_dir.filePath(relative));
}

QMap<QString, QByteArray> Fixture::tree() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir root(m_dir.path());
    while (it.hasNext()) {
        const QString full = it.next();
        QFile file(full);
        file.open(QIODevice::ReadOnly);
        files.insert(root.relativeFilePath(full), file.readAll());
    }
    return files;
}

QSet<QString> Fixture::folders() const
{
    QSet<QString> result;
    QDirIterator it(m_dir.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir root(m_dir.path());
    while (it.hasNext())
        result.insert(root.relativeFilePath(it.next()));
    return result;
}

bool ScriptedFileSystem::directoryExists(const QString &path)
{
    return m_disk.directoryExists(path);
}

QList<DirectoryEntry> ScriptedFileSystem::listDirectory(const QString &path)
{
    QList<DirectoryEntry> entries = m_disk.listDirectory(path);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.path < b.path; });
    return entries;
}

qint64 ScriptedFileSystem::fileLength(const QString &path)
{
    if (unmeasurable.contains(path))
        throw FileSystemError(u"Cannot read the size of '"_s + path + u"': Input/output error"_s);
    return m_disk.fileLength(path);
}

bool ScriptedFileSystem::fileExists(const QString &path)
{
    if (uncheckable.contains(path))
        throw FileSystemError(u"Cannot check the file '"_s + path + u"': Permission denied"_s);
    return m_disk.fileExists(path);
}

void ScriptedFileSystem::createDirectory(const QString &path)
{
    m_disk.createDirectory(path);
}

void ScriptedFileSystem::renameFile(const QString &from, const QString &to)
{
    if (refuseRenames)
        throw FileSystemError(u"Cannot move '"_s + from + u"': Invalid cross-device link"_s);
    m_disk.renameFile(from, to);
}

void ScriptedFileSystem::copyFile(const QString &from, const QString &to)
{
    if (refuseCopies)
        throw FileSystemError(u"Cannot copy '"_s + from + u"' to '"_s + to + u"': No space left on device"_s);
    m_disk.copyFile(from, to);
}

void ScriptedFileSystem::deleteFile(const QString &path)
{
    if (refuseDeletes)
        throw FileSystemError(u"Cannot delete '"_s + path + u"': Permission denied"_s);
    m_disk.deleteFile(path);
}

StateRecorder::StateRecorder(SortingProvider &provider)
{
    QObject::connect(&provider, &SortingProvider::changed, &provider, [this, &provider] {
        m_states.append({provider.statusMessage(), provider.isScanning(), provider.isSorting(),
                         provider.isUnsorting(), provider.previewOperations().size(),
                         provider.sortedOperations().size(), provider.sortCompleted()});
    });
}

QStringList StateRecorder::messages() const
{
    QStringList result;
    for (const Snapshot &state : m_states)
        result.append(state.status);
    return result;
}

bool selectAndScan(SortingProvider &provider, const QString &folder)
{
    provider.setSelectedFolder(folder);
    return QTest::qWaitFor([&] { return !provider.isScanning(); }, 20000);
}

namespace {

// Catches what the task throws, so that the waiting loop always ends:
// QCoro::waitFor never returns from a task that throws.
QCoro::Task<> caught(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace

void await(QCoro::Task<> &&task)
{
    std::exception_ptr error;
    QCoro::waitFor(caught(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
