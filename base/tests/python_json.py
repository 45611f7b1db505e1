# Reference output for the JSON writer tests: reads cases from stdin and prints
# the list of what Python's json module writes for each.
# A case: {"value": V, "indent": N or null, "ensure_ascii": B, "crlf": B,
# "final_newline": B}; floats arrive as {"$f": "<hex>"} so every bit survives.
import json
import sys


def pairs(items):
    if len(items) == 1 and items[0][0] == "$f":
        return float.fromhex(items[0][1])
    return dict(items)


cases = json.loads(sys.stdin.buffer.read().decode("utf-8"), object_pairs_hook=pairs)
out = []
for case in cases:
    text = json.dumps(case["value"], indent=case["indent"], ensure_ascii=case["ensure_ascii"])
    if case.get("final_newline"):
        text += "\n"
    if case.get("crlf"):
        text = text.replace("\n", "\r\n")
    out.append(text)
sys.stdout.write(json.dumps(out))
