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
