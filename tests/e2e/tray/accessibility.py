"""Message boxes of the program as the accessibility bus shows them."""

import pyatspi
from gi.repository import GLib

from desktop import wait_for


def _walk(node, depth=0):
    if node is None or depth > 6:
        return
    yield node
    try:
        children = list(node)
    except Exception:  # an object that went away meanwhile
        return
    for child in children:
        yield from _walk(child, depth + 1)


def _refresh(desktop):
    # The library learns of new applications and windows from events, which arrive only
    # while its main context runs; and it caches what it has seen.
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)
    try:
        desktop.clearCache()
    except Exception:
        pass


def boxes():
    """Every open box: (caption, texts, the box)."""
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    _refresh(desktop)
    for app in desktop:
        for node in _walk(app):
            try:
                role = node.getRole()
            except Exception:
                continue
            if role in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
                texts = []
                for child in _walk(node):
                    try:
                        if child.getRole() == pyatspi.ROLE_LABEL and child.name:
                            texts.append(child.name)
                    except Exception:
                        pass
                found.append((node.name, texts, node))
    return found


def wait_for_box(caption, timeout):
    def find():
        return next(((c, t, n) for c, t, n in boxes() if c == caption), None)
    return wait_for(find, timeout, step=0.2)


def press_ok(box):
    for node in _walk(box):
        try:
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "OK":
                node.queryAction().doAction(0)
                return True
        except Exception:
            pass
    return False
