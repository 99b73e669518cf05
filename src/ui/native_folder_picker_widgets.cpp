#include "native_folder_picker.h"

#include <QDir>
#include <QFileDialog>

NativeFolderPicker::NativeFolderPicker(QObject *parent)
    : FolderPicker(parent)
{
}

std::optional<QString> NativeFolderPicker::getFolderPath()
{
    // The static dialog offers local ("file") folders only. Older Windows
    // dialogs may move the current directory to the chosen folder; put it back.
    const QString currentDirectory = QDir::currentPath();
    const QString path = QFileDialog::getExistingDirectory(
        nullptr, QString(), QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (QDir::currentPath() != currentDirectory)
        QDir::setCurrent(currentDirectory);
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}
