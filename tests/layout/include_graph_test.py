#!/usr/bin/env python3
"""The include drawing's check against small trees of its own: each case is one file that
includes another, compiled as one unit; the check must pass exactly the arrows that point
down, and name the one that does not."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                    "include-graph.py")

# (including file, included file, include dirs of the unit, arrow allowed)
CASES = [
    ("hosts/vornconfig/main.cpp", "qmdxsc32/include/qmdxsc32.h", ["qmdxsc32/include"], True),
    ("hosts/uninst/uninst.cpp", "purgex32/operations.h", ["purgex32"], True),
    ("qmdxsc32/logindlg.cpp", "peers/tolvak32/include/tolvak32.h", ["peers/tolvak32/include"],
     True),
    ("peers/qmdxvorn/qmdxvorn.cpp", "support/include/vorn/driver_requests.h", ["support/include"],
     True),
    ("peers/keymgrd/listener.cpp", "peers/keymgr_protocol/include/keymgr_wire.h",
     ["peers/keymgr_protocol/include"], True),
    ("peers/tolvak32/keymgr_cli.cpp", "peers/keymgr_protocol/include/keymgr_codes.h",
     ["peers/keymgr_protocol/include"], True),
    ("platform/views/gtk/src/gtk_view.cpp", "platform/user/include/winuser.h",
     ["platform/user/include"], True),
    ("platform/afx/src/wnd.cpp", "platform/user/include/winuser.h", ["platform/user/include"],
     True),
    ("platform/kernel/src/files.cpp", "platform/kernel/include/kernel/paths.h",
     ["platform/kernel/include"], True),
    ("tests/kernel/files_test.cpp", "platform/kernel/src/private.h", ["platform/kernel/src"],
     True),
    # Up, sideways, and a peer under the platform.
    ("platform/kernel/src/devices.cpp", "peers/qmdxvorn/include/vorn/driver_requests.h",
     ["peers/qmdxvorn/include"], False),
    ("support/include/vorn/win32.h", "peers/qmdxvorn/include/vorn/driver_requests.h",
     ["peers/qmdxvorn/include"], False),
    ("platform/user/src/window.cpp", "platform/afx/include/afxwin.h", ["platform/afx/include"],
     False),
    ("qmdxsc32/qmdxsc32.cpp", "purgex32/operations.h", ["purgex32"], False),
    ("peers/keymgrd/listener.cpp", "peers/tolvak32/include/tolvak32.h",
     ["peers/tolvak32/include"], False),
    ("hosts/uninst/uninst.cpp", "hosts/vornconfig/library.h", ["hosts/vornconfig"], False),
    ("support/tables.cpp", "platform/views/select/view_module.h", ["platform/views/select"],
     False),
    ("platform/secure/src/trusted_file.cpp", "platform/kernel/include/windows.h",
     ["platform/kernel/include"], False),
]


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def run_check(root, build):
    return subprocess.run([sys.executable, TOOL, build, "--source", root],
                          capture_output=True, text=True, check=False)


class IncludeGraphTest(unittest.TestCase):
    def check_case(self, including, included, dirs, allowed, through_header):
        with tempfile.TemporaryDirectory() as root:
            build = os.path.join(root, "build")
            os.makedirs(build)
            name = os.path.relpath(included, dirs[0])
            unit = including
            if through_header and including.endswith(".cpp"):
                # The arrow from a header the unit reaches, not from the unit itself.
                header = including[:-len(".cpp")] + "_part.h"
                write(root, header, f"#pragma once\n#include <{name}>\n")
                write(root, unit, f'#include "{os.path.basename(header)}"\n')
                including = header
            elif unit.endswith(".h"):
                unit = os.path.join(os.path.dirname(including), "unit.cpp")
                write(root, unit, f'#include "{os.path.basename(including)}"\n')
                write(root, including, f"#pragma once\n#include <{name}>\n")
            else:
                write(root, unit, f"#include <{name}>\n#include <vector>\n")
            write(root, included, "#pragma once\n")
            flags = " ".join(f"-I{os.path.join(root, d)}" for d in dirs)
            with open(os.path.join(build, "compile_commands.json"), "w",
                      encoding="utf-8") as out:
                json.dump([{"directory": build, "file": os.path.join(root, unit),
                            "command": f"c++ {flags} -c {os.path.join(root, unit)}"}], out)
            result = run_check(root, build)
            if allowed:
                self.assertEqual(result.returncode, 0, result.stderr)
            else:
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"{including} includes {included}", result.stderr)

    def test_arrows(self):
        for through_header in (False, True):
            for including, included, dirs, allowed in CASES:
                with self.subTest(including=including, included=included,
                                  through_header=through_header):
                    self.check_case(including, included, dirs, allowed, through_header)

    def test_unreadable_build_is_a_usage_error(self):
        with tempfile.TemporaryDirectory() as root:
            result = run_check(root, os.path.join(root, "missing"))
            self.assertEqual(result.returncode, 2)
            self.assertIn("compile_commands.json", result.stderr)


if __name__ == "__main__":
    unittest.main()
