#include "screen_test_support.h"

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "services/auto_sort_scheduler.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMutex>
#include <QSet>
#include <QUrl>
#include <QWindow>
#include <QSettings>

#include <chrono>

using namespace Qt::StringLiterals;

// The real disk, except that the files marked unreadable cannot be
// measured, as on a failing disk: their folder's listing gives no sizes, so
// that each file is measured and the scan meets the failure.
class FailingFilesDisk final : public ForwardingFileSystem
{
public:
    void makeUnreadable(const QString &folder, const QString &file)
    {
        const QMutexLocker lock(&m_mutex);
        m_folders.insert(key(folder));
        m_files.insert(key(file));
    }

    ListedFiles listFiles(const QString &path) override
    {
        ListedFiles listed = ForwardingFileSystem::listFiles(path);
        const QMutexLocker lock(&m_mutex);
        if (m_folders.contains(key(path)))
            listed.sizes.clear();
        return listed;
    }

    qint64 fileLength(FileInFolder file) override
    {
        {
            const QMutexLocker lock(&m_mutex);
            if (m_files.contains(key(file.path())))
                throw FileSystemError(u"Cannot read the size of '"_s + file.path() + u"': Input/output error"_s);
        }
        return ForwardingFileSystem::fileLength(file);
    }

private:
    // A path in one form whichever the engine hands on (Windows separators,
    // the long-path prefix, letter case).
    static QString key(const QString &path)
    {
        QString form = QDir::fromNativeSeparators(path);
        if (form.startsWith(u"//?/"_s))
            form = form.mid(4);
        form = QDir::cleanPath(form);
#ifdef Q_OS_WIN
        form = form.toLower();
#endif
        return form;
    }

    QMutex m_mutex;  // the disk is asked on the disk worker's thread
    QSet<QString> m_folders;
    QSet<QString> m_files;
};

ScreenTestSupport::ScreenTestSupport(QObject *parent)
    : QObject(parent)
    , m_disk(std::make_shared<FailingFilesDisk>())
{
    QDir().mkpath(screenshotFolder());
}

ScreenTestSupport::~ScreenTestSupport() = default;

std::shared_ptr<FileSystem> ScreenTestSupport::disk() const
{
    return m_disk;
}

QString ScreenTestSupport::createFolder(const QStringList &fileNames)
{
    auto &fixture = m_fixtures.emplace_back(std::make_unique<Fixture>());
    if (!fixture->isValid())
        qFatal("cannot create a temporary folder");
    addFiles(fixture->path(), fileNames);
    return fixture->path();
}

void ScreenTestSupport::addFiles(const QString &folder, const QStringList &fileNames)
{
    Fixture *fixture = fixtureAt(folder);
    if (!fixture)
        qFatal("not a folder of this test: %s", qPrintable(folder));
    for (const QString &name : fileNames)
        fixture->write(name, name.toUtf8());
}

void ScreenTestSupport::removeFiles(const QString &folder, const QStringList &fileNames)
{
    Fixture *fixture = fixtureAt(folder);
    if (!fixture)
        qFatal("not a folder of this test: %s", qPrintable(folder));
    for (const QString &name : fileNames)
        fixture->remove(name);
}

void ScreenTestSupport::addUnreadableFile(const QString &folder, const QString &name)
{
    Fixture *fixture = fixtureAt(folder);
    if (!fixture)
        qFatal("not a folder of this test: %s", qPrintable(folder));
    fixture->write(name, name.toUtf8());
    m_disk->makeUnreadable(fixture->path(), fixture->path(name));
}

QStringList ScreenTestSupport::filesIn(const QString &folder) const
{
    const Fixture *fixture = fixtureAt(folder);
    return fixture ? fixture->tree().keys() : QStringList();
}

void ScreenTestSupport::scanAgain(QObject *provider)
{
    auto *holder = qobject_cast<SortingProvider *>(provider);
    if (!holder)
        qFatal("scanAgain needs the SortingProvider");
    // Started, not awaited: the test watches the screen for its end.
    [[maybe_unused]] QCoro::Task<> scan = holder->scanFolder();
}

