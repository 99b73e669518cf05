#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

// The one worker thread that does all disk work. A single thread keeps file
// operations in the order they were asked for, also across runs: a scan
// started after a sort was told to stop lists the folder only once the sort's
// last file is done.
QThreadPool &fileWorkPool();

// Runs `function(args...)` on the disk worker; co_await the returned QFuture.
// Arguments are copied into the task, so pass values or pointers to data that
// outlives the await (not lambdas capturing paths: see DESIGN.md).
template <typename Function, typename... Args>
auto offThread(Function &&function, Args &&...args)
{
    return QtConcurrent::run(&fileWorkPool(), std::forward<Function>(function), std::forward<Args>(args)...);
}
