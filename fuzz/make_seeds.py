#!/usr/bin/env python3
"""Writes a seed corpus per fuzz target: valid inputs of each kind and the edge
cases their readers have met, small so the fuzzer mutates from real shapes."""
import io
import json
import os
import struct
import sys
import zipfile


def id3_frame(frame_id, body, version):
    size = len(body)
    if version == 4:
        size_bytes = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    else:
        size_bytes = struct.pack(">I", size)
    return frame_id + size_bytes + b"\x00\x00" + body


def id3_tag(version, frames):
    body = b"".join(frames) + b"\x00" * 16
    size = len(body)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3" + bytes([version, 0, 0]) + syncsafe + body + b"\xff\xfb\x90\x00" + b"\x00" * 64


def chapter(element, start, end, title, version):
    title_frame = id3_frame(b"TIT2", b"\x03" + title.encode() , version)
    body = element + b"\x00" + struct.pack(">IIII", start, end, 0xFFFFFFFF, 0xFFFFFFFF) + title_frame
    return id3_frame(b"CHAP", body, version)


def zip_bytes(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            archive.writestr(name, data)
    return out.getvalue()


FEED = """<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd">
<channel><title>Morning News</title><description>Daily &amp; short</description>
<item><title>Episode 1: news</title><pubDate>Tue, 01 Dec 2026 06:00:00 GMT</pubDate>
<enclosure url="https://example.invalid/1.mp3" length="100" type="audio/mpeg"/>
<itunes:duration>01:02:03</itunes:duration><description><![CDATA[<p>Notes <b>bold</b></p>]]></description></item>
<item><title>Episode 2</title><enclosure url="https://example.invalid/2.mp3"/><itunes:duration>75</itunes:duration></item>
</channel></rss>
"""

ATOM = """<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>Atom</title>
<entry><title>One</title><link rel="enclosure" href="https://example.invalid/a.mp3"/><updated>2026-01-01T00:00:00Z</updated></entry></feed>
"""

SEEDS = {
    "json": [
        b'{"a": [1, 2.5, -3e2, true, false, null], "b": {"c": "\\u00e9\\ud83d\\ude00"}}',
        b'\xef\xbb\xbf{"bom": 1}',
        b"[NaN, Infinity, -Infinity, 12345678901234567890]",
        b'{"a": 1, "a": 2}',
        b"[" * 50 + b"]" * 50,
        b'"\\ud800"',
    ],
    "ini": [
        b"[Desktop Entry]\nName=Editor\nName[de]=Bearbeiter\nExec=editor %f %i %c %k\nHidden=false\n",
        b"; comment\n[Settings]\nvolume: 50\nkey = value with = sign\n\n[Other]\nx=\\\n",
        b"text before a section\n[a]\n[a]\n",
    ],
    "command_line": [
        b'"C:\\Program Files\\App\\app.exe" /flag "quoted arg" a\\\\"b',
        b"https://user:pass@example.invalid:8080/path%20x?q=1&r=%E2%82%AC#frag",
        b"&amp;&lt;&#x1F600;&#65;&nbsp;&unknown;",
    ],
    "outside_xml": [
        b'<?xml version="1.0"?><w:document xmlns:w="urn:w"><w:body><w:p><w:r><w:t>Hi</w:t></w:r></w:p></w:body></w:document>',
        b'<!DOCTYPE a [<!ENTITY e "x"><!ENTITY f "&e;&e;">]><a>&f;</a>',
        b'<!DOCTYPE a [<!ENTITY x SYSTEM "file:///etc/passwd">]><a>&x;</a>',
        b"<p>Text <b>bold</b> tail.</p>",
    ],
    "zip": [
        zip_bytes([("word/document.xml", "<w:document/>"), ("[Content_Types].xml", "<Types/>")]),
        zip_bytes([("../escape.txt", "x"), ("/abs/x.txt", "y"), ("C:/z.txt", "z")]),
        zip_bytes([("big.txt", "a" * 100000)]),
    ],
    "legacy_calendar": [
        b"Entry1=1|10:00|11:00|Dentist|Bring the card|0|15\n",
        b"Entry2=31|23:30|00:30|Late|x|1|0\nEntry3=|||\n",
        b"Entry4=" + b"|" * 200 + b"\n",
    ],
    "holiday_answer": [
        json.dumps([{"date": "2026-12-25", "localName": "Christmas Day", "name": "Christmas Day",
                     "countryCode": "GB", "types": ["Public"]},
                    {"date": "2026-04-03", "localName": "Good Friday", "name": "Good Friday",
                     "types": ["Public", "Optional"]}]).encode(),
        b"[]",
        b'{"error": "no such country"}',
    ],
    "id3_chapters": [
        id3_tag(3, [chapter(b"ch0", 0, 60000, "Intro", 3), chapter(b"ch1", 60000, 120000, "Part two", 3)]),
        id3_tag(4, [chapter(b"ch0", 0, 1000, "One", 4), chapter(b"ch1", 1000, 2000, "Two", 4)]),
        id3_tag(4, [id3_frame(b"CTOC", b"toc\x00\x03\x02ch0\x00ch1\x00", 4)]),
    ],
    "podcast_feed": [FEED.encode(), ATOM.encode(), b"<rss><channel></channel></rss>"],
    "show_notes": [
        b"<p>Hello <a href='x'>link</a></p><br/><ul><li>one</li></ul>",
        b"<!--<script>alert(3)//--> After nesting",
        b"<script>var a = '</p>';</script><style>p{}</style>Text &amp; more",
        b"<!--> abrupt <!---> comment --!> end",
    ],
    "post_html": [
        b'<p>Hello <span class="h-card"><a href="https://x/@a">@<span>a</span></a></span></p><p>Second</p>',
        b'<p><span class="quote-inline">RE: <a href="https://x/1">https://x/1</a></span>Body</p>',
        b"<p></p>" * 200,
        b"\xe2\x80\xaeevil\xe2\x80\xac \x07bell <script>alert(1)</script>",
    ],
}


def picked(choice, data):
    """An input for a target whose first byte picks the reader."""
    return bytes([choice]) + data


def notes_tree(depth):
    node = {"id": "n0", "type": "note", "title": "Deep", "text": "x", "children": []}
    for level in range(1, depth):
        node = {"id": f"c{level}", "type": "category", "title": "C", "children": [node]}
    return {"items": [node], "expanded_categories": [], "cursor_positions": {}}


def jdump(value):
    return json.dumps(value, ensure_ascii=False).encode()


# Shapes every JSON data file reader meets: damage, a byte-order mark, the wrong
# kind of value, text that is not UTF-8, and nesting.
JSON_EDGES = [b"", b"\xef\xbb\xbf{}", b"[]", b'{"items": 5}', b"{\"a\": \"\xff\xfe\"}",
              b"{" * 40, b'[' * 600 + b']' * 600]

DATA_FILES = {
    "suite_data": [
        jdump({"items": [{"id": "c1", "type": "category", "title": "Work", "children": [
            {"id": "n1", "type": "note", "title": "Caf\u00e9", "text": "Line\nTwo",
             "note_links": [{"note_id": "n1"}]}]}],
            "expanded_categories": ["c1"], "cursor_positions": {"n1": 3}, "last_selected_id": "n1"}),
        jdump({"appointments": [{"id": "a1", "title": "Dentist", "date": "2026-12-01", "start": "10:00",
                                 "end": "11:00", "repeat": "monthly", "reminder": "15",
                                 "notes": "Bring; the, card\\"}],
               "tasks": [{"id": "t1", "title": "Pay", "status": "not_started", "due": "2026-12-31"}],
               "settings": {"week_start": "monday"}, "saved_at": "2026-12-01 10:00:00"}),
        jdump({"custom_fields": ["Birthday"], "contacts": [{"name": "Ann", "email": "a@x.invalid",
                                                          "Birthday": "1 May"}]}),
        jdump({"items": [{"id": 1, "name": "Editor", "target": "/usr/bin/editor", "kind": "file",
                          "category": "Tools", "created": "2026-01-01 00:00:00"}],
               "categories": ["Tools"], "version": 2}),
        jdump({"last_item_id": 1, "last_category": "Tools", "presets": [{"name": "A"}]}),
        jdump([{"name": "sig", "text": "Kind regards", "abbreviation": "kr", "category": "Mail",
                "enabled": True, "speech_mode": "name", "created": "2026-01-01", "updated": "2026-01-02"}]),
        jdump({"default_database_id": "d1", "databases": [{"id": "d1", "name": "Books", "fields": [
            {"name": "Title", "type": "text"}, {"name": "Read", "type": "date"},
            {"name": "Kind", "type": "choice", "choices": ["Novel", "Poem"]},
            {"name": "Pages", "type": "number", "multiline": False}],
            "entries": [{"id": "e1", "values": {"Title": "Emma", "Read": "2026-01-31", "Pages": "1e400"}}],
            "templates": [{"name": "Plain", "fields": []}]}]}),
        jdump({"custom": [{"name": "Web", "target": "https://x.invalid"}], "hidden": ["a"],
               "renamed": {"a": "B"}, "order": ["Web"], "cached_items": [{"name": "E", "target": "/e"}],
               "close_after_launch": True}),
        jdump({"items": [{"name": "Shut down", "target": "shutdown", "args": "", "confirm": True}],
               "seeded_defaults": ["shutdown"], "required_defaults_version": 3}),
        jdump({"1": {"title": "Editor", "process_name": "editor", "process_id": 42, "hwnd": 1,
                     "class_name": "Editor", "saved_at": 1767225600.5}, "11": {}}),
        jdump({"records": [{"kind": "startup_folder", "name": "a.desktop", "disabled_id": "folder_a",
                            "original_path": "/home/u/.config/autostart/a.desktop", "source": "user"}]}),
        jdump({"operation": "cut", "paths": ["/a", "/b"], "created": 1767225600.0}),
        jdump({"keyboard_shortcuts": {"copy": "Ctrl+C", "bad": "Ctrl+Alt+Shift+Win+"}, "view": "details"}),
        jdump({"data_location": "/tmp/elsewhere/QuilmoData/QuilmoConnect"}),
        jdump({"data_folder": "../../etc"}),
    ],
    "media_data": [
        jdump({"settings_version": 8, "volume": 80, "media_positions": {"/m/a.mp3": 1000},
               "media_bookmarks": {"/m/a.mp3": [{"name": "Chorus", "time": 61000}, {"name": " ", "time": -5}]},
               "media_notes": {"/m/a.mp3": [{"id": "1", "name": "N", "text": "t", "time": 5}]},
               "recording_schedules": [{"id": "s1", "start": "2026-12-01T18:05", "duration": 30,
                                        "repeat": "daily", "station_name": "Radio", "url": "https://r.invalid/s"},
                                       {"start": "2026-02-30T25:61:99.9999999", "duration": -1}]}),
        jdump([{"name": "News", "url": "https://feeds.invalid/news.xml"}, {"name": 5}]),
        jdump({"Road trip": ["/m/a.mp3", "https://s.invalid/x"], "Empty": []}),
        b"[Podcasts]\nMorning=https://feeds.invalid/m.xml\nBad=ftp://x\n\n[Other]\nx=y\n",
        jdump({"data_location": "/tmp/elsewhere/QuilmoData/MediaCentre"}),
    ],
    "social_data": [
        jdump({"accounts": {"https://m.test|1": {"timeline_order": ["Home", "Mentions", "User: bob", "Home"],
                                                 "dynamic_timelines": {"User: bob": {"kind": "user"}}}},
               "active_account": "https://m.test|1"}),
        jdump([{"platform": "mastodon", "instance": "https://m.test", "id": "1", "acct": "ann",
                "token": "secret-token"}, {"platform": "bluesky", "handle": "a.test", "did": "did:plc:x"}, 5]),
        jdump([{"id": "j1", "text": "Hello", "state": "queued", "attempts": 2, "next_try": 1767225600,
                "media": [{"path": "Outbox/Media/j1.png", "description": "x"}]}, "not a job"]),
        jdump({"account": "https://m.test|1", "timeline": "Home", "saved_at": "2026-12-01T10:00:00Z",
               "items": [{"id": "1", "created_at": "2026-03-01T10:00:00.000Z", "content": "<p>caf\u00e9</p>",
                          "account": {"id": "7", "acct": "bob"}}]}),
    ],
}


def zip_of(members):
    return zip_bytes(members)


DOCX = zip_of([("[Content_Types].xml", "<Types/>"), ("word/document.xml",
    '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
    '<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Title</w:t></w:r></w:p>'
    '<w:p><w:r><w:t xml:space="preserve">Body </w:t></w:r><w:r><w:tab/><w:t>tail</w:t></w:r></w:p>'
    '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>'),
    ("word/styles.xml", "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>")])
EPUB = zip_of([("mimetype", "application/epub+zip"),
    ("META-INF/container.xml", '<container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>'),
    ("OEBPS/content.opf", '<package><metadata><dc:title xmlns:dc="x">Book</dc:title></metadata><manifest>'
     '<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/><item id="ncx" href="toc.ncx" '
     'media-type="application/x-dtbncx+xml"/></manifest><spine toc="ncx"><itemref idref="c1"/><itemref idref="c1"/></spine></package>'),
    ("OEBPS/c1.xhtml", "<html><body><h1>One</h1><p>Text</p></body></html>"),
    ("OEBPS/toc.ncx", '<ncx><navMap><navPoint><navLabel><text>One</text></navLabel><content src="c1.xhtml"/></navPoint></navMap></ncx>')])
PPTX = zip_of([("ppt/slides/slide1.xml", '<p:sld xmlns:a="a" xmlns:p="p"><a:t>Slide text</a:t></p:sld>')])
PDF = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
       b"3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
       b"4 0 obj<</Length 44>>stream\nBT /F1 12 Tf 20 100 Td (Hello page) Tj ET\nendstream endobj\n"
       b"5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
       b"trailer<</Root 1 0 R>>\n%%EOF\n")
