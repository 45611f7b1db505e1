#!/usr/bin/python3
"""Golden values for QuilmoWord's engine tests, written from the rules as Python
states them: reads a JSON list of requests on stdin, writes the answers in order."""
import hashlib
import html
import json
import os
import re
import sys
from pathlib import Path

MARKS = re.compile("^\\s*(?:\ufeff|\u00ff\u00fe|\u00fe\u00ff|\u00ef\u00bb\u00bf)+")


def strip_visible_bom_artifacts(text):
    return MARKS.sub("", text)


def document_key(path):
    if not path:
        return "untitled"
    try:
        resolved = os.path.realpath(os.path.abspath(path))
    except OSError:
        resolved = path
    return hashlib.sha1(resolved.encode("utf-8")).hexdigest()


def recent_file_limit(settings):
    value = settings.get("recent_file_count", 10) or 10
    try:
        count = int(value)
    except (TypeError, ValueError):
        count = 10
    return max(5, min(50, count))


def backup_file_stem(path):
    stem = (Path(path).stem or "document") if path else "Untitled"
    stem = re.sub(r"[^A-Za-z0-9._ \-]+", "_", stem).strip() or "document"
    return stem[:80]


def read_text_file(path):
    data = Path(path).read_bytes()
    sample = data[2:80]
    text = None
    for mark, highs in ((b"\xff\xfe", sample[1::2]), (b"\xfe\xff", sample[0::2])):
        if data.startswith(mark) and highs.count(0) >= max(2, len(highs) // 3):
            text = data.decode("utf-16", errors="replace")
            break
    if text is None:
        for encoding in ("utf-8-sig", "cp1252"):
            try:
                text = data.decode(encoding)
                break
            except UnicodeDecodeError:
                pass
        else:
            text = data.decode("utf-8", errors="replace")
    return strip_visible_bom_artifacts(text)


def normalize_editable_text(text):
    text = strip_visible_bom_artifacts(text)
    for old, new in (("\r\r\n", "\n"), ("\r\n", "\n"), ("\r", "\n"), ("\ufeff", ""), ("\x00", "")):
        text = text.replace(old, new)
    return text


def find_source(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "^" and i + 1 < len(text):
            code = text[i + 1]
            if code in "pP":
                out.append(r"(?>\r\n|\r|\n)")
                i += 2
                continue
            if code in "tT":
                out.append(r"\t")
                i += 2
                continue
            if code == "^":
                out.append(r"\^")
                i += 2
                continue
        out.append(re.escape(c))
        i += 1
    return "".join(out)


def expand_replacement(text, document):
    newline = "\r\n" if "\r\n" in document else "\r" if "\r" in document else "\n"
    out, i = [], 0
    while i < len(text):
        if text[i] == "^" and i + 1 < len(text) and text[i + 1] in "pPtT^":
            out.append({"p": newline, "t": "\t", "^": "^"}[text[i + 1].lower()])
            i += 2
            continue
        out.append(text[i])
        i += 1
    return "".join(out)


def replace_all(find, replacement, document):
    expanded = expand_replacement(replacement, document)
    text, count = re.subn(find_source(find), lambda m: expanded, document, flags=re.I)
    return {"text": text, "count": count}


def html_to_text(value):
    value = re.sub(r"<br\s*/?>", "\n", value, flags=re.I)
    value = re.sub(r"</p\s*>", "\n\n", value, flags=re.I)
    value = re.sub(r"</h[1-6]\s*>", "\n\n", value, flags=re.I)
    value = re.sub(r"<script\b[^>]*>.*?</script>", "", value, flags=re.I | re.S)
    value = re.sub(r"<style\b[^>]*>.*?</style>", "", value, flags=re.I | re.S)
    value = re.sub(r"<[^>]*>", "", value)
    return html.unescape(value)


def settings_json(value):
    return json.dumps(value, indent=2).replace("\n", "\r\n")


def answer(request):
    op, arg = request["op"], request.get("arg")
    if op == "document_key":
        return document_key(arg)
    if op == "recent_file_limit":
        return recent_file_limit(arg)
    if op == "backup_file_stem":
        return backup_file_stem(arg)
    if op == "read_text_file":
        text = read_text_file(arg)
        return {"text": text, "editable": normalize_editable_text(text)}
    if op == "replace_all":
        return replace_all(*arg)
    if op == "html_to_text":
        return html_to_text(arg)
    if op == "settings_json":
        return settings_json(arg)
    raise ValueError(op)


json.dump([answer(r) for r in json.load(sys.stdin)], sys.stdout)
