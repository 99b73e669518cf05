#include "folder_drop_check.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

} // namespace

FolderDropCheck::FolderDropCheck(QObject *parent)
    : QObject(parent)
{
}

QString FolderDropCheck::singleLocalPath(const QList<QUrl> &urls)
{
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty())
        return {};
    // The same form as the folder picker gives: no trailing separator
    // (except on a root such as C:\), the platform's separators.
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

void FolderDropCheck::check(const QList<QUrl> &urls)
{
    const QString path = singleLocalPath(urls);
    if (!path.isEmpty() && path == m_path)
        return;
    const quint64 drag = ++m_drag;
    m_path = path;
    m_pending = !path.isEmpty();
    setFolder({});
    if (path.isEmpty())
        return;

    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, drag, path] {
        watcher->deleteLater();
        if (drag != m_drag)
            return;
        m_pending = false;
        if (watcher->result())
            setFolder(path);
        else
            Q_EMIT folderChanged();
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &isFolder, path));
}

void FolderDropCheck::clear()
{
    ++m_drag;
    m_path.clear();
    m_pending = false;
    setFolder({});
}

void FolderDropCheck::setFolder(const QString &folder)
{
    m_folder = folder;
    Q_EMIT folderChanged();
}
