#!/usr/bin/python3
"""The stand-in screen reader's reading: follows the accessibility bus as a
screen reader does and sends what one would say to the stand-in as "read"
requests: the title of the window that comes to the front, a dialog's title and
text, the focused control's name, role, state, value and position in its list,
and later changes to the focused control's name, value or state.

jfw.exe starts it with its socket in QUILMO_SCREEN_READER_SOCKET. It prints
"ready" once its listeners are registered and ends when its parent does.
"""

import json
import os
import signal
import socket
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

# A text control's content beyond this is not read on focus.
MAX_VALUE_CHARS = 300
# The read-all key reads at most this much from the caret on.
MAX_READ_ALL_CHARS = 20000
# The read-all key: the keypad's plus, as a desktop screen reader has it.
READ_ALL_KEYSYM = 0xFFAB  # KP_Add
# A dialog's text beyond this many labels is the form, not a message.
MAX_DIALOG_LABELS = 12
# Milliseconds a call into a program may take; a busy program must not stall the reader.
CALL_TIMEOUT_MS = 1500

WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG,
                pyatspi.ROLE_ALERT, pyatspi.ROLE_FILE_CHOOSER}
DIALOG_ROLES = {pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_FILE_CHOOSER}
TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PARAGRAPH,
              pyatspi.ROLE_DOCUMENT_TEXT, pyatspi.ROLE_TERMINAL, pyatspi.ROLE_EDITBAR}
VALUE_ROLES = {pyatspi.ROLE_SLIDER, pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_PROGRESS_BAR,
               pyatspi.ROLE_SPIN_BUTTON}
CHECKABLE_ROLES = {pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
                   pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM}
# Things that sit in a list of their kind: read with their place in it.
ITEM_ROLES = {pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM,
              pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
              pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_RADIO_BUTTON,
              pyatspi.ROLE_TABLE_ROW}
# Containers whose focus is really on their current item.
LIST_ROLES = {pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_TABLE,
              pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE}
# Labels inside these are read with the control, not as a dialog's text.
LABELLED_CONTROLS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON,
                     pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX,
                     pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU_ITEM}


# ---- what the accessibility tree says, never raising ----

def _try(call, default=None):
    try:
        return call()
    except Exception:
        return default


def role(obj):
    return _try(lambda: obj.getRole())


def role_name(obj):
    return _try(lambda: obj.getRoleName(), "") or ""


def name(obj):
    return (_try(lambda: obj.name, "") or "").strip()


def states(obj):
    state_set = _try(lambda: obj.getState())
    return (lambda s: state_set is not None and state_set.contains(s))


def children(obj):
    count = _try(lambda: obj.childCount, 0) or 0
    found = []
    for index in range(min(count, 5000)):
        child = _try(lambda: obj.getChildAtIndex(index))
        if child is not None:
            found.append(child)
    return found


def gone(obj):
    """Whether the object has left the tree (a removed row, a closed window)."""
    return states(obj)(pyatspi.STATE_DEFUNCT) or role(obj) in (None, pyatspi.ROLE_INVALID)


def pid_of(obj):
    return _try(lambda: obj.get_application().get_process_id())


def same(a, b):
    # libatspi keeps one object per remote object, so identity is enough.
    return a is not None and b is not None and _try(lambda: a == b, False)


def caret_line(text, offset):
    """(the line's text without its line end, its start) at `offset`."""
    found = _try(lambda: text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START))
    if not found:
        return "", 0
    return found[0].rstrip("\r\n"), found[1]


def spoken_character(character):
    if character in ("", "\n", "\r"):
        return "blank"
    return "space" if character == " " else character


def text_of(obj):
    text = _try(lambda: obj.queryText())
    if text is None:
        return ""
    return _try(lambda: text.getText(0, text.characterCount), "") or ""


def join(parts):
    return ", ".join(p for p in parts if p)


# ---- what a screen reader says about an object ----

