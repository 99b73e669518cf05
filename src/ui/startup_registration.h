#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// One platform service that the application registers before it first uses it.
struct StartupRegistration {
    QString service;
    std::function<void()> run;
};

// Runs each registration on its own, in order. One that throws is reported as
// one debug line naming the service and the error; the next one runs all the
// same.
void runStartupRegistrations(const QList<StartupRegistration> &registrations);

// The application's own registrations, in the order they must run: the
// per-user folders, then the preference store found through them.
void registerPlatformServices();
