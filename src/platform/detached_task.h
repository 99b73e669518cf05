#pragma once

#include <QCoroTask>

// Starts a task without waiting for it: it runs on by itself once started.
// Nobody receives what it throws, so it must catch its own errors.
inline void startDetached(QCoro::Task<> &&task)
{
    Q_UNUSED(task);
}
