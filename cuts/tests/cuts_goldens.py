#!/usr/bin/python3
"""Writes the expected cuts data file and QuilmoPaths.ini for the fixture of
cuts_files_tests into the folder given, as Python's json and configparser write
them: the C++ writer must match these bytes."""

import configparser
import json
import os
import sys

HOME = "/home/tester"

ITEMS = [
    ("00000000000000000000000000000001", "Music", "/srv/music", "folder", "Work"),
    ("00000000000000000000000000000002", "music", '"%USERPROFILE%\\Music\\"', "folder", ""),
    ("00000000000000000000000000000003", "a = b", "/srv/a//b/", "folder", ""),
    ("00000000000000000000000000000004", " \t ", "/srv/blank", "folder", ""),
    ("00000000000000000000000000000005", "Caf\u00e9 Men\u00fc \U0001F600", "https://www.example.org/menu",
     "web", "Home"),
    ("00000000000000000000000000000006", "Budget", "/srv/budget.ods", "file", "Work"),
    ("00000000000000000000000000000007", "MUSIC", "/srv/loud", "folder", "work"),
]
CATEGORIES = ["Work", "work ", "", "Archive"]
CREATED = "2024-01-02 03:04:05"

# What the INI holds for each folder target once cleaned on this system.
CLEANED = {
    "/srv/music": "/srv/music",
    '"%USERPROFILE%\\Music\\"': HOME + "/Music",
    "/srv/a//b/": "/srv/a/b",
    "/srv/blank": "/srv/blank",
    "/srv/loud": "/srv/loud",
}


def safe_key(name):
    return " ".join(name.replace("=", " ").split())


def main(folder):
    names = []
    for name in CATEGORIES + [item[4] for item in ITEMS]:
        name = name.strip()
        if name and name.casefold() not in [n.casefold() for n in names]:
            names.append(name)
    data = {
        "version": 1,
        "categories": names,
        "items": [{"id": i, "name": n, "target": t, "kind": k, "category": c,
                   "created": CREATED, "updated": ""} for i, n, t, k, c in ITEMS],
    }
    with open(os.path.join(folder, "quilmo_cuts_data.json"), "w", newline="") as f:
        f.write(json.dumps(data, indent=2, ensure_ascii=True).replace("\n", "\r\n"))

    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini["FolderPaths"] = {}
    used = set()
    for _, name, target, kind, _ in ITEMS:
        if kind != "folder":
            continue
        base = safe_key(name) or "Unnamed folder"
        key, number = base, 2
        while key.casefold() in used:
            key, number = f"{base} ({number})", number + 1
        used.add(key.casefold())
        ini["FolderPaths"][key] = CLEANED[target]
    with open(os.path.join(folder, "QuilmoPaths.ini"), "w", encoding="utf-8", newline="\r\n") as f:
        ini.write(f, space_around_delimiters=False)


if __name__ == "__main__":
    main(sys.argv[1])