ENCRYPTED_PDF = PDF.replace(b"trailer<</Root 1 0 R>>",
    b"6 0 obj<</Filter/Standard/V 1/R 2/O(0123456789abcdef0123456789abcdef)/U(0123456789abcdef0123456789abcdef)/P -4>>endobj\n"
    b"trailer<</Root 1 0 R/Encrypt 6 0 R/ID[<00><00>]>>")
RTF = rb"{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\pard\b Bold\b0  and \'e9 \u8364? text\par{\*\ignored x}}"

def swapped(value):
    """A value of another kind than `value`, the way a hand-edited file gets one."""
    if isinstance(value, bool):
        return "true"
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, str):
        return 12345
    if isinstance(value, list):
        return {"0": value}
    if isinstance(value, dict):
        return list(value.values())
    return []


def swapped_leaves(value):
    if isinstance(value, dict):
        return {key: swapped_leaves(member) for key, member in value.items()}
    if isinstance(value, list):
        return [swapped_leaves(member) for member in value]
    return swapped(value)


def huge_numbers(value):
    """`value` with each number past every C++ integer, and a double's bound in each list."""
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return -(2 ** 64) if value < 0 else 2 ** 64
    if isinstance(value, dict):
        return {key: huge_numbers(member) for key, member in value.items()}
    if isinstance(value, list):
        return [huge_numbers(member) for member in value] + [PAST_DOUBLE]
    return value