def state_words(obj):
    has = states(obj)
    words = []
    if role(obj) in CHECKABLE_ROLES:
        words.append("checked" if has(pyatspi.STATE_CHECKED) else "not checked")
    elif role(obj) == pyatspi.ROLE_TOGGLE_BUTTON:
        words.append("pressed" if has(pyatspi.STATE_PRESSED) or has(pyatspi.STATE_CHECKED)
                     else "not pressed")
    if has(pyatspi.STATE_EXPANDABLE):
        words.append("expanded" if has(pyatspi.STATE_EXPANDED) else "collapsed")
    if not has(pyatspi.STATE_SENSITIVE) and has(pyatspi.STATE_FOCUSABLE):
        words.append("unavailable")
    return words


def value_of(obj):
    """The control's value as read: a text's content (its current line when it has
    several), a slider's or spin box's number, a combo box's choice. A password is
    never read."""
    kind = role(obj)
    if kind == pyatspi.ROLE_PASSWORD_TEXT:
        return ""
    if kind in TEXT_ROLES or (kind == pyatspi.ROLE_SPIN_BUTTON and _try(lambda: obj.queryText())):
        text = _try(lambda: obj.queryText())
        if text is None:
            return ""
        if states(obj)(pyatspi.STATE_MULTI_LINE):
            value = caret_line(text, _try(lambda: text.caretOffset, 0) or 0)[0]
        else:
            value = text_of(obj)
        value = value.strip("\r\n")
        return value[:MAX_VALUE_CHARS] if value.strip() else "blank"
    if kind in VALUE_ROLES:
        current = _try(lambda: obj.queryValue().currentValue)
        if current is None:
            return ""
        return str(int(current)) if float(current).is_integer() else f"{current:g}"
    if kind == pyatspi.ROLE_COMBO_BOX:
        return combo_choice(obj)
    return ""


def combo_choice(combo):
    chosen = _try(lambda: combo.querySelection().getSelectedChild(0))
    if chosen is not None and name(chosen):
        return name(chosen)
    for child in children(combo):  # an editable combo box: its entry's text
        if role(child) in TEXT_ROLES:
            return text_of(child)
    return ""


def relation_targets(obj, kind):
    found = []
    for relation in _try(lambda: obj.getRelationSet(), []) or []:
        if _try(lambda: relation.getRelationType()) != kind:
            continue
        for index in range(_try(lambda: relation.getNTargets(), 0) or 0):
            target = _try(lambda: relation.getTarget(index))
            if target is not None:
                found.append(target)
    return found


def label_and_name(obj):
    """The text of the objects `obj` is labelled by, then its name, as Orca reads
    them: one of the two when it holds the other."""
    label = join([name(target) for target in relation_targets(obj, pyatspi.RELATION_LABELLED_BY)
                  if not same(target, obj)])
    own = name(obj)
    if not label or label in own:
        return [own]
    return [label] if own in label else [label, own]


