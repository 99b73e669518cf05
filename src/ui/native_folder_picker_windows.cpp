#include "native_folder_picker.h"

#include <QDir>
#include <QLoggingCategory>
#include <QUrl>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformdialoghelper.h>
#include <QtGui/qpa/qplatformtheme.h>

#include <memory>

// On Windows the folder dialog is asked of the platform plugin directly: it is
// the same IFileDialog that QFileDialog would show, and the app needs no
// widgets for it.

Q_LOGGING_CATEGORY(lcFolderPicker, "varnel.folderpicker")

std::optional<QString> NativeFolderPicker::getFolderPath()
{
    QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    std::unique_ptr<QPlatformDialogHelper> helper(
        theme ? theme->createPlatformDialogHelper(QPlatformTheme::FileDialog) : nullptr);
    auto *dialog = qobject_cast<QPlatformFileDialogHelper *>(helper.get());
    if (!dialog) {
        qCWarning(lcFolderPicker) << "this platform offers no folder dialog";
        return std::nullopt;
    }

    auto options = QFileDialogOptions::create();
    options->setFileMode(QFileDialogOptions::Directory);
    options->setAcceptMode(QFileDialogOptions::AcceptOpen);
    // No supported schemes given: file-system folders only.
    options->setOption(QFileDialogOptions::ShowDirsOnly);
    options->setOption(QFileDialogOptions::DontResolveSymlinks);
    dialog->setOptions(options);

    bool accepted = false;
    QObject::connect(dialog, &QPlatformDialogHelper::accept, [&accepted] { accepted = true; });

    // Older Windows dialogs may move the current directory to the chosen
    // folder; put it back.
    const QString currentDirectory = QDir::currentPath();
    // Modal without an owner: the plugin takes the window that has the focus,
    // so the app keeps its activation when the dialog closes.
    if (dialog->show(Qt::Dialog, Qt::ApplicationModal, nullptr))
        dialog->exec();
    if (QDir::currentPath() != currentDirectory)
        QDir::setCurrent(currentDirectory);

    if (!accepted)
        return std::nullopt;
    const QList<QUrl> chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || !chosen.constFirst().isLocalFile())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.constFirst().toLocalFile());
}
