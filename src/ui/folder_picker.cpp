#include "folder_picker.h"

#include "native_folder_picker.h"
#include "platform/message_error.h"

#include <QJSEngine>

#include <exception>

namespace {

FolderPicker::Factory &factory()
{
    static FolderPicker::Factory instance = [] { return new NativeFolderPicker; };
    return instance;
}

} // namespace

FolderPicker::FolderPicker(QObject *parent)
    : QObject(parent)
{
}

QVariant FolderPicker::pickFolder()
{
    try {
        const std::optional<QString> path = getFolderPath();
        return path ? QVariant(*path) : QVariant();
    } catch (const std::exception &error) {
        if (QJSEngine *engine = qjsEngine(this))
            engine->throwError(errorText(error));
        return {};
    }
}

FolderPicker *FolderPicker::create(QQmlEngine *, QJSEngine *)
{
    return factory()();
}

void FolderPicker::setFactory(Factory newFactory)
{
    factory() = std::move(newFactory);
}
