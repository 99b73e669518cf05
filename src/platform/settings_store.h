#pragma once

#include "platform/message_error.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// A failed read or write of the settings, with the reason.
class SettingsStoreError final : public MessageErrorOf<SettingsStoreError>
{
public:
    using MessageErrorOf::MessageErrorOf;
};

// The per-user key-value store that keeps the auto-sort settings between runs.
// load() brings the stored values in; the getters then answer at once from
// what was loaded and written since. Loads and writes do their disk work off
// the UI thread.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // The first load reads the stored values; later loads return the same
    // values plus everything written since.
    virtual QCoro::Task<> load() = 0;
    // None when the key is missing. A key holding something else than a flag
    // (or a text) is an error.
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<QString> getString(const QString &key) const = 0;
    // Complete once the value is stored; later reads see it.
    virtual QCoro::Task<> setBool(QString key, bool value) = 0;
    virtual QCoro::Task<> setString(QString key, QString value) = 0;
};
using SettingsStorePtr = std::shared_ptr<SettingsStore>;

// The store on disk through QSettings.
class QSettingsStore final : public SettingsStore
{
public:
    // The user's own settings for this application: the registry on Windows,
    // an INI file under the user's configuration folder elsewhere.
    QSettingsStore();
    // An INI file at `fileName` (tests and benchmarks use a temporary one).
    explicit QSettingsStore(const QString &fileName);

    QCoro::Task<> load() override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<QString> getString(const QString &key) const override;
    QCoro::Task<> setBool(QString key, bool value) override;
    QCoro::Task<> setString(QString key, QString value) override;

    // Where the settings go, as QSettings names it.
    struct Location {
        QString fileName;  // empty: the user's native settings of the application below
        QString organization;
        QString application;
    };

private:
    QCoro::Task<> write(QString key, QVariant value);

    // Kept apart so that a wait still going on when the store is destroyed
    // wakes up to something that exists.
    struct Values;
    Location m_location;
    std::shared_ptr<Values> m_values;
};

// Values kept in memory only, lost when the program ends.
class MemorySettingsStore final : public SettingsStore
{
public:
    QCoro::Task<> load() override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<QString> getString(const QString &key) const override;
    QCoro::Task<> setBool(QString key, bool value) override;
    QCoro::Task<> setString(QString key, QString value) override;

private:
    QVariantMap m_values;
};

// The store that schedulers use unless they are given one: the one
// registered at start-up. Without a registration each call gives a new
// in-memory store, so a program that registers nothing (an engine test)
// never touches the user's real settings.
void registerSettingsStore(SettingsStorePtr store);
SettingsStorePtr registeredSettingsStore();

// The application's start-up registration: the user's own settings
// (QSettingsStore()), under the application name set before it.
void registerUserSettingsStore();
