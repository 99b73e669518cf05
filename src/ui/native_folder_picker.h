#pragma once

#include "folder_picker.h"

// The platform's own folder dialog: file-system folders only, no title, no
// starting folder, no owner window.
class NativeFolderPicker final : public FolderPicker
{
    Q_OBJECT

public:
    explicit NativeFolderPicker(QObject *parent = nullptr)
        : FolderPicker(parent)
    {
    }

    std::optional<QString> getFolderPath() override;
};
