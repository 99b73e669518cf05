/*
 * Runs the start-up registrations one after another, turning whatever one throws into a debug line
 * so that the rest still run.
 */
#include "startup_registration.h"

#include "platform/message_error.h"
#include "platform/settings_store.h"
#include "ui/user_folders.h"

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStartup, "varnel.startup")

void runStartupRegistrations(const QList<StartupRegistration> &registrations)
{
    for (const StartupRegistration &registration : registrations) {
        QString error;
        try {
            registration.run();
            // Success skips the log line below, which only the two catch blocks reach.
            continue;
        } catch (const std::exception &exception) {
            error = errorText(exception);
        } catch (...) {
            error = u"unknown error"_s;
        }
        // Without noquote(), QDebug would put the QString in quotes and escape it.
        qCDebug(lcStartup).noquote() << u"Could not register %1: %2"_s.arg(registration.service, error);
    }
}

void registerPlatformServices()
{
    runStartupRegistrations({
        // First: the store finds its place by the application names set here.
        {u"per-user folders"_s, registerUserFolders},
        {u"preference store"_s, registerUserSettingsStore},
    });
}
