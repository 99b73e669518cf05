#include "test_support.h"

#include "platform/settings_store.h"
#include "services/auto_sort_scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `--set-and-end FILE`: changes a setting and ends the program at once,
// without waiting for the write, as a user closing the window right after
// ticking a box does.
int setAndEnd(const QString &file)
{
    QSettingsStore store(file);
    QCoro::waitFor(store.load());
    (void)store.setString(u"auto_sort_frequency"_s, u"weekly"_s);
    return 0;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString file() const { return dir.filePath(u"settings.ini"_s); }

private Q_SLOTS:
    void cleanup()
    {
        QFile::remove(file());
        registerSettingsStore(nullptr);
    }

    // The program's end waits for a write still under way.
    void aWriteUnderWayIsFinishedBeforeTheProgramEnds()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--set-and-end"_s, file()});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QSettingsStore store(file());
        QCoro::waitFor(store.load());
        QCOMPARE(store.getString(u"auto_sort_frequency"_s), std::optional(u"weekly"_s));
    }

    // What one store writes, a store made later over the same file reads.
    void valuesSurviveANewStore()
    {
        {
            QSettingsStore store(file());
            QCoro::waitFor(store.load());
            QCOMPARE(store.getBool(u"auto_sort_enabled"_s), std::nullopt);
            QCOMPARE(store.getString(u"auto_sort_frequency"_s), std::nullopt);
            QCoro::waitFor(store.setBool(u"auto_sort_enabled"_s, true));
            QCoro::waitFor(store.setString(u"auto_sort_frequency"_s, u"onLogin"_s));
            QCoro::waitFor(store.setString(u"auto_sort_last_run"_s, u"2025-03-14T09:30:05.250713"_s));
            // Seen at once by the store that wrote them.
            QCOMPARE(store.getBool(u"auto_sort_enabled"_s), std::optional(true));
            QCOMPARE(store.getString(u"auto_sort_frequency"_s), std::optional(u"onLogin"_s));
            QCoro::waitFor(store.setBool(u"auto_sort_enabled"_s, false));
            QCOMPARE(store.getBool(u"auto_sort_enabled"_s), std::optional(false));
        }
        QSettingsStore later(file());
        QCoro::waitFor(later.load());
        QCOMPARE(later.getBool(u"auto_sort_enabled"_s), std::optional(false));
        QCOMPARE(later.getString(u"auto_sort_frequency"_s), std::optional(u"onLogin"_s));
        QCOMPARE(later.getString(u"auto_sort_last_run"_s), std::optional(u"2025-03-14T09:30:05.250713"_s));
        QVERIFY(readFile(file()).contains("auto_sort_enabled=false"));
    }

    // Flags as an INI file or the registry hands them back.
    void readsWhatIsOnDisk_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QVariant>("flag");  // invalid: reading it is an error
        QTest::addColumn<QString>("text");
        QTest::newRow("true") << QByteArray("key=true") << QVariant(true) << u"true"_s;
        QTest::newRow("false") << QByteArray("key=false") << QVariant(false) << u"false"_s;
        QTest::newRow("other word") << QByteArray("key=yes") << QVariant() << u"yes"_s;
        QTest::newRow("camel case") << QByteArray("key=onLogin") << QVariant() << u"onLogin"_s;
        QTest::newRow("date and time")
            << QByteArray("key=2025-03-14T09:30:05.250") << QVariant() << u"2025-03-14T09:30:05.250"_s;
    }
    void readsWhatIsOnDisk()
    {
        QFETCH(QByteArray, line);
        QFETCH(QVariant, flag);
        QFETCH(QString, text);
        writeFile(file(), "[General]\n" + line + "\n");
        QSettingsStore store(file());
        QCoro::waitFor(store.load());
        QCOMPARE(store.getString(u"key"_s), std::optional(text));
        if (flag.isValid())
            QCOMPARE(store.getBool(u"key"_s), std::optional(flag.toBool()));
        else
            QVERIFY_THROWS_EXCEPTION(SettingsStoreError, store.getBool(u"key"_s));
    }

    // Neither a load nor a write ever completes inside the call that starts it.
    void loadAndWriteGiveWay()
    {
        QSettingsStore store(file());
        QCoro::Task<> load = store.load();
        QVERIFY(!load.isReady());
        QCoro::waitFor(load);
        QCoro::Task<> write = store.setString(u"auto_sort_frequency"_s, u"daily"_s);
        QVERIFY(!write.isReady());
        QCOMPARE(store.getString(u"auto_sort_frequency"_s), std::nullopt);
        QCoro::waitFor(write);
        QCOMPARE(store.getString(u"auto_sort_frequency"_s), std::optional(u"daily"_s));
    }

    // A write that cannot reach the disk fails with the key, and nothing is
    // taken as stored.
    void failedWrite()
    {
        const QString blocker = dir.filePath(u"plain-file"_s);
        writeFile(blocker, "x");
        QSettingsStore store(blocker + u"/settings.ini"_s);
        QCoro::waitFor(store.load());
        try {
            await(store.setString(u"auto_sort_last_run"_s, u"2025-03-14T09:30:05.250"_s));
            QFAIL("the write did not fail");
        } catch (const SettingsStoreError &error) {
            QVERIFY2(error.message().startsWith(u"Could not save the setting auto_sort_last_run in "_s),
                     qPrintable(error.message()));
        }
        QCOMPARE(store.getString(u"auto_sort_last_run"_s), std::nullopt);
    }

    // Without a registration nothing reaches a file, and two users of the
    // default store never see each other's values.
    void registration()
    {
        SettingsStorePtr first = registeredSettingsStore();
        QCoro::waitFor(first->setBool(u"auto_sort_enabled"_s, true));
        SettingsStorePtr second = registeredSettingsStore();
        QCoro::waitFor(second->load());
        QCOMPARE(second->getBool(u"auto_sort_enabled"_s), std::nullopt);

        // The app registers the user's own settings on disk (not loaded here).
        registerUserSettingsStore();
        QVERIFY(dynamic_cast<QSettingsStore *>(registeredSettingsStore().get()));
        QCOMPARE(registeredSettingsStore(), registeredSettingsStore());

        auto onDisk = std::make_shared<QSettingsStore>(file());
        registerSettingsStore(onDisk);
        QCOMPARE(registeredSettingsStore(), SettingsStorePtr(onDisk));
        SortingProvider provider;
        QVERIFY(QTest::qWaitFor([&] { return provider.scheduler()->isInitialized(); }));
        QCoro::waitFor(provider.scheduler()->setFrequency(AutoSortFrequency::onLogin, true));
        QVERIFY(readFile(file()).contains("auto_sort_frequency=onLogin"));
    }

    // The choice made in the options section is there again at the next
    // start of the application, with the schedule running.
    void schedulerSettingsSurviveRestart()
    {
        auto startApp = [this] {
            auto provider = std::make_unique<SortingProvider>(
                nullptr, AutoSortServices{std::make_shared<QSettingsStore>(file()), {}, {}});
            if (!QTest::qWaitFor([&] { return provider->scheduler()->isInitialized(); }))
                qFatal("initialize did not end");
            return provider;
        };
        {
            auto app = startApp();
            QVERIFY(!app->scheduler()->isEnabled());
            QCoro::waitFor(app->scheduler()->setFrequency(AutoSortFrequency::daily, true));
            QVERIFY(app->scheduler()->isScheduled());
            app->dispose();
        }
        auto app = startApp();
        AutoSortScheduler &scheduler = *app->scheduler();
        QVERIFY(scheduler.isEnabled());
        QVERIFY(scheduler.currentFrequency() == AutoSortFrequency::daily);
        QVERIFY(scheduler.isScheduled());
        QCOMPARE(scheduler.timer()->period(), std::chrono::hours(24));
        // The due pass at the first start found no folder and recorded nothing.
        QCOMPARE(QCoro::waitFor(scheduler.getLastRunTime()), u"Never"_s);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--set-and-end") == 0)
        return setAndEnd(QString::fromLocal8Bit(argv[2]));
    TestSettingsStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_store.moc"
