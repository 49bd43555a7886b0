#!/usr/bin/python3
"""End to end in a Wayland session, where nothing grabs the keyboard: a headless sway binds the
shortcut to a command that asks the real quillet-app to run its "expand" action, and the line
before the caret of a native Wayland editor, or of an X11 one under sway's Xwayland, expands; keys
typed right after the command end at the expansion's caret or in a line left as typed. The
editor's text and caret are read back over AT-SPI by atspi_text (libatspi only).

    dbus-run-session -- wayland_cases.py PREFIX FIXTURE WORK [EDITOR…]
    dbus-run-session -- wayland_cases.py PREFIX FIXTURE WORK --measure REPETITIONS

PREFIX holds the installed quillet and quillet-app, FIXTURE is the Qt fixture editor, WORK a
folder of the session's own. Run by run-wayland.sh as an unprivileged user (sway refuses root).
Every wait has a deadline; a failure prints what was read and the ends of the logs.
"""

import json
import os
import select
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import atspi_text  # noqa: E402

ABBREVIATION = "for item in items"
# The desktop's shortcuts: one runs the desktop's own action command, the other Quillet's.
GAPPLICATION = "gapplication action com.orvanta.Quillet expand"
QUILLET = "{prefix}/bin/quillet action expand"
KEYS = {GAPPLICATION: "e", QUILLET: "r"}
GTK = {"GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "0"}
QT = {"QT_QPA_PLATFORM": "wayland", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
# A KDE editor as an X11 program under Xwayland: its text refuses other programs' edits, so the
# expansion is pasted through the X11 server.
QT_X11 = {"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "DISPLAY": None}
# Typed once the command the shortcut ran has asked for the action, which nothing holds here:
# they reach the editor at once, before the press reads the line, while it writes or after. A
# line whose expansion ends at its caret: keys typed in the very instant the expansion is written
# land at its end (docs/mechanics.md), and keys taken into the line would show inside it
# ("Mariezz!").
TYPED_AFTER = "zz"
GREETING = "let x = ex greet fr marie"
FIXTURE = ["{fixture}", "main.swift - Fixture", "{file}"]
# What a KDE editor that runs as a Wayland program is told: its text refuses other programs'
# edits, and nothing types into its window.
NO_KEYBOARD = ("This text cannot be changed", "on a Wayland desktop it types only into the windows of X11 programs")
# (name, command, environment, trigger, presses with keys typed right after the command, the
# notice of a press that fails). The first row starts quillet-app through its command.
EDITORS = [
    ("qt6-fixture", FIXTURE, QT, QUILLET, 0, None),
    ("mousepad", ["mousepad", "--disable-server", "{file}"], GTK, GAPPLICATION, 0, None),
    ("gnome-text-editor", ["gnome-text-editor", "--standalone", "{file}"], GTK, QUILLET, 0, None),
    ("kwrite-xwayland", ["kwrite", "{file}"], QT_X11, QUILLET, 0, None),
    ("kwrite-wayland", ["kwrite", "{file}"], QT, QUILLET, 0, NO_KEYBOARD),
    ("qt6-fixture-typed-after", FIXTURE, QT, QUILLET, 8, None),
    ("mousepad-typed-after", ["mousepad", "--disable-server", "{file}"], GTK, QUILLET, 8, None),
]
TOO_LATE = "The expansion came too late"


class Failure(Exception):
    pass


class Session:
    def __init__(self, prefix, fixture, work):
        self.prefix, self.fixture, self.work = prefix, fixture, work
        self.processes = []
        self.env = self.home(os.path.join(work, "home"))
        self.env.update({"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"})
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def home(self, home):
        env = dict(os.environ)
        env.update({"HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_DATA_HOME": home + "/.local/share",
                    "XDG_CACHE_HOME": home + "/.cache", "XDG_RUNTIME_DIR": self.work + "/runtime"})
        for directory in (home, env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"],
                          env["XDG_RUNTIME_DIR"]):
            os.makedirs(directory, exist_ok=True)
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        return env

    def start(self, command, log, env=None, stdout=None):
        output = open(os.path.join(self.work, log), "a")
        process = subprocess.Popen(command, stdout=stdout or output, stderr=output, env=env or self.env, text=True)
        self.processes.append(process)
        return process

    def log(self, name, lines=25):
        try:
            with open(os.path.join(self.work, name), errors="replace") as file:
                return "".join(file.readlines()[-lines:])
        except OSError:
            return ""

    @staticmethod
    def wait(what, condition, seconds=20.0):
        """Polls CONDITION, which returns (held, what it saw), until it holds; raises with what
        it saw last."""
        deadline = time.monotonic() + seconds
        while True:
            held, last = condition()
            if held:
                return last
            if time.monotonic() > deadline:
                raise Failure("waiting for %s; read %s" % (what, json.dumps(last, ensure_ascii=False)))
            time.sleep(0.03)

    def reading(self, what, predicate, seconds=20.0):
        """Waits until the focused text's reading satisfies PREDICATE; the reading."""
        return self.wait(what, lambda: (lambda read: (predicate(read), read))(atspi_text.read()), seconds)

    def run(self, command, env=None, **options):
        return subprocess.run(command, env=env or self.env, capture_output=True, text=True, timeout=30, **options)

    def set_up(self):
        # What sway starts (the shortcuts' commands, and the application the first one starts)
        # has sway's environment.
        self.env["QT_LOGGING_RULES"] = "quillet.expansion.debug=true;quillet.shortcuts.debug=true"
        os.makedirs(self.env["XDG_CONFIG_HOME"] + "/orvanta", exist_ok=True)
        with open(self.env["XDG_CONFIG_HOME"] + "/orvanta/Quillet.ini", "w") as settings:
            settings.write("[General]\nDidOpenIntro=true\n")
        config = os.path.join(self.work, "sway.config")
        with open(config, "w") as file:
            file.write("xwayland enable\noutput HEADLESS-1 resolution 1280x800\n")
        self.start(["sway", "--config", config], "sway.log")
        runtime = self.env["XDG_RUNTIME_DIR"]

        def sockets():
            names = sorted(name for name in os.listdir(runtime) if not name.endswith(".lock"))
            found = ([name for name in names if name.startswith("sway-ipc.")][:1]
                     + [name for name in names if name.startswith("wayland-")][:1])
            return len(found) == 2, found if len(found) == 2 else {"runtime": names, "sway": self.log("sway.log", 5)}
        ipc, self.env["WAYLAND_DISPLAY"] = self.wait("sway", sockets)
        self.env["SWAYSOCK"] = os.path.join(runtime, ipc)
        # A keyboard that stays on the seat: without one no window is active, no text focused.
        self.start(["wtype", "-s", "3600000"], "wtype.log")
        for command, key in KEYS.items():
            bound = self.run(["swaymsg", "bindsym", "ctrl+alt+" + key, "exec",
                              command.format(prefix=self.prefix) + " >>" + self.work + "/actions.log 2>&1"])
            if bound.returncode != 0:
                raise Failure("swaymsg bindsym: " + bound.stdout + bound.stderr)
        # The X11 server of the session (started by sway when an X11 program first connects), as
        # what sway starts sees it.
        shown = os.path.join(self.work, "display")
        self.run(["swaymsg", "exec", "echo \"$DISPLAY\" >" + shown + ".part && mv " + shown + ".part " + shown],
                 check=True)
        self.wait("sway's X11 display", lambda: (os.path.exists(shown), None))
        with open(shown) as file:
            self.display = file.read().strip()
        # The session's services know it, as a desktop session tells them: the accessibility
        # bus's launcher, started next, shows the bus on the X11 server, where Qt 5's X11
        # programs look for it.
        self.run(["dbus-update-activation-environment", "DISPLAY=" + self.display], check=True)
        self.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                  "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>"],
                 check=True)
        # Every ActivateAction, as it passes the bus: a row that types right after the command
        # types once the command has asked.
        self.calls = self.start(["dbus-monitor", "--session", "--profile",
                                 "type='method_call',interface='org.freedesktop.Application',member='ActivateAction'"],
                                "monitor.log", stdout=subprocess.PIPE)
        self.calls_read, self.calls_line = 0, b""
        # Notifications land in the test's own server, never in a daemon installed here.
        notifications = os.path.join(self.work, "notifications.log")
        self.start([sys.executable, os.path.join(HERE, "editor_cases.py"), "--notification-server", notifications],
                   "notification-server.log")
        self.wait("the test's notification server", lambda: (os.path.exists(notifications), None))

    def expected(self, line=ABBREVIATION):
        result = self.run([self.prefix + "/bin/quillet", "expand", "--extension", "swift", line], check=True)
        return json.loads(result.stdout)

    def presses(self):
        """The outcome of each press so far, as quillet-app logs it: expanded, nothing, failed."""
        with open(os.path.join(self.work, "actions.log"), errors="replace") as log:
            return [line.split("expand shortcut: ")[1].split()[0] for line in log
                    if line.startswith("quillet.expansion: expand shortcut: ")]

    def notices(self, bodies=False):
        with open(os.path.join(self.work, "notifications.log")) as log:
            told = [json.loads(line) for line in log if line.strip()]
        return [(notice.get("title"), notice.get("body")) if bodies else notice.get("title") for notice in told]

    def calls_seen(self, seconds=0.0):
        """How many ActivateAction calls have passed the bus so far, waiting up to SECONDS for
        one more."""
        while select.select([self.calls.stdout], [], [], seconds)[0]:
            read = os.read(self.calls.stdout.fileno(), 65536)
            if not read:
                break
            lines = (self.calls_line + read).split(b"\n")
            self.calls_line = lines.pop()
            self.calls_read += sum(b"ActivateAction" in line for line in lines)
            seconds = 0.0
        return self.calls_read

    def case(self, name, command, env, trigger, typed_presses, fails):
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        path = os.path.join(folder, "main.swift")
        open(path, "w").close()
        editor_env = self.home(os.path.join(folder, "home"))
        for key in ("WAYLAND_DISPLAY", "SWAYSOCK"):
            editor_env[key] = self.env[key]
        editor_env.update({key: value if value is not None else self.display for key, value in env.items()})
        words = [word.format(fixture=self.fixture, file=path) for word in command]
        editor = self.start(words, name + ".log", editor_env)
        chord = ["wtype", "-M", "ctrl", "-M", "alt", KEYS[trigger], "-m", "alt", "-m", "ctrl"]
        line = GREETING if typed_presses else ABBREVIATION
        expected = self.expected(line)
        caret = expected["cursorPosition"]
        try:
            self.reading(name + "'s text focused", lambda read: "main.swift" in read.get("title", ""), 60)
            if "DISPLAY" in env:
                # Each virtual keyboard brings a keyboard map of the keys it types alone, which the
                # X11 server takes from the desktop: the X11 program is typed into through the
                # server, with a whole layout as a real keyboard has, and the shortcut's command
                # is run as the desktop runs it, with no other keyboard coming in between.
                x11 = dict(self.env, DISPLAY=self.display)
                self.run(["setxkbmap", "us"], env=x11, check=True)
                self.run(["xdotool", "type", line], env=x11, check=True)
                self.reading("the typed line", lambda read: read.get("text") == line)
                chord = ["swaymsg", "exec",
                         trigger.format(prefix=self.prefix) + " >>" + self.work + "/actions.log 2>&1"]
            else:
                self.run(["wtype", line], check=True)
                self.reading("the typed line", lambda read: read.get("text") == line)
            if fails:
                pressed, noticed = len(self.presses()), len(self.notices(bodies=True))
                self.run(chord, check=True)
                self.wait("the press's end", lambda: (len(self.presses()) > pressed, self.presses()[pressed:]))
                # The notice reaches the notification server as the press ends.
                told = self.wait("the notice", lambda: (lambda told: (bool(told), told))(
                    self.notices(bodies=True)[noticed:]))
                if len(told) != 1 or told[0][0] != fails[0] or fails[1] not in (told[0][1] or ""):
                    raise Failure("told %s, not %s" % (json.dumps(told), json.dumps(fails)))
                reading = self.reading("the line as typed", lambda read: (read.get("text"), read.get("caret"))
                                       == (line, len(line)))
                print("%s, through %s: %s, told %s" % (name, trigger.split()[0].split("/")[-1],
                                                      json.dumps(reading["text"]), fails[0]))
                return
            if not typed_presses:
                self.run(chord, check=True)
                reading = self.reading("the expansion", lambda read: (read.get("text"), read.get("caret"))
                                       == (expected["text"], caret), 30)
                print("%s, through %s: %s, caret %d" % (name, trigger.split()[0].split("/")[-1],
                                                        json.dumps(reading["text"]), reading["caret"]))
                return
            # Keys typed as soon as the command has asked for the action reach the editor before
            # the press reads the line, while it writes, or after: the expansion with the keys
            # at its caret, or the line as typed and a press that says it came too late.
            # Nothing else: never an expansion of a line the user did not ask for.
            outcomes = {"expanded": (expected["text"][:caret] + TYPED_AFTER + expected["text"][caret:],
                                     caret + len(TYPED_AFTER)),
                        "failed": (line + TYPED_AFTER, len(line + TYPED_AFTER))}
            seen, noticed = [], len(self.notices())
            for press in range(typed_presses):
                if press:
                    self.run(["wtype", "-M", "ctrl", "a", "-m", "ctrl", line], check=True)
                    self.reading("the line typed again", lambda read: (read.get("text"), read.get("caret"))
                                 == (line, len(line)))
                pressed, asked = len(self.presses()), self.calls_seen()
                self.run(chord, check=True)
                self.wait("the command's call", lambda: (self.calls_seen(0.05) > asked, None))
                self.run(["wtype", TYPED_AFTER], check=True)
                outcome = self.wait("the press's end", lambda: (len(self.presses()) > pressed,
                                                                self.presses()[pressed:]))[0]
                if outcome not in outcomes:
                    raise Failure("press %d: %s, read %s" % (press, outcome, json.dumps(atspi_text.read())))
                wanted = outcomes[outcome]
                self.reading("press %d's outcome, %s" % (press, outcome),
                             lambda read: (read.get("text"), read.get("caret")) == wanted)
                seen.append(outcome)
                # Each failed press tells why, as it ends; no other press tells anything.
                failures = seen.count("failed")
                told = self.wait("the notices", lambda: (lambda told: (len(told) >= failures, told))(
                    self.notices()[noticed:]))
                if told != [TOO_LATE] * failures:
                    raise Failure("presses %s, and told %s" % (", ".join(seen), told))
            print("%s, through %s, %s typed right after: %s" % (name, trigger.split()[0].split("/")[-1],
                                                                TYPED_AFTER, ", ".join(seen)))
        finally:
            editor.terminate()
            try:
                editor.wait(10)
            except subprocess.TimeoutExpired:
                editor.kill()

    def measure(self, repetitions):
        """For bench/desktop-speed: milliseconds from the desktop's shortcut (the moment sway
        runs its binding) to the caret in place in Mousepad, through each of the two commands;
        the first press of each warms up (the first starts quillet-app)."""
        path = os.path.join(self.work, "main.swift")
        open(path, "w").close()
        editor_env = self.home(os.path.join(self.work, "editor"))
        editor_env.update({key: self.env[key] for key in ("WAYLAND_DISPLAY", "SWAYSOCK")})
        editor_env.update(GTK)
        self.start(["mousepad", "--disable-server", path], "mousepad.log", editor_env)
        self.reading("Mousepad's text focused", lambda read: "main.swift" in read.get("title", ""), 60)
        self.run(["wtype", ABBREVIATION], check=True)
        expected = self.expected()
        # The moment of the press is when sway runs the binding: it says so on its socket.
        watcher = subprocess.Popen(["swaymsg", "-m", "-r", "-t", "subscribe", '["binding"]'], env=self.env,
                                   stdout=subprocess.PIPE, text=True)
        self.processes.append(watcher)

        for trigger in (QUILLET, GAPPLICATION):
            def press():
                subprocess.Popen(["wtype", "-M", "ctrl", "-M", "alt", KEYS[trigger], "-m", "alt", "-m", "ctrl"],
                                 env=self.env)
                while True:
                    if not select.select([watcher.stdout], [], [], 10)[0]:
                        raise Failure("sway ran no binding for the shortcut")
                    if "exec" in watcher.stdout.readline():
                        return time.monotonic()
            times = []
            for round in range(repetitions + 1):
                self.reading("the line before the caret", lambda read: (read.get("text"), read.get("caret"))
                             == (ABBREVIATION, len(ABBREVIATION)))
                elapsed, failure = atspi_text.measure(expected, ABBREVIATION, 30.0, press)
                if elapsed is None:
                    raise Failure("the expansion did not arrive: %s" % json.dumps(failure, ensure_ascii=False))
                if round > 0:
                    times.append(elapsed)
                self.run(["wtype", "-M", "ctrl", "a", "-m", "ctrl", ABBREVIATION], check=True)
            times.sort()
            middle = len(times) // 2
            median = times[middle] if len(times) % 2 else (times[middle - 1] + times[middle]) / 2
            print("   through `%s`: median %.1f ms (min %.1f, max %.1f, n=%d)"
                  % (trigger.replace("{prefix}/bin/", ""), median, times[0], times[-1], len(times)))

    def unknown_actions(self):
        """Refused, each way a desktop can ask, and never answered as done."""
        asks = [["gapplication", "action", "com.orvanta.Quillet", "paste"],
                [self.prefix + "/bin/quillet", "action", "paste"],
                ["gdbus", "call", "--session", "--dest", "com.orvanta.Quillet", "--object-path",
                 "/com/orvanta/Quillet", "--method", "org.freedesktop.Application.ActivateAction", "paste", "[]", "{}"]]
        for ask in asks:
            answered = self.run(ask)
            if answered.returncode == 0:
                raise Failure("%s succeeded: %s" % (" ".join(ask), answered.stdout))
        said = self.run(asks[-1]).stderr
        if "InvalidArgs" not in said:
            raise Failure("ActivateAction paste answered " + said)

    def no_bind_notice(self):
        """Quillet was started by the desktop's shortcut (the first case's command), which evidently
        runs it: the notice asking for the shortcuts to be bound in the desktop never came."""
        titles = self.notices()
        if "Bind Quillet's shortcuts in your desktop" in titles:
            raise Failure("started by the desktop's shortcut, Quillet still asked for it to be bound: %s" % titles)

    def end(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


def main(argv):
    prefix, fixture, work = argv[1:4]
    session = Session(prefix, fixture, work)
    if argv[4:5] == ["--measure"]:
        try:
            session.set_up()
            session.measure(int(argv[5]))
            return 0
        except (Failure, subprocess.SubprocessError) as failure:
            print("FAIL: %s\n--- actions.log:\n%s" % (failure, session.log("actions.log")))
            return 1
        finally:
            session.end()
    chosen = argv[4:] or [row[0] for row in EDITORS]
    failures = []
    try:
        session.set_up()
        for row in EDITORS:
            if row[0] not in chosen:
                continue
            try:
                session.case(*row)
            except (Failure, subprocess.SubprocessError) as failure:
                failures.append("%s: %s" % (row[0], failure))
        try:
            session.unknown_actions()
        except (Failure, subprocess.SubprocessError) as failure:
            failures.append("unknown action: %s" % failure)
        try:
            session.no_bind_notice()
        except (Failure, OSError, ValueError) as failure:
            failures.append("started by the action: %s" % failure)
    except (Failure, subprocess.SubprocessError) as failure:
        failures.append("session: %s" % failure)
    finally:
        session.end()
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        for log in ("actions.log", "sway.log", "notifications.log"):
            print("--- %s:\n%s" % (log, session.log(log)))
    else:
        print("wayland: every editor expanded through the desktop's shortcut, or said truly why not; an unknown "
              "action is refused")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
