/*
 * Hands out one process-wide steady clock, started on first use.
 */
#include "platform/clock.h"

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}
