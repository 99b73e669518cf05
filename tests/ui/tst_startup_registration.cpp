#include "startup_registration.h"

#include <QTest>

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

} // namespace

class TestStartupRegistration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
};

QTEST_GUILESS_MAIN(TestStartupRegistration)
#include "tst_startup_registration.moc"
