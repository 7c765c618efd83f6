#!/usr/bin/python3
# What a screen reader reads from another program's windows, for the GUI tests: the
# accessibility tree (AT-SPI) of the program with the given process id, one line per element,
# "role<TAB>name", indented by two spaces per level. It waits until the program shows an
# element of the given role (an "alert" for a message box), at most the given seconds, and
# exits 1 when none came.
#
#   accessible_texts.py --start             start the accessibility bus of the session bus in
#                                           DBUS_SESSION_BUS_ADDRESS (programs started later
#                                           then offer their windows on it)
#   accessible_texts.py PID ROLE SECONDS
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def program(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def lines(node, depth, out):
    # An element may go while it is read (a window closing): what was read stays.
    try:
        out.append("  " * depth + node.get_role_name() + "\t" + (node.get_name() or ""))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None and depth < 20:
                lines(child, depth + 1, out)
    except GLib.Error:
        pass
    return out


def main():
    if sys.argv[1:] == ["--start"]:
        # Asking for the desktop starts the bus and its registry.
        Atspi.get_desktop(0).get_child_count()
        return 0
    pid, role, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    deadline = time.monotonic() + seconds
    while True:
        app = program(pid)
        found = lines(app, 0, []) if app is not None else []
        if any(line.strip().split("\t")[0] == role for line in found):
            sys.stdout.buffer.write(("\n".join(found) + "\n").encode("utf-8"))
            return 0
        if time.monotonic() > deadline:
            sys.stdout.buffer.write(("\n".join(found) + "\n").encode("utf-8"))
            return 1
        time.sleep(0.1)


sys.exit(main())
