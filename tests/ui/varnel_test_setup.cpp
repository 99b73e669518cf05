#include "varnel_test_setup.h"

#include "app_setup.h"
#include "fake_folder_picker.h"
#include "sorting_provider_singleton.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

VarnelTestSetup::VarnelTestSetup()
{
    // Nothing a test does may reach the user's own settings or folders.
    QStandardPaths::setTestModeEnabled(true);

    // Test doubles for the platform services. Each engine asks the factories
    // for its own instances.
    FolderPicker::setFactory([] { return new FakeFolderPicker; });
    // The real disk, with the failures a test asks for.
    SortingProviderSingleton::setFileSystemFactory([this] { return m_support.disk(); });
}

void VarnelTestSetup::applicationAvailable()
{
    configureApplication();
    AccessibilityProbe::activate();
}

void VarnelTestSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    addVarnelImportPath(*engine);
    // Each test file starts as on a new installation: its own empty settings
    // file, in a temporary folder.
    m_support.useNewSettingsFile();
    engine->rootContext()->setContextProperty(u"TestSupport"_s, &m_support);
    engine->rootContext()->setContextProperty(u"Accessibility"_s, &m_accessibility);
}
