# Reference answers for the INI, CSV and date tests: reads a JSON list of
# requests on stdin and prints the list of what Python itself gives for each.
import configparser
import csv
import io
import json
import sys
import time


def ini(req):
    parser = configparser.RawConfigParser(delimiters=tuple(req["delimiters"]), strict=True)
    if not req["lower"]:
        parser.optionxform = str
    try:
        parser.read_file(io.StringIO(req["text"], newline=None))
    except configparser.Error:
        return None
    return {
        "sections": [[name, list(parser._sections[name].items())] for name in parser.sections()],
        "defaults": list(parser.defaults().items()),
    }


def csv_text(req):
    out = io.StringIO(newline="")
    writer = csv.writer(out)
    for row in req["rows"]:
        writer.writerow(row)
    return "\ufeff" + out.getvalue()


def date(req):
    try:
        t = time.strptime(req["text"], req["pattern"])
    except ValueError:
        return None
    return "%04d-%02d-%02d" % (t.tm_year, t.tm_mon, t.tm_mday)


kinds = {"ini": ini, "csv": csv_text, "date": date}
requests = json.loads(sys.stdin.buffer.read().decode("utf-8"))
sys.stdout.write(json.dumps([kinds[r["kind"]](r) for r in requests]))
