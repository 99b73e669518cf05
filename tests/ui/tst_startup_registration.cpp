#include "startup_registration.h"

#include "providers/sorting_provider.h"
#include "services/auto_sort_scheduler.h"

#include <QCoroTask>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QStringList g_lines;

void keepLine(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    g_lines << QString::fromUtf8(context.category) + u": "_s + message;
}

// Collects the debug output while it lives.
struct CapturedOutput {
    QtMessageHandler previous;
    CapturedOutput()
    {
        g_lines.clear();
        previous = qInstallMessageHandler(keepLine);
    }
    ~CapturedOutput() { qInstallMessageHandler(previous); }
};

const QStringList autoSortKeys{AutoSortScheduler::enabledKey, AutoSortScheduler::frequencyKey,
                               AutoSortScheduler::lastRunKey};

// Varnel's own settings where the user's platform keeps them: the registry on
// Windows, the INI file under the user's configuration folder elsewhere (here
// a folder of this run, see main()).
std::unique_ptr<QSettings> usersOwnSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(u"HKEY_CURRENT_USER\\Software\\Varnel\\Varnel"_s, QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Varnel/Varnel.conf"_s,
                                       QSettings::IniFormat);
#endif
}

} // namespace

class TestStartupRegistration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The user's own auto-sort settings, if any, are put aside for the test
    // and back afterwards (on Windows they are the real registry's).
    void init()
    {
        m_putAside.clear();
        const auto settings = usersOwnSettings();
        for (const QString &key : autoSortKeys) {
            m_putAside.insert(key, settings->value(key));
            settings->remove(key);
        }
    }
    void cleanup()
    {
        const auto settings = usersOwnSettings();
        for (auto it = m_putAside.cbegin(); it != m_putAside.cend(); ++it) {
            if (it->isValid())
                settings->setValue(it.key(), *it);
            else
                settings->remove(it.key());
        }
    }

    // What the application registers at start-up: a choice made in the
    // options lands in the user's own settings of Varnel, and the next start
    // finds it there.
    void aChoiceIsKeptInTheUsersSettingsForTheNextStart()
    {
        {
            CapturedOutput output;
            registerPlatformServices();
            QCOMPARE(g_lines, QStringList());
        }
        {
            SortingProvider provider;  // as the window makes it
            AutoSortScheduler &scheduler = *provider.scheduler();
            QTRY_VERIFY(scheduler.isInitialized());
            QVERIFY(!scheduler.isEnabled());
            QCoro::waitFor(scheduler.setFrequency(AutoSortFrequency::onLogin, true));
            provider.dispose();
        }
        const auto settings = usersOwnSettings();
        QCOMPARE(settings->value(AutoSortScheduler::frequencyKey).toString(), u"onLogin"_s);
        QCOMPARE(settings->value(AutoSortScheduler::enabledKey).toString(), u"true"_s);

        // The next start registers afresh and reads the choice back.
        registerPlatformServices();
        SortingProvider nextStart;
        AutoSortScheduler &scheduler = *nextStart.scheduler();
        QTRY_VERIFY(scheduler.isInitialized());
        QCOMPARE(scheduler.currentFrequency(), AutoSortFrequency(AutoSortFrequency::onLogin));
        QVERIFY(scheduler.isEnabled());
        nextStart.dispose();
    }

    void aFailureIsOneLineAndStartupGoesOn()
    {
        QStringList ran;
        CapturedOutput output;
        runStartupRegistrations({
            {u"preference store"_s, [&] {
                 ran << u"store"_s;
                 throw std::runtime_error("registry is locked");
             }},
            {u"per-user folders"_s, [&] { ran << u"folders"_s; }},
            {u"clock"_s, [&] {
                 ran << u"clock"_s;
                 throw 42;
             }},
        });

        QCOMPARE(ran, (QStringList{u"store"_s, u"folders"_s, u"clock"_s}));
        QCOMPARE(g_lines, (QStringList{u"varnel.startup: Could not register preference store: registry is locked"_s,
                                       u"varnel.startup: Could not register clock: unknown error"_s}));
    }

    void successesSayNothing()
    {
        int ran = 0;
        CapturedOutput output;
        runStartupRegistrations({{u"a"_s, [&] { ++ran; }}, {u"b"_s, [&] { ++ran; }}});
        QCOMPARE(ran, 2);
        QVERIFY(g_lines.isEmpty());
    }

private:
    QVariantMap m_putAside;
};

int main(int argc, char *argv[])
{
#ifndef Q_OS_WIN
    // The user's configuration folder is one of this run, never the real one.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
#endif
    QCoreApplication app(argc, argv);
    TestStartupRegistration test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup_registration.moc"
