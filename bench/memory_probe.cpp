/*
 * Reads memory figures from the kernel's status file and can restart its peak mark, so that the
 * peak read later covers only what ran since.
 */
#include "memory_probe.h"

#include <QByteArray>
#include <QFile>

#ifdef Q_OS_LINUX
#include <malloc.h>
#endif

namespace {

qint64 statusField(const char *field)
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix(field);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line "VmRSS: 2048 kB" yields 2048, returned as 2097152 bytes.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;  // kB
    }
#else
    Q_UNUSED(field);
#endif
    return -1;
}

} // namespace

namespace memory_probe {

void giveBackFreedHeap()
{
#ifdef Q_OS_LINUX
    malloc_trim(0);
#endif
}

bool restartPeak()
{
#ifdef Q_OS_LINUX
    // Freed heap that is still resident would raise the level the new peak starts from.
    giveBackFreedHeap();
    // Writing 5 resets the peak resident size (VmHWM) to the current one.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
#else
    return false;
#endif
}

qint64 residentBytes()
{
    return statusField("VmRSS:");
}

qint64 peakResidentBytes()
{
    return statusField("VmHWM:");
}

} // namespace memory_probe
