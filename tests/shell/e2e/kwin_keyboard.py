"""Keys pressed in a KWin session through its fake input protocol (org_kde_kwin_fake_input),
spoken on the Wayland socket directly: KWin offers no virtual keyboard protocol to clients, and
what it hears this way passes through its own input handling, global shortcuts included."""

import os
import socket
import struct
import sys

# Linux input event codes (linux/input-event-codes.h) of the keys the tests press.
CODES = {"space": 57, " ": 57, "ctrl": 29, "alt": 56, "shift": 42, "super": 125}
for row, first in zip(("qwertyuiop", "asdfghjkl", "zxcvbnm"), (16, 30, 44)):
    for offset, letter in enumerate(row):
        CODES[letter] = first + offset


def desktop_entry(applications):
    """Writes into APPLICATIONS (a folder of the session's desktop entries) the entry that lets
    this interpreter use KWin's fake input, under the name of the interpreter's own entry where
    the system has one (python3.11.desktop), which it then hides: KWin reads the first entry
    whose command is the interpreter."""
    interpreter = os.path.realpath(sys.executable)
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, os.path.basename(interpreter) + ".desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Keyboard of the tests\nNoDisplay=true\n"
                    "Exec=%s\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n" % interpreter)


class Connection:
    def __init__(self):
        """Connects to the compositor of WAYLAND_DISPLAY. KWin offers its fake input only to a
        program whose desktop entry asks for it (X-KDE-Wayland-Interfaces), found by the path
        of its executable: see desktop_entry()."""
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]))
        self.buffer = b""
        self.next_id = 2
        self.registry = self.new_id()
        self.send(1, 1, struct.pack("<I", self.registry))  # wl_display.get_registry
        self.globals = {}
        self.roundtrip()
        if "org_kde_kwin_fake_input" not in self.globals:
            raise RuntimeError("the compositor offers no fake input: %s" % sorted(self.globals))
        name, version = self.globals["org_kde_kwin_fake_input"]
        self.fake = self.new_id()
        self.send(self.registry, 0, struct.pack("<I", name) + self.string("org_kde_kwin_fake_input")
                  + struct.pack("<II", min(version, 4), self.fake))  # wl_registry.bind
        if min(version, 4) < 4:
            raise RuntimeError("the compositor's fake input has no keyboard")
        self.send(self.fake, 0, self.string("Quillet's tests") + self.string("pressing keys"))  # authenticate
        self.roundtrip()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def send(self, object_id, opcode, payload=b""):
        self.socket.sendall(struct.pack("<II", object_id, (8 + len(payload)) << 16 | opcode) + payload)

    def roundtrip(self):
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<II", self.buffer)[1] >> 16):
                data = self.socket.recv(65536)
                if not data:
                    raise RuntimeError("the compositor closed the connection")
                self.buffer += data
            object_id, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xffff
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if object_id == 1 and opcode == 0:  # wl_display.error
                raise RuntimeError("the compositor refused: %r" % body)
            if object_id == self.registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
                self.globals[interface] = (name, version)
            if object_id == callback:
                return

    def key(self, code, pressed):
        self.send(self.fake, 10, struct.pack("<II", code, 1 if pressed else 0))  # keyboard_key

    def chord(self, chord):
        """Presses the keys of CHORD ("ctrl+alt+e") in order and lets go of them in the reverse
        order, each once KWin has taken the one before."""
        codes = [CODES[part.lower()] for part in chord.split("+")]
        for code, pressed in [(code, True) for code in codes] + [(code, False) for code in reversed(codes)]:
            self.key(code, pressed)
            self.roundtrip()

    def type(self, text):
        for character in text:
            self.chord("shift+" + character.lower() if character.isupper() else character)
