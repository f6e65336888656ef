// Pause and interrupt requests, taken up between two steps.
#include "failure/interrupt.h"

#include "failure/failure.h"
#include "platform/console.h"

void take_keyboard_requests()
{
    using platform::keyboard_flags;
    // A pause lasts only inside this call: every way out of it ends the
    // pause or the run.
    bool paused = false;
    bool interrupt_pending = false;

    keyboard_flags.any = 0;
    if (keyboard_flags.pause) {
        keyboard_flags.pause = 0;
        paused = true;
    }
    if (keyboard_flags.interrupt || keyboard_flags.stop) {
        keyboard_flags.interrupt = 0;
        keyboard_flags.stop = 0;
        interrupt_pending = true;
        paused = false;
    }
    keyboard_flags.key = 0;

    // During a pause any key resumes and is discarded, CTRL+C among them;
    // CTRL+S is discarded; the STOP key resumes and interrupts, and so do
    // SIGTERM and SIGHUP, so that a killed or hung-up run does not stay
    // paused.
    if (paused)
        platform::flush_console();
    while (paused && !interrupt_pending) {
        platform::wait_for_keyboard_request();
        keyboard_flags.any = 0;
        if (keyboard_flags.stop) {
            interrupt_pending = true;
            paused = false;
        } else if (keyboard_flags.interrupt || keyboard_flags.key) {
            paused = false;
        }
        keyboard_flags.stop = 0;
        keyboard_flags.interrupt = 0;
        keyboard_flags.key = 0;
        keyboard_flags.pause = 0;
    }
    if (interrupt_pending)
        end_run_by_interrupt();
}
