#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqml.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

// Asks the user for one folder. The screen reaches it as the QML singleton
// FolderPicker; tests put a scripted picker in place of the real dialog.
class FolderPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Factory = std::function<FolderPicker *()>;

    // The chosen folder's full path with the platform's separators, or
    // nothing when the user cancels. Throws when the dialog cannot be shown.
    virtual std::optional<QString> getFolderPath() = 0;

    // For QML: the path, or undefined when cancelled. A failure becomes a
    // JavaScript error for the caller.
    Q_INVOKABLE QVariant pickFolder();

    // Each QML engine gets its own picker from the factory (the native
    // dialog unless replaced).
    static FolderPicker *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    static void setFactory(Factory factory);

protected:
    explicit FolderPicker(QObject *parent = nullptr);
};
