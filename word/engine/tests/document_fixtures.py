#!/usr/bin/python3
"""Fixtures of the document readers' tests, made with the tools users' files come
from (python3-docx, ReportLab, zipfile), and the golden reading of a Word package
written from the reader's rules with zipfile and ElementTree.

  document_fixtures.py make FOLDER     writes every fixture into FOLDER
  document_fixtures.py older-format FOLDER  the office suite's old.doc, made afresh
  document_fixtures.py docx-golden FILE  prints the golden JSON of a package
  document_fixtures.py edited-anywhere FILE  a document for edits at several places
  document_fixtures.py table-in-a-table FILE  a document with a table in a table cell
  document_fixtures.py anchored-paragraph FILE  a paragraph holding fields, a picture,
                                       a bookmark and comment and footnote anchors
  document_fixtures.py counts FILE     prints what a save must keep, as JSON
  document_fixtures.py office-rich-source FILE  a flat OpenDocument text with notes,
                                       comments, tracked changes, fields, a content
                                       control and a table in a table
  document_fixtures.py package-counts FILE  counts, with what the parts hold besides
  document_fixtures.py locked-pdf FILE  a PDF that needs the password "secret"
"""
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib
import xml.etree.ElementTree as ET
from pathlib import Path

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"


def q(name):
    return "{%s}%s" % (W, name)


# ---- the golden reading ----

def on_off(element):
    if element is None:
        return False
    value = element.get(q("val"), "true").casefold()
    return value not in ("0", "off", "none", "false")


def child_value(element, name):
    if element is None:
        return ""
    child = element.find(q(name))
    return "" if child is None else child.get(q("val"), "")


def run_style(run):
    style = {}
    props = run.find(q("rPr"))
    if props is None:
        return style
    if on_off(props.find(q("b"))):
        style["bold"] = True
    if on_off(props.find(q("i"))):
        style["italic"] = True
    if on_off(props.find(q("u"))):
        style["underline"] = True
    fonts = props.find(q("rFonts"))
    if fonts is not None:
        face = fonts.get(q("ascii")) or fonts.get(q("hAnsi")) or ""
        if face:
            style["face"] = face
    size = props.find(q("sz"))
    if size is not None:
        try:
            style["size"] = max(1, round(int(size.get(q("val"), "")) / 2))
        except ValueError:
            pass
    return style


def run_text(run):
    out = []
    for child in run:
        if child.tag == q("t"):
            out.append(child.text or "")
        elif child.tag == q("tab"):
            out.append("\t")
        elif child.tag == q("br"):
            out.append("\n")
    return "".join(out)


def paragraph_runs(paragraph):
    runs = []
    for child in paragraph:
        if child.tag == q("r"):
            runs.append((child, False))
        elif child.tag in (q("fldSimple"), q("hyperlink")):
            runs.extend((r, True) for r in child.iter(q("r")))
        elif child.tag == q("sdt"):
            content = child.find(q("sdtContent"))
            if content is not None:
                runs.extend((r, False) for r in content.iter(q("r")))
    return runs


def paragraph_line(paragraph, offset):
    line, ranges = "", []
    for run, link in paragraph_runs(paragraph):
        text = run_text(run)
        if not text:
            continue
        style = run_style(run)
        if link and style == {"underline": True}:
            style = {}
        if style:
            start = offset + len(line)
            ranges.append({"start": start, "end": start + len(text), "style": style})
        line += text
    return line, ranges


def paragraph_style(paragraph):
    style = {}
    props = paragraph.find(q("pPr"))
    if props is None:
        return style
    jc = child_value(props, "jc").casefold()
    if jc in ("center", "centre"):
        style["alignment"] = "centre"
    elif jc == "right":
        style["alignment"] = "right"
    elif jc in ("both", "distribute"):
        style["alignment"] = "justify"
    ind = props.find(q("ind"))
    if ind is not None:
        try:
            left = int(ind.get(q("left"), ""))
            if left > 0:
                style["indent"] = left
        except ValueError:
            pass
    return style


def heading_level(paragraph):
    style_id = re.sub(r"[\s_\-]", "", child_value(paragraph.find(q("pPr")), "pStyle")).casefold()
    match = re.fullmatch(r"heading([1-6])", style_id)
    return int(match.group(1)) if match else 0


def squeeze(text):
    return " ".join(text.split())


def cell_text(cell):
    """A cell's paragraphs and the tables in it, in order, their texts joined."""
    parts = []
    for part in cell:
        if part.tag == q("p"):
            parts.append(squeeze(paragraph_line(part, 0)[0]))
        elif part.tag == q("tbl"):
            parts.append(" ".join(text for row in table_rows(part) for text in row if text))
    return " ".join(p for p in parts if p)


