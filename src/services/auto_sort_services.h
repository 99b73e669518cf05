#pragma once

#include "platform/clock.h"
#include "platform/periodic_timer.h"
#include "platform/settings_store.h"

// What the auto-sort scheduler takes from the platform. Whatever is left
// empty is the real thing: the store registered at start-up, the system
// clock, the event loop's timers. Tests put a temporary store, a fixed clock
// or their own timers here.
struct AutoSortServices {
    SettingsStorePtr store;
    ClockPtr clock;
    PeriodicTimerFactory startTimer;
};