# Python writes no number past a double: a mark put in its place after dumping.
PAST_DOUBLE = "\0past-double\0"


def with_huge_numbers(value):
    return jdump(huge_numbers(value)).replace(b'"\\u0000past-double\\u0000"', b"-1e400")


def deepened(value, depth=3000):
    """`value` with its first container member buried under `depth` arrays."""
    burial = "[" * depth + "0" + "]" * depth
    text = json.dumps(value, ensure_ascii=False)
    if isinstance(value, dict) and value:
        key = next(iter(value))
        text = json.dumps({key: "\0burial\0", **{k: v for k, v in value.items() if k != key}},
                          ensure_ascii=False)
        return text.replace('"\\u0000burial\\u0000"', burial).encode()
    return ("[" + burial + "," + text + "]").encode()


def bytes_damage(data):
    """Damage any stored file meets: cut short, bytes that are not UTF-8, UTF-16
    without a byte-order mark, and NULs."""
    text = data.decode("utf-8", "replace")
    middle = len(data) // 2
    return [
        data[:middle],
        data[:-1],
        data[:middle] + b"\xff\xfe\xc0\xaf\x80" + data[middle:],
        data.replace(b'"', b'"\xe2\x82', 1) + b"\xf0\x9f",
        text.encode("utf-16-le"),
        text.encode("utf-16-be"),
        b"\x00" + data,
        data[:middle] + b"\x00" + data[middle:],
        data + b"\x00" * 8,
    ]


