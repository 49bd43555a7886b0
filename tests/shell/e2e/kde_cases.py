#!/usr/bin/python3
"""End to end in a headless KDE Plasma session: KWin on its virtual output, the desktop portal
with KDE's backend, and KDE's global shortcuts service inside KWin. The real quillet-app binds
its three shortcuts through the portal, and keys pressed on KWin's own keyboard (its fake input,
kwin_keyboard) run them: the expansion in a native Wayland Qt editor, the editor window, the
expander browser. The preferences show the keys KDE gave, also those given later in KDE's
settings; a recorder that records hears KDE's chord and nothing expands; a recorded shortcut
binds again into the same one entry of KDE's settings, and KDE's shortcut settings never open in
front of the user. The editor's text and
Quillet's windows are read back over AT-SPI with libatspi alone.

    dbus-run-session -- kde_cases.py PREFIX FIXTURE KWIN WORK

PREFIX holds the installed quillet and quillet-app, FIXTURE is the Qt fixture editor, KWIN a
copy of kwin_wayland without its file capability (which a container does not let it take),
WORK a folder of the session's own. Run by run-kde.sh as an unprivileged user. Every wait has a
deadline; a failure prints what was read and the ends of the logs.
"""

import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import atspi_text  # noqa: E402
import kwin_keyboard  # noqa: E402

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

ABBREVIATION = "for item in items"
# Quillet's shortcuts, by their id for the desktop: the recorder's title in the preferences,
# and the keys KDE gives a fresh user (the stored defaults, preferred).
SHORTCUTS = {"expand": ("Expand text:", "Ctrl+Alt+E"), "show-editor": ("Show expanders:", "Meta+Ctrl+Alt+E"),
             "toggle-browser": ("Show or hide the expander browser:", "Ctrl+Shift+Space")}
# Keys that nothing in the session holds: recorded as the new expand shortcut.
NEW_KEYS = "Ctrl+Alt+R"
# Keys the user gives the expand shortcut in KDE's settings, and their Qt key code.
KDE_KEYS = ("Ctrl+Alt+K", 0x04000000 | 0x08000000 | ord("K"))
# Qt's key modifiers and keys, as KDE's shortcuts service gives a shortcut's keys.
QT_MODIFIERS = ((0x10000000, "Meta"), (0x04000000, "Ctrl"), (0x08000000, "Alt"), (0x02000000, "Shift"))
QT_KEYS = {0x20: "Space"}
# The programs a desktop service opens a page with: here they write down what they were asked.
OPENERS = ("xdg-open", "kde-open5", "kde-open")


class Failure(Exception):
    pass


def keys_text(keys):
    """A shortcut's first keys as KDE's shortcuts service lists them (Qt's key codes), written
    as KDE's portal describes them ("Ctrl+Alt+E"); "" for none."""
    if not keys or not keys[0]:
        return ""
    names = [name for mask, name in QT_MODIFIERS if keys[0] & mask]
    code = keys[0] & 0x01ffffff
    names.append(QT_KEYS.get(code, chr(code) if 0x20 < code < 0x7f else hex(code)))
    return "+".join(names)


def children(node):
    return [child for child in (node.get_child_at_index(i) for i in range(node.get_child_count())) if child]


def find(root, role, name_starts="", depth=0):
    """The nodes of ROLE below ROOT whose name starts with NAME_STARTS, in the tree's order."""
    found = [root] if root.get_role() == role and (root.get_name() or "").startswith(name_starts) else []
    if depth < 20:
        for child in children(root):
            found += find(child, role, name_starts, depth + 1)
    return found


