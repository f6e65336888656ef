#!/usr/bin/env python3
"""striper.exe on a console under Wine, as a person at a terminal meets it.

Wine gives a program started on a pseudo-terminal a console of its own that
reads the terminal's keys and shows the console's UTF-16 text in the
terminal's character set (UTF-8 here). Each case starts the program on a
fresh pseudo-terminal in a directory of its own, waits for what the program
shows, types keys, and waits for the run to end.

    console_under_wine.py CASE DIRECTORY

From the environment: STRIPER_EXE, SOURCE_DIR, WINE. Exit status 0 when the
case passed, 1 when it failed.
"""
import os
import pty
import select
import shutil
import signal
import sys

STRIPER_EXE = os.environ["STRIPER_EXE"]
DATA = os.path.join(os.environ["SOURCE_DIR"], "tests", "data")
WINE = os.environ.get("WINE", "wine")
# Only a program that hangs ends a case this way; no case waits for it.
HANG_LIMIT = 60.0

PROMPT = "Ngraph GRA File name Key in :".encode()
BANNER = "<<<< STRIPER.EXE  Ver2.00  1995.10.19 >>>".encode()
KEY_PROMPT = "何かキーを押してください".encode()
NOT_FOUND = "ファイルが見つかりません(ERR=53)".encode()


class Console:
    def __init__(self, directory, arguments):
        self.screen = b""
        self.ended = False
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.environ["LANG"] = os.environ["LC_ALL"] = "C.UTF-8"
            os.execvp(WINE, [WINE, STRIPER_EXE] + arguments)

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the terminal's last user has gone
            data = b""
        if not data:
            self.ended = True
        self.screen += data
        return True

    def wait_for(self, text):
        """Waits until the screen shows text; False when the run ends first."""
        while text not in self.screen:
            if self.ended or not self._read(HANG_LIMIT):
                return False
        return True

    def type(self, keys):
        os.write(self.fd, keys)

    def wait_for_end(self, key_while_waiting=None):
        """Waits until the run has ended and gives its exit status. The key
        prompt throws away keys typed before it waits for one, and nothing
        on the screen shows when it has begun to wait: a key is typed again
        each time the screen has stayed as it is for a while."""
        while not self.ended:
            if not self._read(1.0 if key_while_waiting else HANG_LIMIT):
                if key_while_waiting is None:
                    break
                self.type(key_while_waiting)
        if not self.ended:
            os.kill(self.pid, signal.SIGKILL)
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)


failures = []


def check(condition, what, console=None):
    if not condition:
        failures.append(what)
        if console is not None:
            sys.stderr.write("screen: %r\n" % console.screen[-600:])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def case_prompt_editing(directory):
    # The name typed at the prompt, with a wrong key taken back by
    # Backspace; the drawing is converted.
    shutil.copy(os.path.join(DATA, "demo.gra"), os.path.join(directory, "demo.gra"))
    console = Console(directory, [])
    check(console.wait_for(PROMPT), "no name prompt", console)
    # Wine's console draws the screen its own way, so what Backspace erased
    # shows in the name that was read: with the x kept, no file is found.
    console.type(b"demx\bo\r")
    check(console.wait_for(BANNER), "no banner after the name", console)
    status = console.wait_for_end()
    check(status == 0, "exit status %d" % status, console)
    check(read(os.path.join(directory, "demo.gra")) == read(os.path.join(DATA, "demo.out.gra")),
          "the drawing typed at the prompt is not converted")
    check(sorted(os.listdir(directory)) == ["demo.gra"], "files left: %s" % os.listdir(directory))


def case_break_at_prompt(directory):
    # CTRL+C at the prompt ends the run with *Break*; the key prompt that
    # follows shows in the terminal's character set; nothing is touched.
    shutil.copy(os.path.join(DATA, "demo.gra"), os.path.join(directory, "demo.gra"))
    console = Console(directory, [])
    check(console.wait_for(PROMPT), "no name prompt", console)
    console.type(b"\x03")
    check(console.wait_for(b"*Break*"), "no *Break* after CTRL+C", console)
    check(console.wait_for(KEY_PROMPT), "no key prompt, or not in UTF-8", console)
    status = console.wait_for_end(key_while_waiting=b" ")
    check(status == 0, "exit status %d" % status, console)
    check(read(os.path.join(directory, "demo.gra")) == read(os.path.join(DATA, "demo.gra")),
          "the drawing changed")
    check(sorted(os.listdir(directory)) == ["demo.gra"], "files left: %s" % os.listdir(directory))


def case_report_on_console(directory):
    # The failure report and the key prompt, both Japanese texts, show in
    # the terminal's character set; a key ends the run.
    console = Console(directory, ["nothere"])
    check(console.wait_for(NOT_FOUND), "no report of error 53 in UTF-8", console)
    check(console.wait_for(b"module=STRIPMOD at address "), "no report location", console)
    check(console.wait_for(KEY_PROMPT), "no key prompt", console)
    status = console.wait_for_end(key_while_waiting=b"x")
    check(status == 0, "exit status %d" % status, console)
    check(os.listdir(directory) == [], "files made: %s" % os.listdir(directory))


def case_drawing_text_shown(directory):
    # A header record that would set the window's title and clear the
    # screen shows its control bytes in a visible form on the console; the
    # drawing is converted all the same.
    with open(os.path.join(DATA, "demo.gra"), "rb") as f:
        records = f.read().split(b"\r\n")
    records[1] = b"%Creator: \x1b]0;owned\x07 \x1b[2J"
    with open(os.path.join(directory, "demo.gra"), "wb") as f:
        f.write(b"\r\n".join(records))
    console = Console(directory, ["demo"])
    check(console.wait_for(b"%Creator: ^[]0;owned^G ^[[2J"), "the controls are not shown", console)
    status = console.wait_for_end()
    check(status == 0, "exit status %d" % status, console)
    check(b"\x1b]0;owned" not in console.screen, "the title sequence reached the terminal", console)
    check(sorted(os.listdir(directory)) == ["demo.gra"], "files left: %s" % os.listdir(directory))


def case_look_alike_key(directory):
    # A key whose character the ANSI code page holds only as a look-alike
    # (U+0101, which code page 1252 best-fits to "a") is refused with the
    # bell, as one that it lacks: the name typed is "b", not "ab".
    for name in ("ab.gra", "b.gra"):
        shutil.copy(os.path.join(DATA, "demo.gra"), os.path.join(directory, name))
    console = Console(directory, [])
    check(console.wait_for(PROMPT), "no name prompt", console)
    console.type("\u0101b\r".encode())
    check(console.wait_for(BANNER), "no banner after the name", console)
    status = console.wait_for_end()
    check(status == 0, "exit status %d" % status, console)
    check(read(os.path.join(directory, "b.gra")) == read(os.path.join(DATA, "demo.out.gra")),
          "b.gra is not converted")
    check(read(os.path.join(directory, "ab.gra")) == read(os.path.join(DATA, "demo.gra")),
          "ab.gra changed")


CASES = {
    "prompt_editing": case_prompt_editing,
    "break_at_prompt": case_break_at_prompt,
    "report_on_console": case_report_on_console,
    "drawing_text_shown": case_drawing_text_shown,
    "look_alike_key": case_look_alike_key,
}

if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        sys.exit(0)
    CASES[sys.argv[1]](sys.argv[2])
    for failure in failures:
        sys.stderr.write("FAILED: %s: %s\n" % (sys.argv[1], failure))
    sys.exit(1 if failures else 0)
