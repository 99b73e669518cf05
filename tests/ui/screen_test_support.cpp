#include "screen_test_support.h"

#include <QDir>

ScreenTestSupport::ScreenTestSupport(QObject *parent)
    : QObject(parent)
{
    QDir().mkpath(screenshotFolder());
}

ScreenTestSupport::~ScreenTestSupport() = default;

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

Fixture *ScreenTestSupport::fixtureAt(const QString &folder) const
{
    for (const auto &fixture : m_fixtures) {
        if (QDir(fixture->path()) == QDir(folder))
            return fixture.get();
    }
    return nullptr;
}
