#include "sorting_provider_singleton.h"

namespace {
std::function<FileSystemPtr()> &fileSystemFactory()
{
    static std::function<FileSystemPtr()> factory;
    return factory;
}
} // namespace

SortingProvider *SortingProviderSingleton::create(QQmlEngine *, QJSEngine *)
{
    // No parent: the engine owns the holder and deletes it when it goes.
    return new SortingProvider(fileSystemFactory() ? fileSystemFactory()() : nullptr);
}

void SortingProviderSingleton::setFileSystemFactory(std::function<FileSystemPtr()> factory)
{
    fileSystemFactory() = std::move(factory);
}