def store_damage(data):
    """`bytes_damage`, and for a JSON document the wrong kinds at the top and in
    its members, deep nesting and numbers past every bound."""
    damage = bytes_damage(data)
    try:
        value = json.loads(data)
    except ValueError:
        return damage
    return damage + [jdump(v) for v in (
        swapped(value), "text", 7, None,
        {key: swapped(member) for key, member in value.items()} if isinstance(value, dict)
        else [swapped(member) for member in value] if isinstance(value, list) else value,
        swapped_leaves(value))] + [with_huge_numbers(value), deepened(value)]


def damaged_stores(documents):
    """Each store's valid document and every damage of it, under the store's pick."""
    return [picked(i, d) for i, doc in enumerate(documents) for d in [doc] + store_damage(doc)]


SEEDS.update(DATA_FILES)
SEEDS["suite_data"] = damaged_stores(SEEDS["suite_data"]) + \
    [picked(0, jdump(notes_tree(400)))] + [picked(i, e) for i in range(15) for e in JSON_EDGES[:3]]
SEEDS["media_data"] = damaged_stores(SEEDS["media_data"]) + \
    [picked(i, e) for i in range(5) for e in JSON_EDGES[:4]]
SEEDS["social_data"] = damaged_stores(SEEDS["social_data"]) + \
    [picked(i, e) for i in range(4) for e in JSON_EDGES[:4]]
