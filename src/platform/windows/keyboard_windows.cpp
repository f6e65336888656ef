// The console's keys and control events on Windows, seen as one-byte flags.
//
// CTRL+C is the interrupt key and CTRL+Break the STOP key: both reach the
// control handler, as do the close of the console window and the system's
// shutdown, which are stop requests from outside: nobody waits at the
// keyboard then. CTRL+S on a console is the pause key: a thread reads the
// console's key events while the conversion runs. Handler and thread only
// set flags, and an event that wakes whoever waits for them.
#include "platform/keyboard.h"

#include "platform/console_charset.h"
#include "platform/windows/console_input.h"

namespace platform {

KeyboardFlags keyboard_flags{};

namespace {

constexpr wchar_t pause_key = 0x13; // CTRL+S

bool stdin_console = false;
bool stdout_console = false;
bool taken_over = false;

HANDLE input = INVALID_HANDLE_VALUE;
DWORD saved_input_mode = 0;

HANDLE requested = nullptr; // auto-reset: a flag was set
HANDLE run_ended = nullptr; // manual-reset: the run has handed back the console

// The watcher reads the console only while watching is set, and only
// holding the lock: pause_watching returns when it has stopped reading.
CRITICAL_SECTION watch_lock;
bool watching = false;
bool watch_wanted = false;
HANDLE watch_resumed = nullptr; // manual-reset, set while watching
HANDLE watch_changed = nullptr; // auto-reset, wakes the watcher

volatile std::sig_atomic_t asked_from_outside = 0;

void raise_request()
{
    keyboard_flags.any = 1;
    SetEvent(requested);
}

BOOL WINAPI on_console_event(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
        keyboard_flags.interrupt = 1;
        raise_request();
        return TRUE;
    case CTRL_BREAK_EVENT:
        keyboard_flags.stop = 1;
        raise_request();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when the handler returns: it waits until the run
        // has ended between two steps, its files closed (Windows allows a
        // few seconds for that). A follow-up command on the same console
        // gets the event from Windows itself.
        asked_from_outside = 1;
        keyboard_flags.stop = 1;
        raise_request();
        WaitForSingleObject(run_ended, INFINITE);
        return TRUE;
    case CTRL_LOGOFF_EVENT:
        // Only a program that outlives the session that ends gets it (one
        // that a service started): the session is not the run's own.
        return TRUE;
    default:
        return FALSE;
    }
}

bool is_modifier(WORD key)
{
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL ||
           key == VK_NUMLOCK || key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

void take_keys(const INPUT_RECORD* records, DWORD count)
{
    bool any = false;
    for (DWORD i = 0; i < count; ++i) {
        if (records[i].EventType != KEY_EVENT)
            continue;
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (!key.bKeyDown || is_modifier(key.wVirtualKeyCode))
            continue;
        if (key.uChar.UnicodeChar == pause_key)
            keyboard_flags.pause = 1;
        else
            keyboard_flags.key = 1;
        any = true;
    }
    if (any)
        raise_request();
}

DWORD WINAPI watch_console(void*)
{
    for (;;) {
        WaitForSingleObject(watch_resumed, INFINITE);
        HANDLE waits[] = {input, watch_changed};
        DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        EnterCriticalSection(&watch_lock);
        DWORD pending = 0;
        if (watching && woken == WAIT_OBJECT_0 && GetNumberOfConsoleInputEvents(input, &pending) &&
            pending > 0) {
            INPUT_RECORD records[64];
            DWORD got = 0;
            if (ReadConsoleInputW(input, records, pending < 64 ? pending : 64, &got))
                take_keys(records, got);
        }
        LeaveCriticalSection(&watch_lock);
    }
}

void start_watcher()
{
    InitializeCriticalSection(&watch_lock);
    watch_resumed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    watch_changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!watch_resumed || !watch_changed)
        return;
    HANDLE thread = CreateThread(nullptr, 64 * 1024, watch_console, nullptr,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread)
        CloseHandle(thread);
}

void set_watching(bool on)
{
    if (!watch_resumed)
        return;
    EnterCriticalSection(&watch_lock);
    watching = on;
    if (on)
        SetEvent(watch_resumed);
    else
        ResetEvent(watch_resumed);
    SetEvent(watch_changed);
    LeaveCriticalSection(&watch_lock);
}

} // namespace