def top_left(obj):
    extents = _try(lambda: obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    return (extents.y, extents.x) if extents is not None else (0, 0)


def radio_group(obj):
    """The radio buttons of `obj`'s group as they stand on the screen (the toolkit
    lists them last first), or an empty list."""
    if role(obj) != pyatspi.ROLE_RADIO_BUTTON:
        return []
    return sorted(relation_targets(obj, pyatspi.RELATION_MEMBER_OF), key=top_left)


def same_group(a, b):
    group = radio_group(a)
    return bool(group) and any(same(member, b) for member in group)


def group_name(obj):
    """The name of a radio button's group: the named panel around it (a framed
    group), else the label of one of its buttons."""
    holder = obj
    for _ in range(3):
        holder = _try(lambda: holder.parent)
        if holder is None or role(holder) in WINDOW_ROLES:
            break
        if role(holder) in (pyatspi.ROLE_PANEL, pyatspi.ROLE_FILLER, pyatspi.ROLE_GROUPING) \
                and name(holder):
            return name(holder)
    for member in radio_group(obj):
        for label in relation_targets(member, pyatspi.RELATION_LABELLED_BY):
            if name(label) and name(label) != name(member):
                return name(label)
    return ""


def position(obj):
    """(place, count) of an item among its list's items, or None."""
    group = radio_group(obj)
    for index, member in enumerate(group):
        if same(member, obj):
            return index + 1, len(group)
    parent = _try(lambda: obj.parent)
    if parent is None:
        return None
    table = _try(lambda: parent.queryTable())
    if table is not None and role(obj) == pyatspi.ROLE_TABLE_CELL:
        row = _try(lambda: table.getRowAtIndex(obj.getIndexInParent()))
        rows = _try(lambda: table.nRows)
        if row is not None and row >= 0 and rows:
            return row + 1, rows
        # A cell the table has already dropped has no place; walking the siblings
        # to find one would make the toolkit build thousands of cells of a big list.
        return None
    kind = role(obj)
    siblings = [c for c in children(parent) if role(c) == kind]
    for index, sibling in enumerate(siblings):
        if same(sibling, obj):
            return index + 1, len(siblings)
    return None


def item_text(obj):
    """An item's text; a table cell stands for its row, every cell of it."""
    parent = _try(lambda: obj.parent)
    table = _try(lambda: parent.queryTable()) if parent is not None else None
    if table is not None and role(obj) == pyatspi.ROLE_TABLE_CELL:
        row = _try(lambda: table.getRowAtIndex(obj.getIndexInParent()))
        columns = _try(lambda: table.nColumns, 0) or 0
        if row is not None and row >= 0 and columns > 1:
            cells = [_try(lambda: table.getAccessibleAt(row, column)) for column in range(columns)]
            return join([name(c) or text_of(c) for c in cells if c is not None]) or "blank"
    return name(obj) or text_of(obj) or "blank"


def describe_item(obj):
    place = position(obj)
    parts = [item_text(obj)]
    if role(obj) not in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL,
                         pyatspi.ROLE_TABLE_ROW, pyatspi.ROLE_TREE_ITEM):
        parts.append(role_name(obj))
    parts += state_words(obj)
    if place:
        parts.append(f"{place[0]} of {place[1]}")
    return join(parts)


def current_item(container):
    """The selected (else focused) item of a list or table."""
    selection = _try(lambda: container.querySelection())
    if selection is not None:
        chosen = _try(lambda: selection.getSelectedChild(0))
        if chosen is not None:
            return chosen
    for child in children(container)[:2000]:
        if states(child)(pyatspi.STATE_FOCUSED):
            return child
    return None


def combo_around(obj):
    """The combo box whose button or entry `obj` is, or None: GTK gives the focus
    to the part, and a screen reader reads the whole."""
    if role(obj) not in (pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT,
                         pyatspi.ROLE_ENTRY):
        return None
    holder = obj
    for _ in range(2):  # the button sits in a filler inside the combo box
        holder = _try(lambda: holder.parent)
        if role(holder) == pyatspi.ROLE_COMBO_BOX:
            return holder
    return None


def describe_control(obj):
    """What is read when `obj` takes the focus, and the list item it names."""
    kind = role(obj)
    if kind in ITEM_ROLES:
        return describe_item(obj), None
    combo = combo_around(obj)
    if combo is not None:
        return join([name(obj) or name(combo), role_name(combo), combo_choice(combo)]), None
    parts = label_and_name(obj) + [role_name(obj)] + state_words(obj)
    if kind in LIST_ROLES:
        item = current_item(obj)
        parts.append(describe_item(item) if item is not None else "empty")
        return join(parts), item
    parts.append(value_of(obj))
    return join(parts), None


