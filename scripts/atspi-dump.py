#!/usr/bin/python3
"""Prints the accessibility tree of a running application as a screen reader
reads it over AT-SPI: one line per node, indented, "role | name | states".

Usage: scripts/atspi-dump.py [APP_NAME] [--press NAME]... [--all] [--grep TEXT]
  APP_NAME  the application's name on the bus (default: elvent)
  --press   first clicks the first shown node named NAME (a sidebar row, a
            button) at the middle of its extents, with xdotool, and waits
            two seconds; may be given several times
  --keys    then presses these keys (xdotool names, space-separated) and
            prints the focus events assistive technology receives meanwhile
  --all     also list nodes that are hidden (not "showing")
  --grep    print only the lines holding TEXT (case-insensitive), with the
            names of the nodes above them

Needs the accessibility bus (at-spi2-core) and python3-pyatspi; start the
application with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus.
"""
import sys
import time

import pyatspi

SHOWN_STATES = ("focused", "focusable", "checked", "selected", "pressed", "editable")


def states(node):
    held = node.getState()
    out = [s for s in SHOWN_STATES if held.contains(getattr(pyatspi, "STATE_" + s.upper()))]
    if not held.contains(pyatspi.STATE_SHOWING):
        out.append("hidden")
    return out


def walk(node, depth, show_all, lines, path):
    try:
        role, name, st = node.getRoleName(), node.name or "", states(node)
    except Exception as error:  # a node gone while walking
        lines.append(("  " * depth + f"<gone: {error}>", path))
        return
    if "hidden" in st and not show_all:
        return
    line = "  " * depth + f"{role} | {name}" + (f" | {', '.join(st)}" if st else "")
    lines.append((line, path))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, show_all, lines, path + [f"{role} '{name}'"])


def find(node, name):
    try:
        if node.name == name and node.getState().contains(pyatspi.STATE_SHOWING):
            return node
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            found = find(child, name) if child is not None else None
            if found is not None:
                return found
    except Exception:
        pass
    return None


def press(apps, name):
    for app in apps:
        node = find(app, name)
        if node is None:
            continue
        import subprocess
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                        "click", "1"], check=False)
        time.sleep(2)
        return True
    print(f"nothing named {name!r} to press", file=sys.stderr)
    return False


def watch_focus(keys):
    """Presses `keys` and prints the focus events received meanwhile."""
    import subprocess
    import threading

    from gi.repository import GLib

    def heard(event):
        source = event.source
        try:
            what = f"{source.getRoleName()} | {source.name}"
        except Exception:
            what = "<gone>"
        if event.type.startswith("focus") or event.detail1 == 1:
            print(f"  {event.type}: {what}")

    pyatspi.Registry.registerEventListener(heard, "focus:", "object:state-changed:focused")

    def typing():
        time.sleep(0.5)
        for key in keys:
            subprocess.run(["xdotool", "key", key], check=False)
            time.sleep(0.7)
        GLib.idle_add(pyatspi.Registry.stop)

    threading.Thread(target=typing, daemon=True).start()
    print(f"focus events for keys: {' '.join(keys)}")
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(heard, "focus:", "object:state-changed:focused")


def main(argv):
    app_name, show_all, needle, presses, keys = "elvent", False, None, [], None
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--all":
            show_all = True
        elif a == "--grep":
            needle = args.pop(0).lower()
        elif a == "--press":
            presses.append(args.pop(0))
        elif a == "--keys":
            keys = args.pop(0).split()
        else:
            app_name = a
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    apps = [a for a in apps if a is not None and (a.name or "").lower().startswith(app_name.lower())]
    if not apps:
        print(f"no application named {app_name!r} on the accessibility bus", file=sys.stderr)
        return 1
    for name in presses:
        press(apps, name)
    if keys:
        watch_focus(keys)
        return 0
    lines = []
    for app in apps:
        walk(app, 0, show_all, lines, [])
    for line, path in lines:
        if needle is None:
            print(line)
        elif needle in line.lower():
            print(" > ".join(path[-3:]) + "\n    " + line.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
