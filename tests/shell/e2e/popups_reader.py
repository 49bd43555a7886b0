"""Opens Quillet's pop-ups from the keyboard and finds each, with libatspi alone, among the
application's windows while it is open, named, of its role, with its controls; exits 1 if not."""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

Atspi.set_timeout(2000, 15000)
Role = Atspi.Role


heard = []  # (event type, source's role, source's name) as the bus tells them


def hear(event):
    try:
        heard.append((event.type, event.source.get_role(), event.source.get_name() or ""))
    except Exception:  # the source went away
        pass


def wait(condition, seconds=15.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass
        try:
            found = condition()
            if found:
                return found
        except Exception:  # the tree changed under the walk
            pass
        time.sleep(0.05)
    return None


def windows():
    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    app = next((a for a in apps if a and (a.get_name() or "").lower().startswith("quillet")), None)
    return [app.get_child_at_index(i) for i in range(app.get_child_count())] if app else []


def find(root, name, roles, depth=0, showing=False):
    """A node of ROLES named NAME (a menu item's name goes on with a tab and its keys; None: any)."""
    found = root.get_name() or ""
    if (root.get_role() in roles and (name is None or found.split("\t")[0] == name)
            and (not showing or root.get_state_set().contains(Atspi.StateType.SHOWING))):
        return root
    children = (root.get_child_at_index(i) for i in range(root.get_child_count() if depth < 14 else 0))
    return next((hit for child in children if child for hit in [find(child, name, roles, depth + 1, showing)]
                 if hit), None)


def focused_text(root, depth=0):
    """The text in ROOT that has the keyboard."""
    if root.get_role() == Role.TEXT and root.get_state_set().contains(Atspi.StateType.FOCUSED):
        return root
    children = (root.get_child_at_index(i) for i in range(root.get_child_count() if depth < 14 else 0))
    return next((hit for child in children if child for hit in [focused_text(child, depth + 1)] if hit), None)


def in_windows(name, roles, showing=False):
    return next((hit for w in windows() for hit in [find(w, name, roles, 0, showing)] if hit), None)


def popup(keys, name, roles, controls, then=None):
    """Presses KEYS; then a window of the application named NAME, of ROLES, must hold CONTROLS,
    and THEN(window), when given, must hold."""
    subprocess.run(["xdotool", "key", "--delay", "40", *keys], check=False)
    window = wait(lambda: next((w for w in windows() if w.get_name() == name and w.get_role() in roles), None))
    missing = [c for c, c_roles in controls if not (window and find(window, c, c_roles))]
    listed = ", ".join(f"{w.get_role_name()} {w.get_name()!r}" for w in windows())
    print(f"{'FAIL: ' if missing or not window else ''}{name!r}: "
          f"{('lacks ' + str(missing) if missing else 'holds its controls') if window else 'absent'}; {listed}")
    followed = bool(window) and not missing and (then is None or then(window))
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    return followed


def item_state(item):
    states = item.get_state_set()
    return (item.get_name().split("\t")[0], item.get_index_in_parent(),
            states.contains(Atspi.StateType.SHOWING), states.contains(Atspi.StateType.FOCUSED))


def arrows_reach_items(menu):
    """The arrow keys go down the menu: each item met is the menu's own, showing and focused, at
    its position in this menu."""
    names = [(menu.get_child_at_index(i).get_name() or "").split("\t")[0] for i in range(menu.get_child_count())]
    ok = True
    for position in range(min(3, len(names))):
        subprocess.run(["xdotool", "key", "Down"], check=False)
        item = wait(lambda: next((child for i in range(menu.get_child_count())
                                  for child in [menu.get_child_at_index(i)]
                                  if child.get_state_set().contains(Atspi.StateType.FOCUSED)), None), seconds=5)
        seen = item_state(item) if item else None
        wanted = (names[position], position, True, True)
        print(f"{'FAIL: ' if seen != wanted else ''}Down {position + 1} in the list's menu: {seen}, wanted {wanted}")
        ok &= seen == wanted
    return ok


def error_is_told(dialog):
    """A default value the kind refuses: the message shows as an alert named by it, in the
    popover, and the bus tells a screen reader about it as it appears."""
    message = "Default value must be a word (\\w+)."
    listener = Atspi.EventListener.new(hear)
    for kind in ("object:property-change:accessible-name", "object:state-changed:showing"):
        listener.register(kind)
    # Keys go out only once the field they are for has the keyboard: a slow build shows the
    # popover before its focus settles.
    name = wait(lambda: focused_text(dialog))
    subprocess.run(["xdotool", "key", "--delay", "40", "Tab"], check=False)
    default = wait(lambda: (lambda field: field if field and field.get_name() != name.get_name() else None)(
        focused_text(dialog))) if name else None
    if default:
        subprocess.run(["xdotool", "type", "--delay", "40", "a-b"], check=False)
        wait(lambda: Atspi.Text.get_text(default, 0, -1) == "a-b")
        subprocess.run(["xdotool", "key", "--delay", "40", "Tab"], check=False)
    alert = wait(lambda: find(dialog, message, {Role.ALERT}))
    told = wait(lambda: [h for h in heard if h[1] == Role.ALERT and h[2] == message], seconds=5)
    print(f"{'FAIL: ' if not (alert and told) else ''}the popover's error: "
          f"{'an alert in the tree' if alert else 'not in the tree'}, {'told' if told else 'never told'}; "
          f"heard {[h for h in heard if h[1] == Role.ALERT]}")
    listener.deregister("object:property-change:accessible-name")
    listener.deregister("object:state-changed:showing")
    return bool(alert and told)


def main():
    tree = wait(lambda: in_windows("Bundles", {Role.TREE, Role.TREE_TABLE}))
    tree.grab_focus()
    # The first expander, in edit mode (Ctrl+Page Down leaves the documentation).
    subprocess.run(["xdotool", "key", "--delay", "40", "Home", "Right", "Down"], check=False)
    if not wait(lambda: in_windows("Pattern", {Role.TEXT}, showing=True), seconds=3):
        subprocess.run(["xdotool", "key", "ctrl+Next"], check=False)
    pattern = wait(lambda: in_windows("Pattern", {Role.TEXT}, showing=True))
    tree.grab_focus()
    ok = popup(["shift+F10"], "Bundle list actions", {Role.POPUP_MENU}, [("New Expander", {Role.MENU_ITEM})],
               then=arrows_reach_items)
    wait(lambda: in_windows("Choose the expander's languages", {Role.PUSH_BUTTON})).grab_focus()
    ok &= popup(["space"], "Supported languages", {Role.DIALOG}, [("Supported languages", {Role.LIST})])
    pattern.grab_focus()
    Atspi.Text.set_caret_offset(pattern, 0)
    ok &= popup(["alt+Return"], "Input variable editor", {Role.DIALOG},
                [(None, {Role.COMBO_BOX}), ("Variable name", {Role.TEXT}), ("Cases", {Role.TABLE})],
                then=error_is_told)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