def table_rows(table):
    rows = []
    for tr in table.findall(q("tr")):
        cells = [cell_text(tc) for tc in tr.findall(q("tc"))]
        if cells:
            rows.append(cells)
    return rows


def docx_golden(path):
    with zipfile.ZipFile(path) as archive:
        root = ET.fromstring(archive.read("word/document.xml"))
    body = root.find(q("body"))
    lines, chars, paras, headings, tables = [], [], [], [], []
    offset = 0
    for child in (list(body) if body is not None else []):
        if child.tag == q("p"):
            line, ranges = paragraph_line(child, offset)
            chars.extend(ranges)
            style = paragraph_style(child)
            if style:
                paras.append({"start": offset, "end": offset + len(line), "style": style})
            level, title = heading_level(child), squeeze(line)
            if level and title:
                headings.append({"position": offset, "level": level, "title": title})
            lines.append(line)
            offset += len(line) + 1
        elif child.tag == q("tbl"):
            rows = []
            rows = table_rows(child)
            if not rows:
                continue
            table = {"position": offset, "rows": len(rows), "columns": max(map(len, rows)),
                     "cells": []}
            for r, cells in enumerate(rows):
                line = ""
                for c, text in enumerate(cells):
                    if c:
                        line += "\t"
                    start = offset + len(line)
                    line += text
                    table["cells"].append({"start": start, "end": start + len(text), "row": r,
                                           "column": c, "text": text})
                lines.append(line)
                offset += len(line) + 1
            tables.append(table)
    return {"text": "\n".join(lines).rstrip("\n"), "character_ranges": chars,
            "paragraph_ranges": paras, "headings": headings, "tables": tables}


# ---- fixtures ----

def made_with_python_docx(folder):
    import docx
    from docx.enum.style import WD_STYLE_TYPE
    from docx.enum.text import WD_ALIGN_PARAGRAPH
    from docx.shared import Pt, Twips

    document = docx.Document()
    first = document.add_paragraph()
    first.add_run("Plain and ")
    first.add_run("bold").bold = True
    first.add_run(" text, ").italic = True
    for half_points in (21, 23, 1):
        run = first.add_run(f" size{half_points}")
        run.font.size = Pt(half_points / 2)
    underlined = first.add_run(" under")
    underlined.underline = True
    faced = first.add_run(" Arial")
    faced.font.name = "Arial"
    document.add_paragraph("Second level", style="Heading 2")
    document.styles.add_style("heading_3", WD_STYLE_TYPE.PARAGRAPH)
    document.styles.add_style("Heading-4", WD_STYLE_TYPE.PARAGRAPH)
    document.add_paragraph("Third   level", style="heading_3")
    document.add_paragraph("Fourth level", style="Heading-4")
    centred = document.add_paragraph("Centred and indented")
    centred.alignment = WD_ALIGN_PARAGRAPH.CENTER
    centred.paragraph_format.left_indent = Twips(720)
    document.add_paragraph("")
    table = document.add_table(rows=2, cols=3)
    for r, row in enumerate(table.rows):
        for c, cell in enumerate(row.cells):
            cell.text = f"r{r}c{c}"
    table.rows[1].cells[1].text = ""
    # The first row keeps two cells.
    tr = table.rows[0]._tr
    tr.remove(tr.findall(q("tc"))[-1])
    document.add_paragraph("After the table")
    document.add_paragraph("")
    document.add_paragraph("")
    document.save(folder / "python_docx.docx")


def tracked_by_python_docx(folder):
    """Tracked changes and a smart tag, as Word writes them, put into a python-docx file."""
    import docx
    from docx.oxml import parse_xml

    document = docx.Document()
    total = document.add_paragraph("The total is ")
    total._p.append(parse_xml(
        f'<w:ins xmlns:w="{W}" w:id="1" w:author="A" w:date="2024-01-01T00:00:00Z">'
        f'<w:r><w:t xml:space="preserve">not </w:t></w:r></w:ins>'))
    total._p.append(parse_xml(
        f'<w:del xmlns:w="{W}" w:id="2" w:author="A" w:date="2024-01-01T00:00:00Z">'
        f'<w:r><w:delText xml:space="preserve">quite </w:delText></w:r></w:del>'))
    total.add_run("final.")
    meet = document.add_paragraph("Meet me in ")
    meet._p.append(parse_xml(
        f'<w:smartTag xmlns:w="{W}" w:uri="urn:schemas-microsoft-com:office:smarttags" '
        f'w:element="City"><w:r><w:rPr><w:b/></w:rPr><w:t>London</w:t></w:r></w:smartTag>'))
    meet.add_run(" today.")
    document.save(folder / "tracked.docx")