SEEDS["media_lists"] = [
    picked(0, b"#EXTM3U\n#EXTINF:123,Artist - Title\n/music/a.mp3\nhttps://s.invalid/live\r\n\xefb.mp3\n"),
    picked(1, b"[playlist]\nFile1=https://s.invalid/a\nTitle1=A\nLength1=-1\nFile2=b.mp3\nNumberOfEntries=2\nVersion=2\n"),
    picked(2, b'<?xml version="1.0"?><opml version="2.0"><head><title>Feeds</title></head><body>'
              b'<outline text="Group"><outline type="rss" text="News" xmlUrl="https://f.invalid/n.xml"/></outline>'
              b'</body></opml>'),
    picked(3, b'<html><head><meta name="dc:title" content="Book"/><meta name="dc:creator" content="Author"/>'
              b'<title>Book</title></head><body><h1 class="title"><a href="s1.smil#t1">Chapter 1</a></h1></body></html>'),
    picked(4, b'<smil><body><seq><par id="p1"><text src="ncc.html#h1"/><audio src="a1.mp3" clip-begin="npt=0s"/>'
              b'</par><ref src="s1.smil#p1" title="Chapter"/></seq></body></smil>'),
    picked(5, b'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    TITLE "One"\n    PERFORMER "Band"\n    INDEX 01 00:00:00\n'
              b'  TRACK 02 AUDIO\n    INDEX 01 00:00:04\n'),
    picked(2, b'<!DOCTYPE opml [<!ENTITY x SYSTEM "file:///etc/passwd">]><opml><body><outline xmlUrl="&x;"/></body></opml>'),
]
SEEDS["markdown"] = [
    b"# Title\n\nSome *italic* and **bold** and `code`.\n\n- one\n- two\n  - nested\n\n1. first\n2. second\n\n"
    b"> quote\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode block\n```\n\n[link](https://x.invalid) <https://y.invalid>\n",
    b"*" * 2000 + b"_" * 2000,
    b"[" * 1000 + b"](" * 1000,
    b"\xef\xbb\xbf# caf\xe9\n",
    b"    indented\n\ttab\n\n\n\n" + b"> " * 500 + b"deep\n",
]
SEEDS["word_documents"] = [picked(0, DOCX), picked(1, EPUB), picked(2, PDF), picked(2, ENCRYPTED_PDF),
    picked(3, PPTX), picked(4, RTF), picked(4, b"{\\rtf1" + b"{" * 3000 + b"}" * 3000 + b"}"),
    picked(5, b'<?xml version="1.0"?><doc><p>Para</p><!-- c --><p>Two &amp; more</p></doc>'),
    picked(6, b"<html><body><p>Hello</p></body></html>\r\nLine\r"),
    picked(7, jdump({"text_sha256": "x", "ranges": [{"start": 0, "end": 4, "style": {"bold": True}}]})),
    picked(1, zip_of([("mimetype", "application/epub+zip"), ("META-INF/container.xml", "<container/>")]))]