QString ScreenTestSupport::screenshotFolder() const
{
    return QString::fromUtf8(VARNEL_SCREENSHOT_DIR);
}

void ScreenTestSupport::useNewSettingsFile()
{
    auto &folder = m_settingsFolders.emplace_back(std::make_unique<QTemporaryDir>());
    if (!folder->isValid())
        qFatal("cannot create a temporary folder for the settings");
    m_settingsFile = folder->filePath(u"settings.ini"_s);
    registerSettingsStore(std::make_shared<QSettingsStore>(m_settingsFile));
}

void ScreenTestSupport::storeSettings(const QVariantMap &values)
{
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

QVariant ScreenTestSupport::storedSetting(const QString &key) const
{
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    return settings.contains(key) ? QVariant(settings.value(key).toString()) : QVariant();
}

QString ScreenTestSupport::localTimeAgo(int minutes) const
{
    return toLocalIsoText(SystemClock().now() - std::chrono::minutes(minutes));
}

int ScreenTestSupport::timerPeriodSeconds(QObject *scheduler) const
{
    const auto *autoSort = qobject_cast<AutoSortScheduler *>(scheduler);
    if (!autoSort)
        qFatal("timerPeriodSeconds needs the scheduler");
    if (!autoSort->isScheduled())
        return 0;
    return int(std::chrono::duration_cast<std::chrono::seconds>(autoSort->timer()->period()).count());
}

void ScreenTestSupport::holdPassesAfterScan(QObject *scheduler)
{
    auto *autoSort = qobject_cast<AutoSortScheduler *>(scheduler);
    if (!autoSort)
        qFatal("holdPassesAfterScan needs the scheduler");
    autoSort->setPauseAfterScan([support = QPointer(this)] { return holdPass(support); });
}

void ScreenTestSupport::letPassesGo()
{
    Q_EMIT passesLetGo();
}

QCoro::Task<> ScreenTestSupport::holdPass(QPointer<ScreenTestSupport> support)
{
    if (!support)
        co_return;
    ++support->m_heldPasses;
    Q_EMIT support->heldPassesChanged();
    co_await qCoro(support.data(), &ScreenTestSupport::passesLetGo);
    if (!support)
        co_return;
    --support->m_heldPasses;
    Q_EMIT support->heldPassesChanged();
}

Fixture *ScreenTestSupport::fixtureAt(const QString &folder) const
{
    for (const auto &fixture : m_fixtures) {
        if (QDir(fixture->path()) == QDir(folder))
            return fixture.get();
    }
    return nullptr;
}

namespace {

QWindow *windowOf(QObject *object)
{
    auto *window = qobject_cast<QWindow *>(object);
    if (!window)
        qFatal("the drag helpers need the window");
    return window;
}

constexpr Qt::DropActions fileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

} // namespace

bool ScreenTestSupport::dragEnter(QObject *window, const QPointF &position, const QStringList &urls)
{
    m_dragged = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString &url : urls)
        list.append(QUrl(url));
    m_dragged->setUrls(list);
    QDragEnterEvent event(position.toPoint(), fileManagerActions, m_dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(windowOf(window), &event);
    return event.isAccepted();
}

bool ScreenTestSupport::dragMove(QObject *window, const QPointF &position)
{
    if (!m_dragged)
        qFatal("dragMove without dragEnter");
    QDragMoveEvent event(position.toPoint(), fileManagerActions, m_dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(windowOf(window), &event);
    return event.isAccepted();
}

bool ScreenTestSupport::drop(QObject *window, const QPointF &position)
{
    if (!m_dragged)
        qFatal("drop without dragEnter");
    QDropEvent event(position, fileManagerActions, m_dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(windowOf(window), &event);
    m_dragged.reset();
    return event.isAccepted();
}

void ScreenTestSupport::dragLeave(QObject *window)
{
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(windowOf(window), &event);
    m_dragged.reset();
}

QString ScreenTestSupport::fileUrl(const QString &path) const
{
    return QUrl::fromLocalFile(path).toString();
}
