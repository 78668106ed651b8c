#!/usr/bin/env python3
"""Reads a running Veyra window through AT-SPI, as a screen reader does, and prints JSON.

usage: atspi_probe.py PID overview|reviews|cards

Only what the AT-SPI interfaces give is reported: a node's text comes from its Text
interface, its value from its Value interface, its actions from its Action interface.
"""
import json
import sys
import time

import pyatspi

# Generous: the window is a sanitizer build and may start slowly on a busy machine.
TIMEOUT = 120


def fail(message):
    print(json.dumps({"error": message}))
    sys.exit(2)


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return None


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def actions_of(node):
    try:
        a = node.queryAction()
        return [a.getName(i) for i in range(a.nActions)]
    except NotImplementedError:
        return []


def state_names(node):
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def describe(node):
    return {
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "text": text_of(node),
        "value": value_of(node),
        "actions": actions_of(node),
        "states": state_names(node),
    }


def walk(node, depth=0, limit=4000):
    """Every node under `node`, depth first; long lists are read only at their start."""
    out = []
    stack = [(node, 0)]
    while stack and len(out) < limit:
        n, d = stack.pop()
        if n is None:
            continue
        out.append(n)
        if d > 60:
            continue
        count = n.childCount
        kids = [n.getChildAtIndex(i) for i in range(min(count, 40))]
        stack.extend((k, d + 1) for k in reversed(kids))
    return out


def showing(node):
    s = node.getState()
    return s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)


def wait_for(find, what):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        try:
            found = find()
        except Exception:  # a node went away while the page changed: read again
            found = None
        if found:
            return found
        time.sleep(0.3)
    fail("timed out waiting for " + what)


def main_window(app):
    for w in app:
        if w is not None and w.getRoleName() in ("frame", "window") and showing(w):
            return w
    return None


def headline(window):
    names = ("Estimated earnings", "Ad impressions", "eCPM", "New installs")
    found = [n for n in walk(window) if n.name in names and n.getRoleName() != "table column header"]
    return found if len(found) >= 2 else None


def overview(app):
    window = wait_for(lambda: main_window(app), "the window")
    wait_for(lambda: headline(window), "the headline figures")
    nodes = [n for n in walk(window) if showing(n)]
    out = {
        "figures": [describe(n) for n in headline(window)],
        "charts": [describe(n) for n in nodes if n.getRoleName() == "chart"],
        "ranges": [describe(n) for n in nodes if n.name in ("7 days", "28 days", "90 days", "1 year", "All")],
        "unnamed_focusable": [
            describe(n)
            for n in nodes
            if n.getState().contains(pyatspi.STATE_FOCUSABLE) and not n.name.strip()
            and n.getRoleName() not in ("table cell", "list item")
        ],
    }
    print(json.dumps(out))


def reviews(app):
    window = wait_for(lambda: main_window(app), "the window")
    wait_for(lambda: headline(window), "the headline figures")
    # Open the first app card, then its Reviews tab, through their actions.
    cards = [n for n in walk(window) if n.getRoleName() == "push button" and showing(n)
             and "Revenue" in (n.description or "")]
    if not cards:
        fail("no app card")
    out = {"card": describe(cards[0])}
    press = cards[0].queryAction()
    press.doAction(actions_of(cards[0]).index("Press"))

    def reviews_tab():
        for n in walk(window):
            if n.getRoleName() == "page tab" and n.name == "Reviews" and showing(n):
                return n
        return None

    tab = wait_for(reviews_tab, "the Reviews tab")
    tab.queryAction().doAction(0)

    def review_list():
        found = None
        for n in walk(window):
            # The history's reviews are still on their way: the list is made again when they come.
            if n.name == "Loading earlier reviews…" and showing(n):
                return None
            if n.getRoleName() == "list" and n.name == "Reviews" and showing(n) and n.childCount > 0:
                found = n
        return found

    listing = wait_for(review_list, "the reviews list")
    items = [listing.getChildAtIndex(i) for i in range(min(listing.childCount, 50))]
    out["reviews"] = [describe(i) for i in items[:3]]
    target = next((i for i in items if "Reply" in actions_of(i)), None)
    if target is None:
        fail("no review offers Reply: " + json.dumps(out))
    out["replied"] = describe(target)
    target.queryAction().doAction(actions_of(target).index("Reply"))

    def dialog():
        for w in app:
            if w is None or w.getRoleName() != "dialog":
                continue
            for n in walk(w):
                if n.name == "Reply" and n.getRoleName() in ("text", "entry", "editbar"):
                    return w
        return None

    found = wait_for(dialog, "the reply dialog")
    out["dialog"] = describe(found)
    print(json.dumps(out))


def cards(app):
    """Picks the "In review" filter: cards kept for other apps must say their new names."""
    from gi.repository import GLib

    window = wait_for(lambda: main_window(app), "the window")
    wait_for(lambda: headline(window), "the headline figures")

    def card_names():
        return [n.name for n in walk(window) if n.getRoleName() == "push button"
                and "Revenue" in (n.description or "") and showing(n)]

    def review_chip():
        for n in walk(window):
            if n.getRoleName() == "radio button" and n.name.startswith("In review ") and showing(n):
                return n
        return None

    chip = wait_for(review_chip, "the In review filter")
    out = {"before": card_names(), "events": []}

    def heard(event):
        try:
            source = event.source
            if source.getRoleName() == "push button" and "Revenue" in (source.description or ""):
                out["events"].append({"type": str(event.type), "name": source.name})
        except Exception:  # the card went away meanwhile
            pass

    kinds = ["object:property-change:accessible-name", "object:property-change:accessible-description"]
    pyatspi.Registry.registerEventListener(heard, *kinds)

    def press():
        actions = actions_of(chip)
        chip.queryAction().doAction(actions.index("Press") if "Press" in actions else 0)
        return False

    def stop():
        pyatspi.Registry.stop()
        return False

    # The window learns of the listener through the registry before the filter changes.
    GLib.timeout_add(1500, press)
    GLib.timeout_add(6000, stop)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(heard, *kinds)
    out["after"] = card_names()
    print(json.dumps(out))


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    pid = int(sys.argv[1])
    app = wait_for(lambda: app_of(pid), "the application on the accessibility bus")
    {"overview": overview, "reviews": reviews, "cards": cards}[sys.argv[2]](app)


if __name__ == "__main__":
    main()