HAND_DOCUMENT = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="%s" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<w:body>
<w:p><w:r><w:t xml:space="preserve">Before </w:t></w:r><w:sdt><w:sdtContent><w:r><w:rPr><w:b/></w:rPr><w:t>control</w:t></w:r></w:sdtContent></w:sdt><w:fldSimple w:instr="PAGE"><w:r><w:t xml:space="preserve"> field</w:t></w:r></w:fldSimple><w:hyperlink r:id="rId9"><w:r><w:rPr><w:u w:val="single"/></w:rPr><w:t xml:space="preserve"> link</w:t></w:r><w:r><w:rPr><w:b w:val="1"/><w:u w:val="single"/></w:rPr><w:t xml:space="preserve"> strong link</w:t></w:r></w:hyperlink></w:p>
<w:p><w:pPr><w:pStyle w:val="Heading1"/><w:jc w:val="both"/></w:pPr><w:r><w:t>Line one</w:t><w:br/><w:t>line two</w:t><w:tab/><w:t>tabbed</w:t></w:r></w:p>
<w:p><w:pPr><w:pStyle w:val="Heading7"/><w:ind w:left="-5"/></w:pPr><w:r><w:rPr><w:b w:val="0"/><w:i w:val="off"/><w:u w:val="none"/><w:sz w:val="x"/></w:rPr><w:t>Not a heading, no style</w:t></w:r></w:p>
<w:p><w:pPr><w:pStyle w:val="Title"/><w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:rFonts w:hAnsi="Liberation Serif"/><w:sz w:val="25"/></w:rPr><w:t>naïve café</w:t></w:r></w:p>
<w:sdt><w:sdtContent><w:p><w:r><w:t>body control is not read</w:t></w:r></w:p></w:sdtContent></w:sdt>
<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr></w:p>
<w:tbl><w:tr><w:tc><w:p><w:r><w:t>outer</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>nested</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc><w:tc><w:p><w:r><w:t>two  words</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>second</w:t></w:r></w:p></w:tc></w:tr><w:tr/></w:tbl>
<w:p><w:r><w:t>End</w:t></w:r></w:p>
</w:body></w:document>""" % W

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>"""


def zipped_by_hand(folder):
    with zipfile.ZipFile(folder / "hand.docx", "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", CONTENT_TYPES)
        archive.writestr("word/document.xml", HAND_DOCUMENT)


PACKAGE_RELATIONSHIPS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>"""


def nested_tables(depth, path):
    """A package of tables nested `depth` deep, which the office suite is slow over."""
    cell = "<w:p><w:r><w:t>deep</w:t></w:r></w:p>"
    body = "<w:tbl><w:tr><w:tc>" * depth + cell + "</w:tc></w:tr></w:tbl><w:p/>" * depth
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", CONTENT_TYPES)
        archive.writestr("_rels/.rels", PACKAGE_RELATIONSHIPS)
        archive.writestr("word/document.xml",
                         f'<w:document xmlns:w="{W}"><w:body><w:p><w:r><w:t>Top</w:t></w:r></w:p>'
                         f"{body}</w:body></w:document>")


def nested_rtf_tables(depth, path):
    """RTF tables of empty cells nested `depth` deep: no text for our parser, so the
    office suite reads it, slowly."""
    rows = "".join(r"\pard\intbl\itap%d\nestcell{\*\nesttableprops\trowd\itap%d\cellx%d\nestrow}"
                   r"{\nonesttables\par}" % (k, k, 9000 - 10 * k) for k in range(depth, 1, -1))
    with open(path, "w", encoding="ascii") as out:
        out.write(r"{\rtf1\ansi " + rows + r"\pard\intbl\cell\trowd\cellx9000\row\pard\par}")


def office_source(path):
    """A flat OpenDocument text with a header, a numbered list and a picture, for the
    office suite to make a Word document of."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))
    ns = {"office": "office:1.0", "style": "style:1.0", "text": "text:1.0",
          "fo": "xsl-fo-compatible:1.0", "draw": "drawing:1.0", "svg": "svg-compatible:1.0"}
    names = " ".join(f'xmlns:{k}="urn:oasis:names:tc:opendocument:xmlns:{v}"' for k, v in ns.items())
    with open(path, "w", encoding="utf-8") as out:
        out.write(
            f'<?xml version="1.0" encoding="UTF-8"?><office:document {names} office:version="1.3" '
            'office:mimetype="application/vnd.oasis.opendocument.text"><office:automatic-styles>'
            '<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm"'
            ' fo:page-height="29.7cm"/><style:header-style/></style:page-layout>'
            '<text:list-style style:name="L1"><text:list-level-style-number text:level="1" '
            'style:num-format="1" style:num-suffix="."/></text:list-style></office:automatic-styles>'
            '<office:master-styles><style:master-page style:name="Standard" '
            'style:page-layout-name="pm1"><style:header><text:p>The running header</text:p>'
            '</style:header></style:master-page></office:master-styles><office:body><office:text>'
            '<text:p>The opening paragraph.</text:p><text:list text:style-name="L1">'
            '<text:list-item><text:p>First item</text:p></text:list-item><text:list-item>'
            '<text:p>Second item</text:p></text:list-item></text:list><text:p><draw:frame '
            'draw:name="Dot" text:anchor-type="as-char" svg:width="0.5cm" svg:height="0.5cm">'
            f'<draw:image><office:binary-data>{base64.b64encode(png).decode()}'
            "</office:binary-data></draw:image></draw:frame> The picture's paragraph.</text:p>"
            "<text:p>The closing paragraph.</text:p></office:text></office:body></office:document>")