def dialog_text(window):
    """The dialog's own text: its labels that belong to no control, in order."""
    texts = []
    stack = [window]
    seen = 0
    while stack and seen < 500:
        obj = stack.pop()
        seen += 1
        kind = role(obj)
        if kind in LABELLED_CONTROLS or kind in LIST_ROLES or kind in TEXT_ROLES:
            continue
        if kind in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC) and states(obj)(pyatspi.STATE_SHOWING):
            labels_control = any(r.getRelationType() == pyatspi.RELATION_LABEL_FOR
                                 for r in (_try(lambda: obj.getRelationSet(), []) or []))
            text = name(obj) or text_of(obj).strip()
            parent = _try(lambda: obj.parent)
            caption = role(parent) == pyatspi.ROLE_PANEL and name(parent) == text
            if text and not labels_control and not caption and text not in texts:
                texts.append(text)
        stack.extend(reversed(children(obj)))
    return texts if len(texts) <= MAX_DIALOG_LABELS else []


def describe_window(window):
    if role(window) in DIALOG_ROLES:
        texts = dialog_text(window)
        # An alert states its message as its description, as screen readers read it.
        description = (_try(lambda: window.description, "") or "").strip()
        if description and not any(description in text for text in texts):
            texts.append(description)
        return join([name(window), role_name(window)] + texts)
    return name(window)


def window_of(obj):
    for _ in range(200):
        if obj is None or role(obj) in WINDOW_ROLES:
            return obj
        obj = _try(lambda: obj.parent)
    return None


# ---- the reader ----

