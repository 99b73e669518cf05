#include "user_folders.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString &configFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void registerUserFolders()
{
    QCoreApplication::setOrganizationName(u"Varnel"_s);
    QCoreApplication::setApplicationName(u"Varnel"_s);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        throw std::runtime_error("the platform names no per-user configuration folder");
    configFolder() = folder;
}

QString userConfigFolder()
{
    return configFolder();
}
