#include "sorting_provider_singleton.h"

SortingProvider *SortingProviderSingleton::create(QQmlEngine *, QJSEngine *)
{
    // No parent: the engine owns the holder and deletes it when it goes.
    return new SortingProvider;
}