def office_rich_source(path):
    """A flat OpenDocument text with a heading, a numbered list, a footnote, a comment
    over words, a tracked insertion and deletion, PAGE and DATE fields, a content
    control, a table holding a table, and a run in a font and size of its own, for the
    office suite to make a Word document of."""
    ns = {"office": "office:1.0", "style": "style:1.0", "text": "text:1.0", "table": "table:1.0",
          "fo": "xsl-fo-compatible:1.0", "svg": "svg-compatible:1.0"}
    names = " ".join(f'xmlns:{k}="urn:oasis:names:tc:opendocument:xmlns:{v}"' for k, v in ns.items())
    names += (' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:loext="urn:org:'
              'documentfoundation:names:experimental:office:xmlns:loext:1.0"')
    info = ('<office:change-info><dc:creator>Ann</dc:creator><dc:date>2024-01-02T03:04:05'
            '</dc:date></office:change-info>')

    def table(name, rows):
        cells = "".join("<table:table-row>" + "".join(
            f'<table:table-cell office:value-type="string">{c}</table:table-cell>' for c in row)
            + "</table:table-row>" for row in rows)
        return (f'<table:table table:name="{name}"><table:table-column '
                f'table:number-columns-repeated="2"/>{cells}</table:table>')
    inner = table("Inner", [["<text:p>inner one</text:p>", "<text:p>inner two</text:p>"]])
    outer = table("Outer", [["<text:p>outer</text:p>" + inner, "<text:p>right</text:p>"],
                            ["<text:p>below left</text:p>", "<text:p>below right</text:p>"]])
    with open(path, "w", encoding="utf-8") as out:
        out.write(
            f'<?xml version="1.0" encoding="UTF-8"?><office:document {names} office:version="1.3" '
            'office:mimetype="application/vnd.oasis.opendocument.text">'
            '<office:font-face-decls><style:font-face style:name="DejaVu Serif" '
            'svg:font-family="\'DejaVu Serif\'"/></office:font-face-decls>'
            '<office:styles><style:style style:name="Heading_20_1" style:display-name="Heading 1" '
            'style:family="paragraph" style:default-outline-level="1"><style:text-properties '
            'fo:font-size="16pt" fo:font-weight="bold"/></style:style></office:styles>'
            '<office:automatic-styles><style:style style:name="T1" style:family="text">'
            '<style:text-properties style:font-name="DejaVu Serif" fo:font-size="9pt"/>'
            '</style:style><text:list-style style:name="L1"><text:list-level-style-number '
            'text:level="1" style:num-format="1" style:num-suffix="."/></text:list-style>'
            '</office:automatic-styles><office:body><office:text><text:tracked-changes>'
            f'<text:changed-region xml:id="ct1" text:id="ct1"><text:insertion>{info}'
            '</text:insertion></text:changed-region><text:changed-region xml:id="ct2" '
            f'text:id="ct2"><text:deletion>{info}<text:p>struck words</text:p></text:deletion>'
            '</text:changed-region></text:tracked-changes>'
            '<text:p>The opening paragraph.</text:p>'
            '<text:h text:style-name="Heading_20_1" text:outline-level="1">Section 1</text:h>'
            '<text:list text:style-name="L1"><text:list-item><text:p>First item</text:p>'
            '</text:list-item><text:list-item><text:p>Second item</text:p></text:list-item>'
            '</text:list><text:p>A note<text:note text:id="ftn1" text:note-class="footnote">'
            '<text:note-citation>1</text:note-citation><text:note-body><text:p>Noted.</text:p>'
            '</text:note-body></text:note> and <office:annotation office:name="c1"><dc:creator>'
            'Ann</dc:creator><dc:date>2024-01-02T03:04:05</dc:date><text:p>Said.</text:p>'
            '</office:annotation>a comment<office:annotation-end office:name="c1"/>.</text:p>'
            '<text:p>Kept <text:change-start text:change-id="ct1"/>inserted<text:change-end '
            'text:change-id="ct1"/> and <text:change text:change-id="ct2"/>gone.</text:p>'
            '<text:p>Page <text:page-number text:select-page="current">1</text:page-number> of '
            '<text:date text:date-value="2024-01-02">01/02/24</text:date> and '
            '<loext:content-control>a control</loext:content-control>.</text:p>' + outer +
            '<text:p><text:span text:style-name="T1">Small serif words.</text:span></text:p>'
            '<text:h text:style-name="Heading_20_1" text:outline-level="1">Section 2</text:h>'
            '<text:p>The closing paragraph.</text:p></office:text></office:body>'
            '</office:document>')