class Reader:
    def __init__(self, send):
        self.send = send
        self.focused = None
        self.window = None
        self.last = None  # (event, text, object) of the last reading
        self.focus_text = None  # what was read when the focus last moved
        self.focus_item = None  # the list item that reading named
        self.item_text = None  # and what was read of it
        # The first focus after a window comes to the front is read after the
        # window, not instead of it.
        self.window_just_read = False
        self.caret = None  # the focused text's caret offset, as last read
        self.typed = False  # the focused text changed since: its caret move is typing
        self.choice = None  # the focused combo box's choice, as last read

    def read(self, event, obj, text, interrupt=True):
        if not text or gone(obj):
            return
        if self.last and self.last[0] == event and self.last[1] == text and same(self.last[2], obj):
            return  # toolkits repeat events; a screen reader says it once
        self.last = (event, text, obj)
        self.send({"kind": "read", "event": event, "text": text, "interrupt": interrupt,
                   "pid": pid_of(obj)})

    def window_to_front(self, window):
        self.window = window
        self.focused = None  # back in a window, its focus is read again
        self.read("window", window, describe_window(window))
        self.window_just_read = True

    def on_window_activate(self, event):
        if not same(event.source, self.window):
            self.window_to_front(event.source)

    def on_focus(self, event):
        if event.detail1 != 1:
            return
        obj = event.source
        if role(obj) in WINDOW_ROLES:
            return
        # Read only from what holds the focus, as Orca does: a list refilled beside
        # the focused one moves its own cursor, which GTK reports as its row taking
        # the focus.
        container = _try(lambda: obj.parent)
        if role(container) in LIST_ROLES and not states(container)(pyatspi.STATE_FOCUSED):
            return
        window = window_of(obj)
        if window is not None and not same(window, self.window):
            # Focus can come before the window's own activation event.
            self.window_to_front(window)
        if role(self.focused) in LIST_ROLES and same(_try(lambda: obj.parent), self.focused):
            return self.read_item(obj)  # moving in the focused list
        if role(obj) in LIST_ROLES and same(obj, self.focused):
            # The toolkit said again that the list has the focus, an event that can
            # reach us after the arrows moved on: at most the row it is on now is news.
            item = current_item(obj)
            if item is not None:
                self.read_item(item)
            return
        text, item = describe_control(obj)
        if same(obj, self.focused) and text == self.focus_text:
            return  # the toolkit said again what it said before
        entering_group = radio_group(obj) and not same_group(obj, self.focused)
        self.focused, self.focus_text, self.focus_item = obj, text, item
        self.caret = _try(lambda: obj.queryText().caretOffset) if role(obj) in TEXT_ROLES else None
        self.typed = False
        combo = obj if role(obj) == pyatspi.ROLE_COMBO_BOX else combo_around(obj)
        self.choice = combo_choice(combo) if combo is not None else None
        if entering_group:
            text = join([group_name(obj), text])
        self.item_text = describe_item(item) if item is not None else None
        interrupt = not self.window_just_read
        self.window_just_read = False
        self.read("focus", obj, text, interrupt)

    def on_active_descendant(self, event):
        # A list that lost the focus (its window closing empties it) is not read.
        if not same(event.source, self.focused) or not states(event.source)(pyatspi.STATE_FOCUSED):
            return
        if event.any_data is not None:
            self.read_item(event.any_data)

    def read_item(self, item):
        text = describe_item(item)
        if same(item, self.focus_item) and text == self.item_text:
            return  # already read: with the list as it took the focus, or just now
        self.focus_item, self.item_text = item, text
        self.read("item", item, text)

    def on_name_changed(self, event):
        if same(event.source, self.focused):
            self.read("name", event.source, name(event.source))

    def on_value_changed(self, event):
        if same(event.source, self.focused) or same(_try(lambda: event.source.parent), self.focused):
            obj = self.focused
            if role(obj) not in TEXT_ROLES:  # typing is not read back
                self.read("value", obj, value_of(obj) or describe_control(obj)[0])

    def on_selection_changed(self, event):
        """A focused combo box's new choice (the arrows change it without opening
        it), as Orca reads it; its name and value events come with it or not at all."""
        combo = event.source
        if role(combo) != pyatspi.ROLE_COMBO_BOX:
            return
        if not (same(combo, self.focused) or same(combo_around(self.focused), combo)):
            return
        choice = combo_choice(combo)
        if choice and choice != self.choice:
            self.choice = choice
            self.read("value", combo, choice)

    def on_text_changed(self, event):
        if same(event.source, self.focused):
            self.typed = True

    def on_caret_moved(self, event):
        """The line at the caret when it moved to another line (Up, Down), else the
        character there (Left, Right), as a screen reader reads a moving caret."""
        obj = event.source
        if not same(obj, self.focused) or role(obj) == pyatspi.ROLE_PASSWORD_TEXT:
            return
        old, new = self.caret, event.detail1
        self.caret = new
        if self.typed:
            self.typed = False  # typing is not read back
            return
        if old is None or old == new:
            return
        text = _try(lambda: obj.queryText())
        if text is None:
            return
        line, start = caret_line(text, new)
        if start != caret_line(text, old)[1]:
            self.read("caret", obj, line[:MAX_VALUE_CHARS] if line.strip() else "blank")
        else:
            self.read("caret", obj, spoken_character(_try(lambda: text.getText(new, new + 1), "")))

    def read_all(self):
        """The read-all key: the focused text from the caret to its end."""
        obj = self.focused
        if obj is None or role(obj) not in TEXT_ROLES:
            return False
        text = _try(lambda: obj.queryText())
        if text is None:
            return False
        offset = _try(lambda: text.caretOffset, 0) or 0
        count = _try(lambda: text.characterCount, 0) or 0
        rest = _try(lambda: text.getText(offset, min(count, offset + MAX_READ_ALL_CHARS)), "")
        self.last = None  # asked for: read even when just read
        self.read("say-all", obj, rest.strip() or "blank")
        return True

    def on_key(self, event):
        if event.type == pyatspi.KEY_PRESSED_EVENT and event.id == READ_ALL_KEYSYM:
            try:
                return self.read_all()
            except Exception as error:
                print(f"atspi_reader: read all: {error}", file=sys.stderr, flush=True)
        return False

    def on_state_changed(self, event):
        obj = event.source
        if not same(obj, self.focused):
            return
        if role(obj) == pyatspi.ROLE_RADIO_BUTTON and not states(obj)(pyatspi.STATE_CHECKED):
            return  # another button of its group was chosen: that one is read
        words = state_words(obj)
        if words:
            self.read("state", obj, join(words))

    def on_event(self, event):
        kind = event.type
        try:
            if kind.startswith("window:activate"):
                self.on_window_activate(event)
            elif kind.startswith("object:state-changed:focused"):
                self.on_focus(event)
            elif kind.startswith("object:active-descendant-changed"):
                self.on_active_descendant(event)
            elif kind.startswith("object:property-change:accessible-name"):
                self.on_name_changed(event)
            elif kind.startswith("object:property-change:accessible-value") or \
                    kind.startswith("object:value-changed"):
                self.on_value_changed(event)
            elif kind.startswith("object:text-caret-moved"):
                self.on_caret_moved(event)
            elif kind.startswith("object:selection-changed"):
                self.on_selection_changed(event)
            elif kind.startswith("object:text-changed"):
                self.on_text_changed(event)
            elif kind.startswith("object:state-changed:"):
                self.on_state_changed(event)
        except Exception as error:  # one odd object must not end the reading
            print(f"atspi_reader: {kind}: {error}", file=sys.stderr, flush=True)


