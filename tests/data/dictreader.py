# Reads each CSV file named on the command line with Python's csv.DictReader in its default
# dialect, the file opened as UTF-8 text with newline='' (line ends inside quoted fields kept as
# they stand), and writes a JSON list with, per file, its header and each row's values by name
# (null for a value the row lacks), or the error that stopped the reading.
import csv
import json
import sys

out = []
for path in sys.argv[1:]:
    try:
        with open(path, encoding="utf-8", newline="") as f:
            reader = csv.DictReader(f)
            rows = [{k: v for k, v in row.items() if k is not None} for row in reader]
            out.append({"file": path, "header": reader.fieldnames or [], "rows": rows})
    except Exception as e:  # the test compares failures too
        out.append({"file": path, "error": type(e).__name__ + ": " + str(e)})
json.dump(out, sys.stdout)
