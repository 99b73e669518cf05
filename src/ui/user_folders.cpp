/*
 * Names the application, then throws if Qt finds no configuration path for it.
 */
#include "user_folders.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <stdexcept>

using namespace Qt::StringLiterals;

void registerUserFolders()
{
    QCoreApplication::setOrganizationName(u"Varnel"_s);
    QCoreApplication::setApplicationName(u"Varnel"_s);
    // Both names are part of this path, which need not exist yet.
    if (QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).isEmpty())
        throw std::runtime_error("the platform names no per-user configuration folder");
}