SEEDS["braille"] = [b",! QUICK BR[N FOX JUMPS OV] ! LAZY DOG4\n", b"#ABC #1234 ,,CAPS\n\n\x0c", b"\xff\xfe\x00",
                    b"A" * 2000]
SEEDS["activation"] = [
    picked(0, b'{"token": "QuilmoWordActivate", "action": "open", "path": "/home/u/a.docx"}\n'),
    picked(0, b'  {"token": "QuilmoWordActivate", "social_draft_file": "/tmp/d.txt"}  '),
    picked(1, b"QuilmoNotesActivate\n"),
    picked(2, b'{"paths": ["/a.txt", ""], "compose_file": "/tmp/c.txt"}\n'),
    picked(2, b'{"action": "quilmoword_return", "token": "t", "text": "Hello"}\n'),
    picked(3, jdump({"action": "play_url", "url": "https://r.invalid/s", "station_name": "R",
                     "paths": ["/m/a.mp3"], "created": "2026-12-01 10:00:00", "sent_ms": 5})),
    picked(3, jdump({"mode": "files", "target": "/a", "created": "2026-12-31 23:59:59"})),
    picked(2, b"not json at all"),
]
STATUS = {"id": "1", "created_at": "2026-03-01T10:00:00.000Z", "content": "<p>Hi <a href=\"https://l.invalid\">link</a></p>",
          "account": {"id": "7", "acct": "bob", "display_name": "Bob", "url": "https://m.test/@bob"},
          "visibility": "public", "replies_count": 1, "reblogs_count": 2, "favourites_count": 3,
          "media_attachments": [{"type": "image", "description": "Cat"}],
          "poll": {"options": [{"title": "A", "votes_count": 1}], "votes_count": 1, "expired": False},
          "card": {"url": "https://c.invalid", "title": "Card"}, "mentions": [{"acct": "ann", "url": "https://m.test/@ann"}],
          "tags": [{"name": "tag", "url": "https://m.test/tags/tag"}], "application": {"name": "App"}}
quoted = dict(STATUS)
for _ in range(50):
    quoted = {"id": "q", "content": "<p>RE</p>", "account": {"acct": "x"}, "quote": {"state": "accepted", "quoted_status": quoted}}
FEED_ITEM = {"post": {"uri": "at://did:plc:x/app.bsky.feed.post/1", "cid": "c", "author": {"did": "did:plc:x", "handle": "a.test",
             "displayName": "A"}, "record": {"text": "Hello #tag @b.test https://l.invalid", "createdAt": "2026-01-01T00:00:00Z",
             "facets": [{"index": {"byteStart": 6, "byteEnd": 10}, "features": [{"$type": "app.bsky.richtext.facet#tag", "tag": "tag"}]}]},
             "embed": {"$type": "app.bsky.embed.images#view", "images": [{"alt": "Cat", "fullsize": "https://i.invalid/1"}]},
             "replyCount": 1, "repostCount": 0, "likeCount": 2, "indexedAt": "2026-01-01T00:00:01Z"},
             "reason": {"$type": "app.bsky.feed.defs#reasonRepost", "by": {"handle": "c.test"}}}