def locked_pdf(path):
    """A one-page PDF that opens only with the password "secret"."""
    from reportlab.pdfgen import canvas
    plain = Path(path).with_suffix(".plain.pdf")
    c = canvas.Canvas(str(plain))
    c.drawString(72, 720, "Locked words.")
    c.showPage()
    c.save()
    subprocess.run(["qpdf", "--encrypt", "secret", "secret", "256", "--", str(plain), str(path)],
                   check=True)
    plain.unlink()


def referenced(path):
    """A package whose main document refers to a header, list numbering and a picture."""
    r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    main = "application/vnd.openxmlformats-officedocument.wordprocessingml."
    item = ('<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/>'
            '<w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>%s</w:t></w:r></w:p>')
    picture = ('<w:p><w:r><w:drawing><wp:inline><wp:extent cx="95250" cy="95250"/>'
               '<wp:docPr id="1" name="Dot"/><a:graphic><a:graphicData uri="http://schemas.'
               'openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr '
               'id="1" name="dot.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip '
               'r:embed="rIdImg"/></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext '
               'cx="95250" cy="95250"/></a:xfrm><a:prstGeom prst="rect"/></pic:spPr></pic:pic>'
               '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>'
               '<w:r><w:t xml:space="preserve"> The picture\'s paragraph.</w:t></w:r></w:p>')
    document = (
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="{W}" '
        f'xmlns:r="{r}" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/'
        'wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>'
        '<w:p><w:r><w:t>The opening paragraph.</w:t></w:r></w:p>'
        + item % "First item" + item % "Second item" + picture
        + '<w:p><w:r><w:t>The closing paragraph.</w:t></w:r></w:p>'
        '<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/>'
        '<w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>')
    png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c63f8cfc0f01f0005000201f5c0d4b6"
                        "0000000049454e44ae426082")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml",
                         '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.'
                         'openxmlformats.org/package/2006/content-types"><Default Extension="rels" '
                         'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                         '<Default Extension="xml" ContentType="application/xml"/><Default '
                         'Extension="png" ContentType="image/png"/><Override PartName="/word/'
                         f'document.xml" ContentType="{main}document.main+xml"/><Override '
                         f'PartName="/word/header1.xml" ContentType="{main}header+xml"/><Override '
                         f'PartName="/word/numbering.xml" ContentType="{main}numbering+xml"/>'
                         '</Types>')
        archive.writestr("_rels/.rels", PACKAGE_RELATIONSHIPS)
        archive.writestr("word/_rels/document.xml.rels",
                         '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://'
                         'schemas.openxmlformats.org/package/2006/relationships">'
                         f'<Relationship Id="rIdH" Type="{rel}header" Target="header1.xml"/>'
                         f'<Relationship Id="rIdN" Type="{rel}numbering" Target="numbering.xml"/>'
                         f'<Relationship Id="rIdImg" Type="{rel}image" Target="media/dot.png"/>'
                         '</Relationships>')
        archive.writestr("word/document.xml", document)
        archive.writestr("word/header1.xml",
                         f'<w:hdr xmlns:w="{W}"><w:p><w:r><w:t>The running header</w:t></w:r>'
                         '</w:p></w:hdr>')
        archive.writestr("word/numbering.xml",
                         f'<w:numbering xmlns:w="{W}"><w:abstractNum w:abstractNumId="0"><w:lvl '
                         'w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText '
                         'w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId '
                         'w:val="0"/></w:num></w:numbering>')
        archive.writestr("word/media/dot.png", png)


def edited_anywhere(path):
    """A python-docx document with a title, a heading, a numbered list, a table, a field
    and a picture, for edits at several places."""
    import docx
    from docx.oxml import parse_xml
    from docx.shared import Pt

    document = docx.Document()
    document.add_paragraph("The opening paragraph.")
    document.add_paragraph("Section 1", style="Heading 1")
    document.add_paragraph("First item", style="List Number")
    document.add_paragraph("Second item", style="List Number")
    table = document.add_table(rows=2, cols=2)
    for r, row in enumerate(table.rows):
        for c, cell in enumerate(row.cells):
            cell.text = f"r{r}c{c}"
    field = document.add_paragraph("Page ")
    field._p.append(parse_xml(
        f'<w:fldSimple xmlns:w="{W}" w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple>'))
    png = Path(path).with_suffix(".png")
    png.write_bytes(bytes.fromhex(
        "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
        "1f15c4890000000d49444154789c63f8cfc0f01f0005000201f5c0d4b6"
        "0000000049454e44ae426082"))
    document.add_paragraph().add_run().add_picture(str(png))
    png.unlink()
    sized = document.add_paragraph().add_run("Sized middle.")
    sized.font.size = Pt(9)
    document.add_paragraph("The closing paragraph.")
    document.save(path)


