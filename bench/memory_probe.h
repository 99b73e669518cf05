#pragma once

#include <QtGlobal>

// Peak resident memory of this process, from the kernel's own accounting.
namespace memory_probe {

// Gives freed heap back to the system: whatever is allocated next starts on
// fresh pages, which the system must first hand out.
void giveBackFreedHeap();
// Gives freed heap back to the system and restarts the peak at the current
// resident size. False where the system cannot do this.
bool restartPeak();
// Current and peak resident size in bytes, -1 where unknown.
qint64 residentBytes();
qint64 peakResidentBytes();

} // namespace memory_probe
