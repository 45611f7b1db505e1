# The peer figures of database_bench: the best of three runs of json.load,
# json.dump (the program's form) or sorted(key=strptime) of the date column.
import json
import sys
import time

path, what = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    doc = json.load(f)


def run():
    if what == "load":
        with open(path, encoding="utf-8") as f:
            json.load(f)
    elif what == "dump":
        with open(path + ".py", "w", encoding="utf-8", newline="") as f:
            f.write(json.dumps(doc, indent=2, ensure_ascii=True).replace("\n", "\r\n"))
    else:
        entries = doc["databases"][0]["entries"]
        sorted(entries, key=lambda e: time.strptime(e["values"]["field-2"], "%d/%m/%Y"))


times = []
for _ in range(3):
    start = time.perf_counter()
    run()
    times.append((time.perf_counter() - start) * 1000)
print(min(times))