def table_in_a_table(path):
    """A python-docx document whose table has a table in its first cell."""
    import docx

    document = docx.Document()
    document.add_paragraph("The opening paragraph.")
    outer = document.add_table(rows=1, cols=2)
    holder = outer.cell(0, 0)
    holder.text = "outer"
    inner = holder.add_table(rows=1, cols=2)
    inner.cell(0, 0).text = "inner one"
    inner.cell(0, 1).text = "inner two"
    outer.cell(0, 1).text = "right"
    document.add_paragraph("The closing paragraph.")
    document.save(path)


def anchored_paragraph(path):
    """A python-docx document whose second paragraph holds, between its words, a PAGE
    field, a DATE field of field characters, a picture, a bookmark, a comment's range
    and reference and a footnote reference, with the comment and footnote parts."""
    import docx
    from docx.opc.packuri import PackURI
    from docx.opc.part import Part
    from docx.oxml import parse_xml

    rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    types = "application/vnd.openxmlformats-officedocument.wordprocessingml."
    document = docx.Document()
    document.add_paragraph("The opening paragraph.")
    p = document.add_paragraph("Page ")
    p._p.append(parse_xml(
        f'<w:fldSimple xmlns:w="{W}" w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple>'))
    p.add_run(" dated ")
    for xml in ('<w:r><w:fldChar w:fldCharType="begin"/></w:r>',
                '<w:r><w:instrText xml:space="preserve"> DATE </w:instrText></w:r>',
                '<w:r><w:fldChar w:fldCharType="separate"/></w:r>',
                '<w:r><w:t>today</w:t></w:r>',
                '<w:r><w:fldChar w:fldCharType="end"/></w:r>'):
        p._p.append(parse_xml(xml.replace("<w:r>", f'<w:r xmlns:w="{W}">', 1)))
    p.add_run(" with ")
    png = Path(path).with_suffix(".png")
    png.write_bytes(bytes.fromhex(
        "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
        "1f15c4890000000d49444154789c63f8cfc0f01f0005000201f5c0d4b6"
        "0000000049454e44ae426082"))
    p.add_run().add_picture(str(png))
    png.unlink()
    p.add_run(" a ")
    p._p.append(parse_xml(f'<w:bookmarkStart xmlns:w="{W}" w:id="0" w:name="marked"/>'))
    p.add_run("mark")
    p._p.append(parse_xml(f'<w:bookmarkEnd xmlns:w="{W}" w:id="0"/>'))
    p.add_run(" and ")
    p._p.append(parse_xml(f'<w:commentRangeStart xmlns:w="{W}" w:id="0"/>'))
    p.add_run("a comment")
    p._p.append(parse_xml(f'<w:commentRangeEnd xmlns:w="{W}" w:id="0"/>'))
    p._p.append(parse_xml(f'<w:r xmlns:w="{W}"><w:commentReference w:id="0"/></w:r>'))
    p.add_run(" and a note")
    p._p.append(parse_xml(f'<w:r xmlns:w="{W}"><w:footnoteReference w:id="1"/></w:r>'))
    document.add_paragraph("The closing paragraph.")
    comments = (f'<w:comments xmlns:w="{W}"><w:comment w:id="0" w:author="A">'
                '<w:p><w:r><w:t>Said.</w:t></w:r></w:p></w:comment></w:comments>')
    footnotes = (f'<w:footnotes xmlns:w="{W}">'
                 '<w:footnote w:type="separator" w:id="-1"><w:p/></w:footnote>'
                 '<w:footnote w:type="continuationSeparator" w:id="0"><w:p/></w:footnote>'
                 '<w:footnote w:id="1"><w:p><w:r><w:t>Noted.</w:t></w:r></w:p></w:footnote>'
                 '</w:footnotes>')
    package = document.part.package
    for name, kind, xml in (("comments", "comments", comments),
                            ("footnotes", "footnotes", footnotes)):
        part = Part(PackURI(f"/word/{name}.xml"), types + kind + "+xml", xml.encode(), package)
        document.part.relate_to(part, rels + kind)
    document.save(path)


