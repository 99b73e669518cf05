#include "platform/off_thread.h"

#include <QCoreApplication>
#include <QList>

#include <mutex>

namespace {

// How long the end of the program waits for a worker to finish. Far more
// than any one file step takes; a disk that does not answer at all is left
// behind rather than holding the program open forever.
constexpr int finishLimitMs = 30000;

std::mutex poolsToFinishMutex;
QList<QThreadPool *> poolsToFinish;

void finishPools()
{
    const std::lock_guard lock(poolsToFinishMutex);
    for (QThreadPool *pool : std::as_const(poolsToFinish))
        pool->waitForDone(finishLimitMs);
}

} // namespace

QThreadPool *newOneThreadPool()
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    const std::lock_guard lock(poolsToFinishMutex);
    if (poolsToFinish.isEmpty())
        qAddPostRoutine(finishPools);
    poolsToFinish.append(pool);
    return pool;
}

QThreadPool &fileWorkPool()
{
    static QThreadPool *pool = [] {
        QThreadPool *p = newOneThreadPool();
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}