EVENTS = ["window:activate", "object:state-changed:focused",
          "object:active-descendant-changed", "object:property-change:accessible-name",
          "object:property-change:accessible-value", "object:value-changed",
          "object:state-changed:checked", "object:state-changed:pressed",
          "object:state-changed:expanded", "object:text-caret-moved",
          "object:text-changed:insert", "object:text-changed:delete",
          "object:selection-changed"]


def key_codes(keysym):
    """The display's hardware key codes for `keysym`; none without a display."""
    try:
        gi.require_version("Gdk", "3.0")
        from gi.repository import Gdk
        display = Gdk.Display.get_default() or Gdk.Display.open(os.environ.get("DISPLAY", ""))
        found, keys = Gdk.Keymap.get_for_display(display).get_entries_for_keyval(keysym)
        return sorted({key.keycode for key in keys}) if found else []
    except Exception as error:
        print(f"atspi_reader: no key codes for the read-all key: {error}", file=sys.stderr,
              flush=True)
        return []


def socket_sender(path):
    def send(request):
        line = (json.dumps(request, ensure_ascii=False) + "\n").encode()
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(2)
                s.connect(path)
                s.sendall(line)
                s.recv(256)  # the answer: the line is logged once it comes
        except OSError:
            pass  # the stand-in is not listening yet, or has gone
    return send


def main():
    path = os.environ.get("QUILMO_SCREEN_READER_SOCKET")
    if not path:
        print("atspi_reader: QUILMO_SCREEN_READER_SOCKET is not set", file=sys.stderr)
        return 2
    Atspi.set_timeout(CALL_TIMEOUT_MS, -1)
    reader = Reader(socket_sender(path))
    for event in EVENTS:
        pyatspi.Registry.registerEventListener(reader.on_event, event)
    # Taken before the program sees it (in a text it would type a plus), with or
    # without Num Lock.
    keys = []
    for code in key_codes(READ_ALL_KEYSYM):
        key = Atspi.KeyDefinition()
        key.keycode = code
        keys.append(key)
    if keys:  # only this key waits on the reader
        numlock = [1 << int(pyatspi.MODIFIER_NUMLOCK), 1 << 4]  # at-spi's bit and X's Mod2
        try:
            pyatspi.Registry.registerKeystrokeListener(
                reader.on_key, key_set=keys, mask=[0] + numlock,
                kind=(pyatspi.KEY_PRESSED_EVENT,), synchronous=True, preemptive=True)
        except Exception as error:  # the rest of the reading goes on without the key
            print(f"atspi_reader: no read-all key: {error}", file=sys.stderr, flush=True)
    parent = os.getppid()

    def parent_gone():
        if os.getppid() != parent:
            pyatspi.Registry.stop()
            return False
        return True
    GLib.timeout_add(500, parent_gone)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, lambda: pyatspi.Registry.stop())
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
