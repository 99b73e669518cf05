#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// The one worker thread that does all disk work. A single thread keeps file
// operations in the order they were asked for, also across runs: a scan
// started after a sort was told to stop lists the folder only once the sort's
// last file is done.
QThreadPool &fileWorkPool();

// A pool of one thread, for work that must keep the order it was asked in.
// It lives as long as the program, and the end of the application (the
// application object's destruction) waits until it has finished the work it
// was given and its thread has ended. Windows ends a process by cutting off
// its other threads wherever they are, even inside the allocator or holding a
// lock the program's last clean-up needs; and a setting being written, or a
// file half copied, would be cut off with them. A run whose window is gone
// has been told to stop, so only its current file remains.
QThreadPool *newOneThreadPool();

// Runs `function(args...)` on the disk worker; co_await the returned QFuture.
// Arguments are copied into the task, so pass values or pointers to data that
// outlives the await (not lambdas capturing paths: see docs/file-layer.md).
template <typename Function, typename... Args>
auto offThread(Function &&function, Args &&...args)
{
    return QtConcurrent::run(&fileWorkPool(), std::forward<Function>(function), std::forward<Args>(args)...);
}

// Drops a large list on a background thread (not the disk worker): freeing a
// hundred thousand records takes tens of milliseconds, too long to keep the
// UI thread from drawing. `list` is left empty, as after assigning {}. The
// records' texts are shared through atomic counts, so any thread may free them.
template <typename List>
void dropOffThread(List &list, QThreadPool &pool = *QThreadPool::globalInstance())
{
    constexpr qsizetype smallList = 1024;
    if (list.size() < smallList) {
        list = List();
        return;
    }
    pool.start([doomed = std::exchange(list, List())]() mutable { doomed = List(); });
}

// The same on the disk worker, after the work queued there and before any
// queued later. For a list dropped just before a scan: the old records are
// gone before the new listing is made, and the names of the two never lie
// in memory side by side.
template <typename List>
void dropBeforeNextDiskWork(List &list)
{
    dropOffThread(list, fileWorkPool());
}
