#pragma once

#include "engine/file_steps.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

#include <deque>
#include <exception>
#include <functional>

// Keeps a few batches of one run queued on the disk worker, so that the
// worker goes from one batch straight to the next instead of waiting for the
// UI thread to ask for it. The worker still runs them one at a time, in the
// order queued; each takes up where the one before it stopped (see
// BatchCursor), and those queued after a stop or an error do nothing.
template <typename Batch>
class BatchQueue
{
public:
    // Batches queued on the worker at most: enough to ride out the moments
    // the UI thread is busy drawing or waiting for a processor.
    static constexpr std::size_t batchesAhead = 3;

    explicit BatchQueue(std::function<QFuture<Batch>()> startBatch)
        : m_startBatch(std::move(startBatch))
    {
    }

    // Queues batches until `batchesAhead` are waiting, unless closed.
    void topUp()
    {
        while (!m_closed && m_pending.size() < batchesAhead)
            m_pending.push_back(m_startBatch());
    }
    // No more batches are queued: the work is all asked for, or the run ends.
    void close() { m_closed = true; }
    bool isEmpty() const { return m_pending.empty(); }

    // The oldest queued batch's result.
    QCoro::Task<Batch> next()
    {
        QFuture<Batch> future = m_pending.front();
        m_pending.pop_front();
        co_return co_await future;
    }

    // Waits for every queued batch, so that nothing is left reading data the
    // run is about to drop.
    QCoro::Task<> drain()
    {
        close();
        while (!m_pending.empty()) {
            QFuture<Batch> future = m_pending.front();
            m_pending.pop_front();
            try {
                co_await future;
            } catch (...) {
                // The run has ended already; only the wait mattered.
            }
        }
    }

private:
    std::function<QFuture<Batch>()> m_startBatch;
    std::deque<QFuture<Batch>> m_pending;
    bool m_closed = false;
};

// Carries out one run over `total` files in batches on the disk worker and
// hands each batch's results, in order, to `apply` here. While one batch is
// applied the next ones are already at work. Ends when every file is done,
// when `token` says stop, or after applying a batch that reports an error,
// which is then thrown again as it was thrown on the worker. Returns only once no queued
// batch is left, since the batches read the run's own list.
template <typename Batch>
QCoro::Task<> runInBatches(qsizetype total, const RunToken &token, std::function<QFuture<Batch>()> startBatch,
                           std::function<void(const Batch &)> apply)
{
    BatchQueue<Batch> batches(std::move(startBatch));
    std::exception_ptr failure;
    try {
        if (total > 0)
            batches.topUp();
        for (qsizetype done = 0; done < total;) {
            const Batch batch = co_await batches.next();
            if (token.stopped)
                break;
            Q_ASSERT(batch.from == done);
            done += filesIn(batch);
            if (batch.error || done >= total)
                batches.close();
            else
                batches.topUp();
            apply(batch);
            if (token.stopped)
                break;
            if (batch.error)
                std::rethrow_exception(batch.error);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await batches.drain();
    if (failure)
        std::rethrow_exception(failure);
}
