#!/usr/bin/python3
"""The real Windows program under Wine, started from a folder of its own with the arguments a
user types: which settings file it opens shows how it took its command line. A name outside the
ANSI code page must reach it whole, and must not be read as a look-alike by best fit.

    commandline_wine_test.py QUORVEL_EXE WINE_RUN

The files it opens are seen through Linux's inotify, as the Linux program test sees them.
"""

import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

IN_OPEN = 0x20
SETTINGS_FILES = ["defaultsup.cfg", "Журнал.cfg", "Łódź.cfg", "Lódz.cfg"]
CASES = [
    ([], "defaultsup.cfg"),
    (["Журнал.cfg"], "Журнал.cfg"),
    # On code page 1252 the best fit for Łódź.cfg is Lódz.cfg.
    (["Łódź.cfg"], "Łódź.cfg"),
    (["Журнал.cfg", "Łódź.cfg"], "defaultsup.cfg"),
    # A full path is the file itself, {folder} being the program's folder as Windows names it.
    (["{folder}\\Журнал.cfg"], "Журнал.cfg"),
]
libc = ctypes.CDLL(None, use_errno=True)


def settings_file_opened(executable, wine_run, folder, arguments):
    """Starts the program and returns the name of the first settings file it opens, or why none."""
    watch = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if watch < 0 or libc.inotify_add_watch(watch, os.fsencode(folder), IN_OPEN) < 0:
        return "no watch on the folder: " + os.strerror(ctypes.get_errno())
    # Wine takes the code page of its programs and of the names it hands on from the locale:
    # 1252, and UTF-8 file names. The program has Qt's Windows platform alone, whose window
    # goes to Wine's display driver (scripts/windows sets up Wine's null driver).
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    environment.pop("QT_QPA_PLATFORM", None)
    program = subprocess.Popen([wine_run, executable, *arguments], cwd=folder, env=environment,
                               start_new_session=True, stdout=subprocess.DEVNULL)
    opened = None
    deadline = time.monotonic() + 60
    try:
        while opened is None:
            if program.poll() is not None:
                return f"nothing opened: the program ended with exit code {program.returncode}"
            if time.monotonic() > deadline:
                return "nothing opened within the bound"
            if not select.select([watch], [], [], 0.05)[0]:
                continue
            events = os.read(watch, 4096)
            at = 0
            while at < len(events):
                _, _, _, length = struct.unpack_from("iIII", events, at)
                name = events[at + 16:at + 16 + length].rstrip(b"\0").decode()
                if name in SETTINGS_FILES and opened is None:
                    opened = name
                at += 16 + length
        return opened
    finally:
        os.close(watch)
        os.killpg(program.pid, signal.SIGKILL)
        program.wait()


def main(executable, wine_run):
    failures = 0
    for arguments, wanted in CASES:
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(executable, os.path.join(folder, "Quorvel.exe"))
            for name in SETTINGS_FILES:
                with open(os.path.join(folder, name), "wb") as settings:
                    settings.write(b"localport:5514\r\n")
            windows_folder = "Z:" + folder.replace("/", "\\")
            arguments = [a.format(folder=windows_folder) for a in arguments]
            opened = settings_file_opened(os.path.join(folder, "Quorvel.exe"), wine_run, folder,
                                          arguments)
        ok = opened == wanted
        failures += not ok
        print(f"{'ok' if ok else 'FAILED'}: Quorvel.exe {' '.join(arguments)}: {opened}"
              + ("" if ok else f", not {wanted}"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*map(os.path.abspath, sys.argv[1:])))
