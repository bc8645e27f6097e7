#!/usr/bin/python3
"""The real Windows program under Wine with Qt's Windows platform, its window dealt with by
another Windows program (windowprobe) as Explorer, the task bar and the session manager do:
where the window stands, in the system's pixels at 96 and 144 dots per inch, with one coordinate
stored or a place on no monitor; the show command of its start; closes from outside and the
session's end.

    window_wine_test.py QUORVEL_EXE WINDOWPROBE_EXE

The probe runs under wine itself: its answers pass no filter that would hold them back.

Wine's null display driver gives one monitor. Its dots per inch are set in the Wine prefix for
the programs this test starts, and set back to 96 at its end.
"""

import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

failures = 0


def check(what, seen, wanted):
    global failures
    ok = seen == wanted
    failures += not ok
    print(f"{'ok' if ok else 'FAILED'}: {what}: {seen}" + ("" if ok else f", not {wanted}"),
          flush=True)


def set_dpi(dpi):
    subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Run:
    """The program started from a folder of its own by windowprobe, with a settings file."""

    def __init__(self, executable, probe, settings, show="normal"):
        self.folder = tempfile.mkdtemp()
        shutil.copy(executable, os.path.join(self.folder, "Quorvel.exe"))
        self.port = free_udp_port()
        if settings is not None:
            self.write_settings(settings + f"localport:{self.port}\r\n")
        environment = dict(os.environ, LC_ALL="C.UTF-8")
        environment.pop("QT_QPA_PLATFORM", None)
        environment.pop("QT_SCALE_FACTOR", None)
        self.probe = subprocess.Popen(["wine", probe], env=environment, text=True,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      start_new_session=True)
        windows_folder = "Z:" + self.folder.replace("/", "\\")
        self.started = self.ask(f"start {show} {windows_folder}\\Quorvel.exe") == "window"

    def write_settings(self, text):
        with open(os.path.join(self.folder, "defaultsup.cfg"), "w", newline="") as settings:
            settings.write(text)

    def ask(self, command):
        self.probe.stdin.write(command + "\n")
        self.probe.stdin.flush()
        return self.probe.stdout.readline().strip()

    def state(self):
        """The outer corner, the state and whether it is the foreground window."""
        words = self.ask("state").split()
        if len(words) != 7:
            return None
        return (int(words[1]), int(words[2])), words[5], words[6]

    def stored(self):
        """The position the settings file holds, or None without a file."""
        path = os.path.join(self.folder, "defaultsup.cfg")
        if not os.path.exists(path):
            return None
        with open(path, newline="") as settings:
            lines = settings.read().split("\r\n")
        return int(lines[1].split(":")[1]), int(lines[0].split(":")[1])

    def listening(self):
        """Whether a datagram reaches the log file within a bound. It is sent again now and then:
        the program may take the click on Start after the probe's answer, and a datagram that
        comes before it listens is lost."""
        text = f"probe {time.monotonic()}"
        deadline = time.monotonic() + 5
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
            while time.monotonic() < deadline:
                sender.sendto(f"<13>{text}\n".encode(), ("127.0.0.1", self.port))
                for _ in range(10):
                    for log in glob.glob(os.path.join(self.folder, "quorvellog_*.txt")):
                        with open(log, "rb") as contents:
                            if text.encode() in contents.read():
                                return True
                    time.sleep(0.05)
        return False

    def port_taken(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as other:
            try:
                other.bind(("0.0.0.0", self.port))
                return False
            except OSError:
                return True

    def start_listening(self):
        """Clicks Start until the program listens: a click that comes while the window is still
        being laid out may miss the button."""
        deadline = time.monotonic() + 5
        while not self.port_taken() and time.monotonic() < deadline:
            # The middle of the Start button, in the client area at 96 dots per inch.
            self.ask("click 68 454")
            time.sleep(0.2)

    def end(self):
        """Waits for the program to end; returns the position it wrote."""
        self.ask("wait")
        self.probe.stdin.close()
        self.probe.wait(30)
        stored = self.stored()
        shutil.rmtree(self.folder, ignore_errors=True)
        return stored


def main(executable, probe):
    def run(settings, show="normal"):
        return Run(executable, probe, settings, show)

    set_dpi(96)
    try:
        # Where a new window goes; closing writes where it stands.
        r = run(None)
        default, _, _ = r.state()
        r.ask("close")
        check("96 dpi, no file: closing writes where it stands", r.end(), default)

        # The session's end: a log-off writes nothing; one called off leaves it listening, and
        # a later close writes the settings. The window stands whole on the monitor, where the
        # system delivers the probe's clicks.
        stored = "toppos:10\r\nleftpos:0\r\n"
        r = run(stored)
        r.start_listening()
        check("listening", r.listening(), True)
        os.remove(os.path.join(r.folder, "defaultsup.cfg"))
        check("log-off: may the session end", r.ask("query"), "answer 1")
        r.ask("end 1")
        check("log-off: the program ends", r.ask("wait"), "exited 0")
        check("log-off: nothing written", r.end(), None)

        r = run(stored)
        r.start_listening()
        check("log-off called off: may the session end", r.ask("query"), "answer 1")
        r.ask("end 0")
        check("log-off called off: still listening", r.listening(), True)
        r.ask("close")
        check("log-off called off: a later close ends the program", r.ask("wait"), "exited 0")
        check("log-off called off: a later close writes", r.end(), (0, 10))

        cases = [
            ("96 dpi, both coordinates", "toppos:300\r\nleftpos:160\r\n", (160, 300), (160, 300)),
            ("96 dpi, toppos alone", "toppos:300\r\n", (default[0], 300), (default[0], 300)),
            ("96 dpi, leftpos alone", "leftpos:160\r\n", (160, default[1]), (160, default[1])),
            ("96 dpi, on no monitor", "toppos:-30000\r\nleftpos:40000\r\n", default, default),
            ("96 dpi, left near the largest int", "toppos:100\r\nleftpos:2147483600\r\n",
             default, default),
            ("96 dpi, left the smallest int, top the largest",
             "toppos:2147483647\r\nleftpos:-2147483648\r\n", default, default),
            ("96 dpi, top the smallest int", "toppos:-2147483648\r\nleftpos:100\r\n", default,
             default),
            ("96 dpi, partly off the monitor", "toppos:100\r\nleftpos:-300\r\n", (-300, 100),
             (-300, 100)),
        ]
        for what, settings, shown, written in cases:
            r = run(settings)
            check(f"{what}: stands at", r.state()[0] if r.started else "no window", shown)
            r.ask("close")
            check(f"{what}: closing writes", r.end(), written)

        set_dpi(144)
        stored = "toppos:300\r\nleftpos:450\r\n"
        for show, state, foreground in [("normal", "normal", "yes"),
                                        ("maximized", "maximized", "yes"),
                                        ("minnoactive", "minimized", "no")]:
            r = run(stored, show)
            seen = r.state() if r.started else None
            check(f"144 dpi, started {show}: state and focus",
                  seen and (seen[1], seen[2]), (state, foreground))
            if show == "normal":
                check("144 dpi: stands at", seen and seen[0], (450, 300))
            r.ask("close")
            check(f"144 dpi, closed {state}: closing writes the normal place", r.end(),
                  (450, 300))

    finally:
        set_dpi(96)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*map(os.path.abspath, sys.argv[1:])))
