// The check between two steps: keyboard and signal requests taken up.
#pragma once

#include "platform/keyboard.h"

// Acts on keyboard and signal requests that arrived since the last check:
// waits out a pause, ends the run on an interrupt.
void take_keyboard_requests();

// Runs before every step. Costs one flag read and no system call when
// nothing is pending.
inline void check_interrupt()
{
    if (platform::keyboard_request_pending())
        take_keyboard_requests();
}
