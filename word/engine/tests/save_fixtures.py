#!/usr/bin/python3
"""Golden files and readings for QuilmoWord's saving tests, written from the file
formats themselves: the main document of a DOCX, a Word package with parts of its
own, what python-docx reads back, the members of an archive, and a formatted file
made by walking the text a character at a time."""

import hashlib
import json
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
SECTION = ('<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" '
           'w:bottom="1440" w:left="1440"/></w:sectPr>')


def document_xml(paragraphs):
    body = "".join(paragraphs) or "<w:p/>"
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            f'<w:document xmlns:w="{W}"><w:body>{body}{SECTION}</w:body></w:document>')


def bold_hi_document():
    """One paragraph: the bold run Hi in Arial at 12 points."""
    fonts = '<w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial"/>'
    run = (f'<w:r><w:rPr>{fonts}<w:sz w:val="24"/><w:szCs w:val="24"/><w:b/></w:rPr>'
           '<w:t xml:space="preserve">Hi</w:t></w:r>')
    return document_xml([f"<w:p>{run}</w:p>"])


def read_runs(path):
    import docx
    document = docx.Document(path)
    return [[{"text": run.text, "bold": bool(run.bold),
              "points": run.font.size.pt if run.font.size else None}
             for run in paragraph.runs] for paragraph in document.paragraphs]


def kept_package(path):
    """A Word package as another word processor leaves it: numbering, an image and
    its own styles, with the content types and relationships that name them."""
    content_types = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Default Extension="png" ContentType="image/png"/>'
        '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
        'officedocument.wordprocessingml.document.main+xml"/>'
        '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-'
        'officedocument.wordprocessingml.styles+xml"/>'
        '<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-'
        'officedocument.wordprocessingml.numbering+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    document_rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/styles" Target="styles.xml"/>'
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/numbering" Target="numbering.xml"/>'
        '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/image" Target="media/image1.png"/></Relationships>')
    styles = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:styles xmlns:w="{W}">'
              '<w:style w:type="paragraph" w:styleId="Theirs"><w:name w:val="Their own"/>'
              '</w:style></w:styles>')
    numbering = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                 f'<w:numbering xmlns:w="{W}"><w:abstractNum w:abstractNumId="7"/></w:numbering>')
    image = bytes(range(256)) * 4
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", content_types)
        archive.writestr("_rels/.rels", rels)
        archive.writestr("word/_rels/document.xml.rels", document_rels)
        archive.writestr("word/document.xml", document_xml(
            ['<w:p><w:r><w:t>Old text</w:t></w:r></w:p>']))
        archive.writestr("word/styles.xml", styles)
        archive.writestr("word/numbering.xml", numbering)
        archive.writestr("word/media/image1.png", image)


def members(path):
    with zipfile.ZipFile(path) as archive:
        return [[name, hashlib.sha256(archive.read(name)).hexdigest()]
                for name in archive.namelist()]


def formatted_file(request):
    """The formatted file of a text whose characters all have `face` and `size` and
    whose `bold` ranges are bold: every character asked in turn, as the format's
    description walks it, each line reporting an indent of 0."""
    text, name = request["text"], request["name"]
    base = {"face": request["face"], "size": request["size"]}

    def style_at(i):
        if text[i] in "\r\n":
            return {}
        style = {}
        if any(start <= i < end for start, end in request["bold"]):
            style["bold"] = True
        style.update(base)
        return style

    characters = []
    run_start, run_style = 0, None
    for i in range(len(text)):
        style = style_at(i)
        if i == 0:
            run_style = style
        elif style != run_style:
            if run_style:
                characters.append({"start": run_start, "end": i, "style": run_style})
            run_start, run_style = i, style
    if text and run_style:
        characters.append({"start": run_start, "end": len(text), "style": run_style})
    paragraphs, start = [], 0
    for line in text.split("\n"):
        paragraphs.append({"start": start, "end": start + len(line), "style": {"indent": 0}})
        start += len(line) + 1
    data = {"format": "Quilmo formatted file", "version": 1, "source_name": name,
            "text_sha256": hashlib.sha256(text.encode("utf-8")).hexdigest(),
            "character_ranges": characters, "paragraph_ranges": paragraphs}
    return json.dumps(data, indent=2).replace("\n", "\r\n")


def braille_export(tables, width, text):
    """lou_translate's forward translation, each line cut every `width` cells with
    the blanks before a cut dropped, and CR LF after every line."""
    import subprocess
    out = subprocess.run(["lou_translate", "--forward", tables], input=text.encode("utf-8"),
                         capture_output=True, check=True).stdout.decode("utf-8")
    lines = []
    for line in out.replace("\r\n", "\n").split("\n"):
        while len(line) > width:
            lines.append(line[:width].rstrip())
            line = line[width:]
        lines.append(line.rstrip())
    return "\r\n".join("\n".join(lines).rstrip().split("\n")) + "\r\n"


def main():
    command = sys.argv[1]
    if command == "bold-hi-document":
        sys.stdout.write(bold_hi_document())
    elif command == "read-runs":
        print(json.dumps(read_runs(sys.argv[2])))
    elif command == "kept-package":
        kept_package(sys.argv[2])
    elif command == "members":
        print(json.dumps(members(sys.argv[2])))
    elif command == "formatted-file":
        sys.stdout.write(formatted_file(json.load(sys.stdin)))
    elif command == "braille-export":
        sys.stdout.buffer.write(
            braille_export(sys.argv[2], int(sys.argv[3]), sys.stdin.read()).encode("utf-8"))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
