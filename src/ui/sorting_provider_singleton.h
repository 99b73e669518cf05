#pragma once

#include "providers/sorting_provider.h"

#include <QtQml/qqml.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// Makes the one SortingProvider of a QML engine available to the screen as
// the singleton SortingProvider. The engine creates it the first time a
// section reads it and deletes it with itself; deletion disposes it.
struct SortingProviderSingleton {
    Q_GADGET
    QML_FOREIGN(SortingProvider)
    QML_SINGLETON
    QML_NAMED_ELEMENT(SortingProvider)

public:
    static SortingProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Where the holders made from now on get their disk; the real one unless
    // set. The window's tests give theirs.
    static void setFileSystemFactory(std::function<FileSystemPtr()> factory);
};
