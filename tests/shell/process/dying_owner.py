#!/usr/bin/env python3
"""Stands for an instance of Quillet that is being killed: owns Quillet's D-Bus name, says "owned"
on standard output, and ends, without answering, at the first method call it receives."""
import os
import sys

import gi
gi.require_version("GLib", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "com.orvanta.Quillet"


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_message(connection, message, incoming):
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL \
                and message.get_path() == "/com/orvanta/Quillet":
            os._exit(0)
        return message

    bus.add_filter(on_message)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", (NAME, 4)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit("the name is owned already")
    print("owned", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
