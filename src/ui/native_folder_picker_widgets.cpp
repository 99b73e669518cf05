#include "native_folder_picker.h"

#include <QDir>
#include <QFileDialog>

std::optional<QString> NativeFolderPicker::getFolderPath()
{
    // The static dialog offers local ("file") folders only.
    const QString path = QFileDialog::getExistingDirectory(
        nullptr, QString(), QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}