SEEDS["social_answers"] = [
    picked(0, jdump(STATUS)), picked(0, jdump(quoted)), picked(0, jdump({"reblog": STATUS, "account": {"acct": "r"}})),
    picked(0, jdump(dict(STATUS, content="<p></p>" * 2000))),
    picked(1, jdump({"type": "mention", "status": STATUS, "account": {"acct": "ann"}})),
    picked(2, jdump({"version": "4.5.0"})), picked(2, jdump({"version": "99999999999999999999.1"})),
    picked(3, jdump(FEED_ITEM)), picked(4, jdump({"reason": "like", "author": {"handle": "a.test"}, "record": {"text": "x"}})),
    picked(5, jdump({"id": "c1", "members": [{"handle": "a.test"}], "lastMessage": {"text": "Hi", "sentAt": "2026-01-01T00:00:00Z"}})),
]
SEEDS["cloud_answers"] = [
    picked(0, jdump({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Answer"}]}]})),
    picked(0, jdump({"output_text": "x", "output": [{"content": "not a list"}]})),
    picked(1, jdump({"status": "completed", "text": "Hello there", "utterances": [{"speaker": "A", "text": "Hello", "start": 0,
                     "end": 900}, {"speaker": "B", "text": "there", "start": 1000, "end": 2000}]})),
    picked(1, jdump({"error": "Bad key", "status": "error"})),
    picked(2, jdump({"status": {"code": 0, "msg": "Success"}, "metadata": {"music": [{"title": "Song", "artists": [{"name": "Band"}],
                     "album": {"name": "LP"}, "external_metadata": {"spotify": {"track": {"id": "1"}}}}]}, "uuid": "u-1"})),
    picked(2, jdump({"result": {"title": "<script>x</script>", "artist": "A&B", "song_link": "javascript:alert(1)"}})),
]
SEEDS["clipboard"] = [
    picked(0, b"copy\nfile:///home/u/a%20b.txt\nfile://localhost/tmp/c\nfile://other/x\n"),
    picked(0, b"cut\nfile:///a%00b\nfile:///%zz%4"),
    picked(1, b"# comment\r\nfile:///home/u/a.txt\r\nhttps://x.invalid/\r\n"),
    picked(2, b"/usr/bin/editor --flag"), picked(2, b"https://example.invalid/page"),
    picked(2, b"\"C:\\Program Files\\App\\app.exe\"\n"),
]

# The other files a program reads back (the old calendar, playlists, documents and
# the activation files handed between programs) meet the same damage.
SEEDS["legacy_calendar"] += [d for seed in SEEDS["legacy_calendar"] for d in bytes_damage(seed)]
for name in ("media_lists", "word_documents", "activation"):
    SEEDS[name] += [seed[:1] + d for seed in SEEDS[name] for d in bytes_damage(seed[1:])]


def argv(*arguments):
    """A command line as the program_arguments target takes it: the program's name,
    then each argument, NUL between them."""
    return b"\0".join(a if isinstance(a, bytes) else a.encode() for a in ("quilmo",) + arguments)


# Command lines as launchers, desktop entries and users give them, and their slips:
# a switch cut short or doubled, a value missing, '=' forms, words that are paths.
SEEDS["program_arguments"] = [
    argv(),
    argv("--help"),
    argv("-h"),
    argv("--new-from-clipboard", "--category", "Work"),
    argv("--new", "--name", "Milk", "--target", "https://example.com/a b"),
    argv("--from-clip", "--cat=Läden", "--kind=web", "--name-file", "/tmp/name.txt"),
    argv("--edit-text", "--view"),
    argv("--full", "--manager", "--sound"),
    argv("--startup-hidden", "--new-appointment"),
    argv("--new-task", "--new-appointment", "--startup-hidden"),
    argv("--location"),
    argv("--focus-location", "/home/user/My Documents"),
    argv("My", "Documents", "with", "blanks"),
    argv("--open-file", "/tmp/letter.docx"),
    argv("--social-draft-file", "/tmp/draft.txt"),
    argv("--social-draft-file=/tmp/draft.txt", "--open-file"),
    argv("--compose-from-file", "/tmp/post.txt", "a.jpg", "-x", "b.png"),
    argv("--compose-from-file=/tmp/post.txt"),
    argv("--play-url", "https://radio.example/jazz", "--station-name", "Jazz FM",
         "--station-category", "QuilmoSocial", "--player-only"),
    argv("--play-url"),
    argv("--play-files", "/music/a.mp3", "/music/b.flac", "--force-focus"),
    argv("--play-folder", "/music", "--show-main-window"),
    argv("--queue-file", "/music/c.ogg"),
    argv("--convert-file", "/music/d.wav", "--audio-converter"),
    argv("--edit-tags", "/music/e.mp3"),
    argv("--task", "Podcasts"),
    argv("--task=", "--start-minimized-to-tray"),
    argv("/music/only-a-file.mp3"),
    argv("--check-updates"),
    argv("--CHECK-BETA-UPDATES", "--check-updates"),
    argv("--quick-note"),
    argv("--", "--help"),
    argv("-", "=", "--=", "---"),
    argv("--name", ""),
    argv(b"\xff\xfe--help", b"--name=caf\xc3", "--station-name"),
]

def main():
    out = sys.argv[1]
    for target, inputs in SEEDS.items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for number, data in enumerate(inputs, 1):
            with open(os.path.join(folder, f"seed-{number:02d}"), "wb") as seed:
                seed.write(data)


if __name__ == "__main__":
    main()
