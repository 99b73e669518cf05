#include "platform/settings_store.h"

#include "platform/off_thread.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QFuture>
#include <QFutureWatcher>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// One thread for all settings work keeps reads and writes in the order they
// were asked for, and keeps them from queueing behind a long sort.
QThreadPool &settingsPool()
{
    // A setting just changed is written before the program ends.
    static QThreadPool *pool = newOneThreadPool();
    return *pool;
}

// Waits for work on the settings thread. The caller always gives way to the
// event loop, also when the work happens to be done already, so a load or
// write never completes inside the call that started it.
template <typename T>
QCoro::Task<T> finished(QFuture<T> future)
{
    QFutureWatcher<T> watcher;
    watcher.setFuture(future);  // reports the end through an event, never at once
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();  // rethrows the work's error
    else
        co_return future.result();
}

std::unique_ptr<QSettings> openSettings(const QSettingsStore::Location &location)
{
    if (location.fileName.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, location.organization,
                                           location.application);
    return std::make_unique<QSettings>(location.fileName, QSettings::IniFormat);
}

QVariantMap readAllSettings(QSettingsStore::Location location)
{
    const auto settings = openSettings(location);
    if (settings->status() != QSettings::NoError)
        throw SettingsStoreError(u"Could not read the settings in %1"_s.arg(settings->fileName()));
    QVariantMap values;
    for (const QString &key : settings->allKeys())
        values.insert(key, settings->value(key));
    return values;
}

void writeSetting(QSettingsStore::Location location, QString key, QVariant value)
{
    const auto settings = openSettings(location);
    settings->setValue(key, value);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw SettingsStoreError(u"Could not save the setting %1 in %2"_s.arg(key, settings->fileName()));
}

// Flags come back from an INI file or the registry as the texts "true" and
// "false".
std::optional<bool> flagOf(const QVariantMap &values, const QString &key)
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return std::nullopt;
    if (found->typeId() == QMetaType::Bool)
        return found->toBool();
    if (found->typeId() == QMetaType::QString) {
        const QString text = found->toString();
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
    }
    throw SettingsStoreError(u"The setting %1 is not a flag: \"%2\""_s.arg(key, found->toString()));
}

std::optional<QString> textOf(const QVariantMap &values, const QString &key)
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return std::nullopt;
    if (found->typeId() == QMetaType::QString || found->typeId() == QMetaType::Bool)
        return found->toString();
    throw SettingsStoreError(u"The setting %1 is not a text: \"%2\""_s.arg(key, found->toString()));
}

SettingsStorePtr &registered()
{
    static SettingsStorePtr store;
    return store;
}

} // namespace

struct QSettingsStore::Values {
    QVariantMap values;
    bool loaded = false;
    std::optional<QFuture<QVariantMap>> loading;  // a load under way, shared by every load() meanwhile
};

QSettingsStore::QSettingsStore()
    : m_location{QString(), QCoreApplication::organizationName(), QCoreApplication::applicationName()}
    , m_values(std::make_shared<Values>())
{
    if (m_location.organization.isEmpty())
        m_location.organization = u"Varnel"_s;
    if (m_location.application.isEmpty())
        m_location.application = u"Varnel"_s;
}

QSettingsStore::QSettingsStore(const QString &fileName)
    : m_location{fileName, QString(), QString()}
    , m_values(std::make_shared<Values>())
{
}

QCoro::Task<> QSettingsStore::load()
{
    const std::shared_ptr<Values> values = m_values;
    if (values->loaded)
        co_return;
    if (!values->loading)
        values->loading = QtConcurrent::run(&settingsPool(), &readAllSettings, m_location);
    const QFuture<QVariantMap> loading = *values->loading;
    try {
        const QVariantMap stored = co_await finished(loading);
        if (!values->loaded) {
            values->values = stored;
            values->loaded = true;
        }
        values->loading.reset();
    } catch (...) {
        values->loading.reset();  // the next load tries again
        throw;
    }
}

std::optional<bool> QSettingsStore::getBool(const QString &key) const
{
    return flagOf(m_values->values, key);
}

std::optional<QString> QSettingsStore::getString(const QString &key) const
{
    return textOf(m_values->values, key);
}

QCoro::Task<> QSettingsStore::setBool(QString key, bool value)
{
    return write(std::move(key), QVariant(value));
}

QCoro::Task<> QSettingsStore::setString(QString key, QString value)
{
    return write(std::move(key), QVariant(std::move(value)));
}

QCoro::Task<> QSettingsStore::write(QString key, QVariant value)
{
    const std::shared_ptr<Values> values = m_values;
    co_await finished(QtConcurrent::run(&settingsPool(), &writeSetting, m_location, key, value));
    values->values.insert(key, value);
}

QCoro::Task<> MemorySettingsStore::load()
{
    co_return;
}

std::optional<bool> MemorySettingsStore::getBool(const QString &key) const
{
    return flagOf(m_values, key);
}

std::optional<QString> MemorySettingsStore::getString(const QString &key) const
{
    return textOf(m_values, key);
}

QCoro::Task<> MemorySettingsStore::setBool(QString key, bool value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySettingsStore::setString(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

void registerSettingsStore(SettingsStorePtr store)
{
    registered() = std::move(store);
}

SettingsStorePtr registeredSettingsStore()
{
    if (const SettingsStorePtr &store = registered())
        return store;
    return std::make_shared<MemorySettingsStore>();
}

void registerUserSettingsStore()
{
    registerSettingsStore(std::make_shared<QSettingsStore>());
}
