#!/usr/bin/env python3
"""The room check on small trees: a downward include passes; an include of a room above, of a
room not listed, a folder the table does not name and a table that points upward each fail, also
when the include reaches the room through a relative path or comes from a room's subfolder."""
import pathlib
import subprocess
import sys
import tempfile

checker = pathlib.Path(sys.argv[1])
table = "low:\nmid: low\nhigh: low mid\nside: low\n"
cases = [
    ("downward includes", table, {"mid/A.cpp": '#include "low/B.h"\n#include "mid/A.h"\n'}, 0),
    ("an include of a room above", table, {"mid/A.cpp": '#include "high/C.h"\n'}, 1),
    ("an include of a room not listed", table, {"side/A.h": '#include "mid/A.h"\n'}, 1),
    ("a folder that is no room", table, {"extra/A.cpp": '#include "low/B.h"\n'}, 1),
    ("a table that points upward", "low: high\nhigh:\n", {"low/A.cpp": "\n"}, 1),
    ("relative includes within the room and downward", table,
     {"mid/A.cpp": '#include "./A.h"\n#include "../low/B.h"\n#include "mid/../low/B.h"\n',
      "mid/sub/C.cpp": '#include "../A.h"\n#include "./D.h"\n#include "../../low/B.h"\n'}, 0),
    ("a room above through ../", table, {"mid/A.cpp": '#include "../high/C.h"\n'}, 1),
    ("a room above through room/../", table, {"mid/A.cpp": '#include "low/../high/C.h"\n'}, 1),
    ("a room above through ./../", table, {"mid/A.cpp": '#include "./../high/C.h"\n'}, 1),
    ("a room above from a subfolder", table, {"mid/sub/A.cpp": '#include "../../high/C.h"\n'}, 1),
    ("a room above from a subfolder by name", table, {"mid/sub/A.cpp": '#include "high/C.h"\n'}, 1),
    ("an existing header of a room above", table,
     {"mid/A.cpp": '#include "../high/C.h"\n', "high/C.h": "\n"}, 1),
    ("an include that leaves src/", table, {"mid/A.cpp": '#include "../../third/X.h"\n'}, 1),
]
failed = 0
for name, rooms, files, expected in cases:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "src").mkdir()
        (root / "src" / "rooms.txt").write_text(rooms)
        for relative, text in files.items():
            path = root / "src" / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        code = subprocess.run([sys.executable, str(checker), str(root)], capture_output=True).returncode
        if code != expected:
            print(f"FAILED {name}: exit {code}, expected {expected}")
            failed += 1
print(f"{len(cases) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
