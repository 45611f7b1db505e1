#!/usr/bin/python3
"""A plain GTK list of five columns with nothing of ours: the figure the file
manager's list is measured against. fm_plain_gtk_list.py ROWS shows ROWS rows
("Track <n>.mp3" and four columns like the file manager's), the cursor on the
first, the list focused."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    store = Gtk.ListStore(str, str, str, str, str)
    for i in range(rows):
        store.append([f"Track {i}.mp3", "mp3", "1 bytes", "28 December 2026, 13:15",
                      "28 December 2026, 13:15"])
    view = Gtk.TreeView(model=store)
    for column, title in enumerate(("Name", "Type", "Size", "Modified", "Created")):
        view.append_column(Gtk.TreeViewColumn(title, Gtk.CellRendererText(), text=column))
    view.set_cursor(Gtk.TreePath.new_first(), None, False)
    scrolled = Gtk.ScrolledWindow()
    scrolled.add(view)
    window = Gtk.Window(title="Plain five-column list")
    window.set_default_size(800, 500)
    window.add(scrolled)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    view.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main()
