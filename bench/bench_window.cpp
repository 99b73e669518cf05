#include "bench_window.h"

#include "app_setup.h"
#include "folder_picker.h"
#include "platform/settings_store.h"
#include "providers/sorting_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqml.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The bench chooses its folders itself; Browse is never pressed, and if it
// were, no dialog would open.
class NoFolderPicker final : public FolderPicker
{
public:
    std::optional<QString> getFolderPath() override { return std::nullopt; }
};

} // namespace

void BenchWindow::prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawn by the CPU on the UI thread: every frame's cost lands where the
    // heartbeat sees it.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void BenchWindow::configureApplication()
{
    // Nothing may reach the user's own settings or folders.
    QStandardPaths::setTestModeEnabled(true);
    // The app's own kind of store, on a file of its own that goes with the run.
    static const QTemporaryDir settingsFolder;
    if (!settingsFolder.isValid())
        throw std::runtime_error("no temporary folder for the settings");
    registerSettingsStore(std::make_shared<QSettingsStore>(settingsFolder.filePath(u"settings.ini"_s)));
    FolderPicker::setFactory([] { return new NoFolderPicker; });
    ::configureApplication();
}

BenchWindow::BenchWindow(const QElapsedTimer &clock)
    : m_engine(std::make_unique<QQmlApplicationEngine>())
    , m_clock(clock)
{
    addVarnelImportPath(*m_engine);
    m_engine->load(QUrl(u"qrc:/Varnel/VarnelApp.qml"_s));
    if (m_engine->rootObjects().isEmpty())
        throw std::runtime_error("the window did not load");
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!m_window)
        throw std::runtime_error("the app's root object is no window");
    connect(m_window, &QQuickWindow::frameSwapped, this, [this] {
        ++m_frames;
        m_lastFrameNs = m_clock.nsecsElapsed();
    });

    const int typeId = qmlTypeId("Varnel", 1, 0, "SortingProvider");
    m_provider = m_engine->singletonInstance<SortingProvider *>(typeId);
    if (!m_provider)
        throw std::runtime_error("the screen has no SortingProvider");

    // Let the window show its first frame before anything is timed.
    QElapsedTimer waited;
    waited.start();
    while (m_frames == 0 && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (m_frames == 0)
        throw std::runtime_error("the window drew no frame");
}

BenchWindow::~BenchWindow() = default;