def counts(path):
    """What a save must keep, counted in the package as python-docx reads it."""
    import docx

    document = docx.Document(path)
    body = document.element.body
    xml = document.element.xml
    return {
        "tables": len(document.tables),
        "tables within": len(body.findall(".//" + q("tbl"))) - len(document.tables),
        "cells within": [inner_cell.text for t in document.tables for row in t.rows
                         for cell in row.cells for inner in cell.tables
                         for inner_row in inner.rows for inner_cell in inner_row.cells],
        "cells": [c.text for t in document.tables for row in t.rows for c in row.cells],
        "list items": sum(1 for p in document.paragraphs if p.style.name == "List Number"),
        "headings": [p.text for p in document.paragraphs if p.style.name.startswith("Heading")],
        "fields": len(body.findall(".//" + q("fldSimple"))),
        "field characters": [c.get(q("fldCharType")) for c in body.iter(q("fldChar"))],
        "field codes": [c.text for c in body.iter(q("instrText"))],
        "bookmarks": [b.get(q("name")) for b in body.iter(q("bookmarkStart"))],
        "comment anchors": sum(1 for name in ("commentRangeStart", "commentRangeEnd",
                                              "commentReference")
                               for _ in body.iter(q(name))),
        "footnote references": len(list(body.iter(q("footnoteReference")))),
        "pictures": xml.count("<a:blip "),
        "fonts": sorted({r.font.name for p in document.paragraphs for r in p.runs if r.font.name}),
        "sizes": sorted({r.font.size.pt for p in document.paragraphs for r in p.runs
                         if r.font.size}),
        "paragraphs": [p.text for p in document.paragraphs],
    }


def package_counts(path):
    """What a save must keep of a package another word processor wrote: the readings
    of counts, and in the parts themselves the footnotes and comments, the tracked
    insertions and deletions, the content controls, the numbered paragraphs, the
    heading styles and the font and size of every run that has them."""
    result = counts(path)
    with zipfile.ZipFile(path) as archive:
        names = set(archive.namelist())

        def part(name):
            return ET.fromstring(archive.read(name)) if name in names else ET.Element("none")
        body = part("word/document.xml")
        notes = part("word/footnotes.xml")
        remarks = part("word/comments.xml")

    def text_of(element):
        return "".join(t.text or "" for t in element.iter() if t.tag in (q("t"), q("delText")))
    result["footnotes"] = [text_of(n) for n in notes.iter(q("footnote")) if n.get(q("type")) is None]
    result["comments"] = [[c.get(q("author")), text_of(c)] for c in remarks.iter(q("comment"))]
    result["insertions"] = [text_of(e) for e in body.iter(q("ins"))]
    result["deletions"] = [text_of(e) for e in body.iter(q("del"))]
    result["content controls"] = [text_of(e) for e in body.iter(q("sdt"))]
    result["numbered"] = [text_of(p) for p in body.iter(q("p")) if p.find(".//" + q("numPr")) is not None]
    result["heading styles"] = [[p.find(q("pPr") + "/" + q("pStyle")).get(q("val")), text_of(p)]
                                for p in body.iter(q("p"))
                                if p.find(q("pPr") + "/" + q("pStyle")) is not None
                                and p.find(q("pPr") + "/" + q("pStyle")).get(q("val")).startswith("Heading")]
    runs = []
    for r in body.iter(q("r")):
        props = r.find(q("rPr"))
        face = props.find(q("rFonts")) if props is not None else None
        size = props.find(q("sz")) if props is not None else None
        if face is not None or size is not None:
            runs.append([text_of(r), face.get(q("ascii")) if face is not None else None,
                         size.get(q("val")) if size is not None else None])
    result["run fonts"] = runs
    return result


def presentation(folder):
    def slide(texts):
        runs = "".join(f"<a:p><a:r><a:t>{t}</a:t></a:r></a:p>" for t in texts)
        return (f'<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
                f'xmlns:a="{A}"><p:cSld><p:spTree><p:sp><p:txBody>{runs}</p:txBody></p:sp>'
                f'</p:spTree></p:cSld></p:sld>')
    with zipfile.ZipFile(folder / "slides.pptx", "w") as archive:
        archive.writestr("ppt/slides/slide10.xml", slide(["Third slide"]))
        archive.writestr("ppt/slides/slide1.xml", slide(["Welcome", "first   second"]))
        archive.writestr("ppt/slides/slide2.xml", slide([]))
        archive.writestr("ppt/notesSlides/notesSlide1.xml", slide(["Say hello"]))
        archive.writestr("ppt/slides/_rels/slide1.xml.rels", "<r/>")
        archive.writestr("xppt/slides/slide4.xml", slide(["not a slide"]))