namespace windows {

HANDLE console_input()
{
    return input;
}

HANDLE request_event()
{
    return requested;
}

void set_run_input_mode(bool processed)
{
    if (!stdin_console)
        return;
    DWORD mode = ENABLE_EXTENDED_FLAGS |
                 (saved_input_mode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE));
    if (processed)
        mode |= ENABLE_PROCESSED_INPUT;
    SetConsoleMode(input, mode);
}

void pause_watching()
{
    set_watching(false);
}

void resume_watching()
{
    set_watching(watch_wanted);
}

} // namespace windows

void take_over_console()
{
    if (taken_over)
        return;
    taken_over = true;
    input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD output_mode;
    stdin_console = input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &saved_input_mode);
    stdout_console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &output_mode) != 0;
    init_console_charset(stdout_console);
    requested = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    run_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    if (stdin_console) {
        windows::set_run_input_mode();
        start_watcher();
    }
}

void hand_back_console()
{
    if (!taken_over)
        return;
    taken_over = false;
    // The handler stays: a request that comes now finds nothing left to
    // interrupt and only sets a flag, and the process ends right behind.
    set_watching(false);
    if (stdin_console)
        SetConsoleMode(input, saved_input_mode);
    if (run_ended)
        SetEvent(run_ended);
}

void lend_console()
{
    set_watching(false);
    if (stdin_console)
        SetConsoleMode(input, saved_input_mode);
}

void take_back_console()
{
    windows::set_run_input_mode();
    clear_keyboard_flags();
    set_watching(watch_wanted);
}

void watch_keyboard()
{
    watch_wanted = true;
    set_watching(true);
}

bool ignored_at_start(int)
{
    // A program started with CTRL+C switched off (CREATE_NEW_PROCESS_GROUP)
    // is not told so: the handler just never sees the key.
    return false;
}

bool asked_to_end_from_outside()
{
    return asked_from_outside != 0;
}

int take_signal_to_pass_on()
{
    // The console's events reach every process attached to it, the
    // follow-up command's too: nothing is left to pass on.
    return 0;
}

bool stdin_is_console()
{
    return stdin_console;
}

bool stdout_is_console()
{
    return stdout_console;
}

void wait_for_keyboard_request()
{
    while (!keyboard_flags.any)
        WaitForSingleObject(requested, INFINITE);
}

void clear_keyboard_flags()
{
    keyboard_flags.any = 0;
    keyboard_flags.interrupt = 0;
    keyboard_flags.stop = 0;
    keyboard_flags.pause = 0;
    keyboard_flags.key = 0;
}

void discard_typed_ahead()
{
    if (stdin_console)
        FlushConsoleInputBuffer(input);
}

void wait_for_one_key()
{
    set_watching(false);
    Sleep(100);
    discard_typed_ahead();
    // CTRL+C is a key here; CTRL+Break and the close of the window end the
    // wait without one.
    windows::set_run_input_mode(false);
    keyboard_flags.interrupt = 0;
    keyboard_flags.stop = 0;
    for (bool done = false; !done;) {
        HANDLE waits[] = {input, requested};
        DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woken != WAIT_OBJECT_0) {
            if (woken == WAIT_OBJECT_0 + 1 && !keyboard_flags.interrupt && !keyboard_flags.stop)
                continue;
            break;
        }
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got))
            break;
        done = got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
               !is_modifier(record.Event.KeyEvent.wVirtualKeyCode);
    }
    windows::set_run_input_mode();
}

} // namespace platform