class Session:
    def __init__(self, prefix, fixture, kwin, work):
        self.prefix, self.fixture, self.kwin, self.work = prefix, fixture, kwin, work
        self.processes = []
        home = os.path.join(work, "home")
        self.env = dict(os.environ)
        self.env.update({"HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_DATA_HOME": home + "/.local/share",
                         "XDG_CACHE_HOME": home + "/.cache", "XDG_RUNTIME_DIR": work + "/runtime",
                         "XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_TYPE": "wayland", "QT_QPA_PLATFORM": "wayland",
                         "KWIN_COMPOSE": "Q", "WAYLAND_DISPLAY": "wayland-quillet",
                         "PATH": work + "/bin:" + os.environ.get("PATH", "/usr/bin:/bin")})
        for name in ("DISPLAY", "QT_LOGGING_RULES"):
            self.env.pop(name, None)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(self.env[name], exist_ok=True)
        os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)
        # This process reads AT-SPI and speaks to KWin in the session too.
        os.environ.update(self.env)
        self.bus = None
        self.keyboard = None

    def start(self, command, log, env=None):
        process = subprocess.Popen(command, stdout=open(os.path.join(self.work, log), "a"),
                                   stderr=subprocess.STDOUT, env=env or self.env)
        self.processes.append(process)
        return process

    def log(self, name, lines=25):
        try:
            with open(os.path.join(self.work, name), errors="replace") as file:
                return "".join(file.readlines()[-lines:])
        except OSError:
            return ""

    def run(self, command, **options):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=60, **options)

    @staticmethod
    def wait(what, condition, seconds=30.0):
        """Polls CONDITION, which returns (held, what it saw), until it holds; raises with what
        it saw last."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                held, last = condition()
            except (GLib.Error, IndexError) as error:  # a window or a service not there yet
                held, last = False, str(error)
            if held:
                return last
            if time.monotonic() > deadline:
                raise Failure("waiting for %s; saw %s" % (what, json.dumps(last, ensure_ascii=False, default=str)))
            time.sleep(0.05)

    def name_owned(self, name):
        return self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", GLib.Variant("(s)", (name,)), None, 0, 5000, None).unpack()[0]

    def set_up(self):
        os.makedirs(self.work + "/bin")
        for opener in OPENERS:
            path = os.path.join(self.work, "bin", opener)
            with open(path, "w") as script:
                script.write('#!/bin/sh\necho "%s $*" >>"%s/opened.log"\n' % (opener, self.work))
            os.chmod(path, 0o755)
        # The keyboard of the tests, allowed by a desktop entry that KWin finds in the database
        # of desktop entries, built before KWin reads it.
        kwin_keyboard.desktop_entry(os.path.join(self.env["XDG_DATA_HOME"], "applications"))
        self.run(["kbuildsycoca5", "--noincremental"], check=True)
        self.start([self.kwin, "--virtual", "--socket", self.env["WAYLAND_DISPLAY"], "--no-lockscreen",
                    "--no-kactivities", "--width", "1280", "--height", "800"], "kwin.log")
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], self.env["WAYLAND_DISPLAY"])
        self.wait("KWin's socket", lambda: (os.path.exists(socket), self.log("kwin.log", 5)))
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        # What the bus starts (the portal's KDE backend) reaches the compositor too.
        self.run(["dbus-update-activation-environment", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",
                  "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                  "PATH"], check=True)
        self.wait("KDE's shortcuts service in KWin", lambda: (self.name_owned("org.kde.kglobalaccel"), None))
        self.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                  "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>"],
                 check=True)
        # KDE's backend is started as the bus would start it, with its log of its own.
        with open("/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service") as service:
            backend = next(line.split("=", 1)[1].strip() for line in service if line.startswith("Exec="))
        self.start([backend], "kde-portal.log")
        self.wait("KDE's portal backend", lambda: (self.name_owned("org.freedesktop.impl.portal.desktop.kde"),
                                                   self.log("kde-portal.log", 5)))
        self.start(["/usr/libexec/xdg-desktop-portal", "--verbose"], "portal.log")
        self.wait("the desktop portal", lambda: (self.name_owned("org.freedesktop.portal.Desktop"),
                                                 self.log("portal.log", 5)))
        # Notifications land in the test's own server, never in a daemon installed here.
        notifications = os.path.join(self.work, "notifications.log")
        self.start([sys.executable, os.path.join(HERE, "editor_cases.py"), "--notification-server", notifications],
                   "notification-server.log")
        self.wait("the test's notification server", lambda: (os.path.exists(notifications), None))
        self.keyboard = kwin_keyboard.Connection()
        os.makedirs(self.env["XDG_CONFIG_HOME"] + "/orvanta", exist_ok=True)
        with open(self.env["XDG_CONFIG_HOME"] + "/orvanta/Quillet.ini", "w") as settings:
            settings.write("[General]\nDidOpenIntro=true\n")
        self.start([self.prefix + "/bin/quillet-app"], "app.log",
                   dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        QT_LOGGING_RULES="quillet.expansion.debug=true;quillet.shortcuts.debug=true"))

    # KDE's shortcuts service, and Quillet's log of what the desktop bound.

    def kglobalaccel(self, path, interface, method, arguments=None):
        return self.bus.call_sync("org.kde.kglobalaccel", path, interface, method, arguments, None, 0, 5000,
                                  None).unpack()

    def components(self):
        """{component: {id: keys}} of every component of KDE's shortcuts service that holds one
        of Quillet's shortcuts."""
        found = {}
        for path in self.kglobalaccel("/kglobalaccel", "org.kde.KGlobalAccel", "allComponents")[0]:
            infos = self.kglobalaccel(path, "org.kde.kglobalaccel.Component", "allShortcutInfos",
                                      GLib.Variant("(s)", ("default",)))[0]
            held = {info[0]: keys_text(info[6]) for info in infos if info[0] in SHORTCUTS}
            if held:
                found[path] = held
        return found

    def binds(self):
        """How often Quillet heard that the desktop bound its three shortcuts."""
        return self.log("app.log", 100000).count("The desktop bound 3 global shortcuts")

    def bound(self, what, binds, keys=None):
        """Waits until Quillet heard of its BINDS-th binding, one component of KDE's shortcuts
        service holds its three shortcuts (with KEYS, {id: keys}, when given) and none other
        holds any; {id: keys}."""
        def one():
            found = self.components()
            held = list(found.values())
            return (self.binds() >= binds and len(held) == 1 and set(held[0]) == set(SHORTCUTS)
                    and all(held[0][id] == wanted for id, wanted in (keys or {}).items())), found
        return list(self.wait(what, one).values())[0]

    # The editor and Quillet's windows.

    def reading(self, what, predicate, seconds=30.0):
        return self.wait(what, lambda: (lambda read: (predicate(read), read))(atspi_text.read()), seconds)

    def expected(self, line=ABBREVIATION):
        result = self.run([self.prefix + "/bin/quillet", "expand", "--extension", "swift", line], check=True)
        return json.loads(result.stdout)

    def press(self, keys):
        """Presses KEYS ("Meta+Ctrl+Alt+E", as KDE describes them) on KWin's keyboard."""
        self.keyboard.chord(keys.lower().replace("meta", "super"))

    def expands(self, name, keys):
        """In a fresh editor, the typed abbreviation expands when KEYS are pressed."""
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        path = os.path.join(folder, "main.swift")
        open(path, "w").close()
        editor = self.start([self.fixture, "main.swift - Fixture", path], name + ".log",
                            dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", HOME=folder))
        try:
            self.reading(name + "'s text focused", lambda read: "main.swift" in read.get("title", ""), 60)
            self.keyboard.type(ABBREVIATION)
            self.reading("the typed line", lambda read: read.get("text") == ABBREVIATION)
            self.press(keys)
            expected = self.expected()
            reading = self.reading("the expansion by " + keys, lambda read: (read.get("text"), read.get("caret"))
                                   == (expected["text"], expected["cursorPosition"]))
            print("%s: %s expanded the line: %s, caret %d" % (name, keys, json.dumps(reading["text"]),
                                                             reading["caret"]))
        finally:
            editor.terminate()
            editor.wait(10)

    @staticmethod
    def quillet_windows():
        return [window for app in children(Atspi.get_desktop(0))
                if (app.get_name() or "").lower().startswith("quillet") for window in children(app)]

    def window(self, what, title):
        """Waits for a window of Quillet's whose title TITLE(title) accepts."""
        def shown():
            windows = self.quillet_windows()
            chosen = [window for window in windows if title(window.get_name() or "")]
            return bool(chosen), chosen[0] if chosen else [window.get_name() for window in windows]
        return self.wait(what, shown)

    def preferences(self, keys):
        """Opens the preferences from the menu bar of the editor window, which the desktop's
        shortcut for it (KEYS) shows."""
        self.press(keys)
        editor = self.window("the editor window after " + keys, lambda title: "Quillet" in title)
        item = self.wait("the menu item of the preferences", lambda: (lambda items: (bool(items), items[:1]))(
            find(editor, Atspi.Role.MENU_ITEM, "Preferences")))[0]
        Atspi.Action.do_action(item, 0)
        return self.window("the preferences", lambda title: title == "Preferences")

    def guides(self, preferences, assigned):
        """Waits until the preferences tell, under each recorder, the keys KDE gave (ASSIGNED)."""
        wanted = ["Your desktop runs it with %s." % assigned[id] for id in SHORTCUTS]
        self.wait("the keys KDE gave, in the preferences", lambda: (lambda told: (told == wanted, told))(
            [label.get_name() for label in find(preferences, Atspi.Role.LABEL, "Your desktop runs it")]))
        print("the preferences show the keys KDE gave: %s" % wanted)

    def record(self, preferences, keys):
        """Clicks the expand shortcut's recorder and presses KEYS; the recorder's name after."""
        title = SHORTCUTS["expand"][0]
        recorder = find(preferences, Atspi.Role.PUSH_BUTTON, title)[0]
        Atspi.Action.do_action(recorder, 0)
        self.wait("the recorder recording", lambda: (recorder.get_name() == title + " Type Shortcut",
                                                     recorder.get_name()))
        self.press(keys)
        return self.wait("the recorder done", lambda: (recorder.get_name() != title + " Type Shortcut",
                                                       recorder.get_name()))

    def presses(self):
        return self.log("app.log", 100000).count("expand shortcut pressed")

    def end(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


def check(session):
    preferred = {id: keys for id, (_, keys) in SHORTCUTS.items()}
    assigned = session.bound("Quillet's shortcuts in KDE's shortcuts service", 1)
    print("bound in one component of KDE's shortcuts service: %s" % json.dumps(assigned, sort_keys=True))
    if assigned != preferred:
        raise Failure("KDE gave %s, not the preferred %s" % (assigned, preferred))
    session.expands("first-press", assigned["expand"])
    preferences = session.preferences(assigned["show-editor"])
    session.guides(preferences, assigned)

    # KDE hears its chord before any window: while the recorder records, it is recorded, and
    # nothing expands.
    presses = session.presses()
    recorded = session.record(preferences, assigned["expand"])
    if recorded != "%s %s" % (SHORTCUTS["expand"][0], assigned["expand"]) or session.presses() != presses:
        raise Failure("while recording, %s gave the recorder %r and %d expansions"
                      % (assigned["expand"], recorded, session.presses() - presses))
    print("while recording, %s went to the recorder: %r" % (assigned["expand"], recorded))

    # Other keys recorded: bound again, into the same one component, which keeps the keys it has
    # (KDE's settings decide); the preferences say which.
    recorded = session.record(preferences, NEW_KEYS)
    if recorded != "%s %s" % (SHORTCUTS["expand"][0], NEW_KEYS):
        raise Failure("recording %s gave %r" % (NEW_KEYS, recorded))
    rebound = session.bound("the shortcuts bound again in one component", 3)
    print("recorded %s; KDE's one component now holds %s" % (NEW_KEYS, json.dumps(rebound, sort_keys=True)))
    session.guides(preferences, rebound)
    session.expands("after-rebinding", rebound["expand"])

    # The user gives the expand shortcut other keys in KDE's settings: the preferences follow.
    session.kglobalaccel("/kglobalaccel", "org.kde.KGlobalAccel", "setForeignShortcut", GLib.Variant(
        "(asai)", (["quillet", "expand", "", ""], [KDE_KEYS[1]])))
    changed = session.bound("the keys given in KDE's settings", 3, {"expand": KDE_KEYS[0]})
    session.guides(preferences, changed)
    session.expands("keys-from-kde", changed["expand"])
    session.press(rebound["toggle-browser"])
    session.window("the expander browser after " + rebound["toggle-browser"],
                   lambda title: title == "Expander browser")
    print("%s showed the expander browser" % rebound["toggle-browser"])

    opened = session.log("opened.log")
    if opened:
        raise Failure("binding opened pages in front of the user:\n" + opened)
    with open(os.path.join(session.work, "notifications.log")) as log:
        told = [json.loads(line).get("title") for line in log if line.strip()]
    if told:
        raise Failure("Quillet notified: %s" % told)


def main(argv):
    session = Session(*argv[1:5])
    failure = None
    try:
        session.set_up()
        check(session)
    except (Failure, subprocess.SubprocessError, GLib.Error, OSError, RuntimeError) as error:
        failure = error
    finally:
        session.end()
    if failure:
        print("FAIL: %s" % failure)
        for log in ("app.log", "kde-portal.log", "portal.log", "kwin.log", "notifications.log", "opened.log"):
            print("--- %s:\n%s" % (log, session.log(log)))
        return 1
    print("kde: KDE's portal bound Quillet's three shortcuts in one entry, its keys ran them, the preferences "
          "showed its keys as they changed, a recorder heard its chord, and binding again kept one entry")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