def pdf(folder):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfgen import canvas
    pages = {1: ["Introduction", "This report opens here."], 3: ["The Scope", "What it covers."],
             4: ["Results follow."], 6: ["The end."]}
    c = canvas.Canvas(str(folder / "report.pdf"), pagesize=A4)
    for number in range(1, 7):
        y = 780
        for line in pages.get(number, []):
            c.drawString(72, y, line)
            y -= 20
        if number == 1:
            c.bookmarkPage("p1")
            c.addOutlineEntry("Introduction", "p1", level=0)
        if number == 3:
            c.bookmarkPage("p3")
            c.addOutlineEntry("Scope", "p3", level=1)
        c.showPage()
    c.save()


NCX = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd">
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>%s</navMap></ncx>"""


def epub(folder):
    count = 10
    manifest = "".join(f'<item id="c{n}" href="Text/ch{n}.xhtml" media-type="application/xhtml+xml"/>'
                       for n in range(1, count + 1))
    spine = "".join(f'<itemref idref="c{n}"/>' for n in range(1, count + 1))
    opf = (f'<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
           f'<manifest>{manifest}<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
           f'</manifest><spine toc="ncx">{spine}</spine></package>')
    points = "".join(
        f'<navPoint id="n{n}"><navLabel><text>Chapter {n}</text></navLabel>'
        f'<content src="Text/ch{n}.xhtml"/></navPoint>' for n in range(1, count + 1) if n != 2)
    points += ('<navPoint id="x"><navLabel><text>Spaced &amp; escaped</text></navLabel>'
               '<content src="Text/Chapter%20Eleven.xhtml#start"/></navPoint>')
    with zipfile.ZipFile(folder / "book.epub", "w") as archive:
        archive.writestr("mimetype", "application/epub+zip")
        archive.writestr("META-INF/container.xml",
                         '<?xml version="1.0"?><container version="1.0" '
                         'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                         '<rootfile full-path="OEBPS/content.opf" '
                         'media-type="application/oebps-package+xml"/></rootfiles></container>')
        archive.writestr("OEBPS/content.opf", opf.replace(
            "</manifest>", '<item id="c11" href="Text/Chapter%20Eleven.xhtml" '
                           'media-type="application/xhtml+xml"/></manifest>').replace(
            "</spine>", '<itemref idref="c11"/></spine>'))
        archive.writestr("OEBPS/toc.ncx", NCX % points)
        for n in range(1, count + 1):
            body = (f"<h2>Heading of {n}</h2><p>Words of chapter {n}.</p>" if n == 2
                    else f"<p>\tChapter {n}</p><p>Words of chapter {n}.</p>")
            archive.writestr(f"OEBPS/Text/ch{n}.xhtml",
                             f'<html xmlns="http://www.w3.org/1999/xhtml"><body>{body}</body></html>')
        archive.writestr("OEBPS/Text/Chapter Eleven.xhtml",
                         "<html><body><p>The eleventh has no title line.</p></body></html>")


def older_format(folder):
    """old.doc in FOLDER (emptied first): two paragraphs of plain text that the
    office suite saved in the older Word format, with a profile of its own."""
    folder = Path(folder)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    (folder / "old.txt").write_text("The older Word format.\nSecond paragraph here.\n")
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{folder / 'lo'}",
                    "--convert-to", "doc", "old.txt"], cwd=folder, check=True, timeout=300,
                   env=dict(os.environ, HOME=str(folder)), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    shutil.rmtree(folder / "lo", ignore_errors=True)
    if not (folder / "old.doc").is_file():
        raise SystemExit("the office suite made no old.doc")


def make(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    made_with_python_docx(folder)
    tracked_by_python_docx(folder)
    zipped_by_hand(folder)
    presentation(folder)
    pdf(folder)
    epub(folder)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "referenced":
        referenced(sys.argv[2])
    elif sys.argv[1] == "edited-anywhere":
        edited_anywhere(sys.argv[2])
    elif sys.argv[1] == "table-in-a-table":
        table_in_a_table(sys.argv[2])
    elif sys.argv[1] == "anchored-paragraph":
        anchored_paragraph(sys.argv[2])
    elif sys.argv[1] == "counts":
        json.dump(counts(sys.argv[2]), sys.stdout, ensure_ascii=False)
    elif sys.argv[1] == "nested-tables":
        nested_tables(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "older-format":
        older_format(sys.argv[2])
    elif sys.argv[1] == "office-source":
        office_source(sys.argv[2])
    elif sys.argv[1] == "locked-pdf":
        locked_pdf(sys.argv[2])
    elif sys.argv[1] == "office-rich-source":
        office_rich_source(sys.argv[2])
    elif sys.argv[1] == "package-counts":
        json.dump(package_counts(sys.argv[2]), sys.stdout, ensure_ascii=False)
    elif sys.argv[1] == "nested-rtf-tables":
        nested_rtf_tables(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "docx-golden":
        json.dump(docx_golden(sys.argv[2]), sys.stdout, ensure_ascii=False)
    else:
        raise SystemExit(__doc__)
