#!/usr/bin/env python3
"""What the binaries that carry the C++ runtime inside them leave out, and what they say of
an exception nobody caught.

Usage: lean_binaries_test.py UNCAUGHT_THROW BINARY...

A process showing one dialog maps nearly all of each such binary, so its size is memory at
every start: none may bring in the runtime's locale machinery (pulled in by streams and
std::filesystem) or its name demangler (pulled in by the runtime's verbose terminate
handler). The terse handler that replaces the latter must still say what was thrown."""

import signal
import subprocess
import sys
import unittest

UNCAUGHT_THROW = sys.argv[1]
BINARIES = sys.argv[2:]

# Mangled names: std::locale::classic(), std::ios_base::Init::Init(), __cxa_demangle.
LEFT_OUT = {
    "_ZNSt6locale7classicEv": "the locale machinery",
    "_ZNSt8ios_base4InitC1Ev": "the standard streams",
    "__cxa_demangle": "the name demangler",
}


class LeanBinaries(unittest.TestCase):
    def test_no_binary_carries_the_locale_machinery_or_the_demangler(self):
        self.assertTrue(BINARIES)
        for binary in BINARIES:
            symbols = subprocess.run(["nm", "--defined-only", binary], capture_output=True,
                                     text=True, check=True).stdout.split()
            for name, what in LEFT_OUT.items():
                with self.subTest(binary=binary, name=name):
                    self.assertNotIn(name, symbols, f"{binary} carries {what}")

    def test_an_uncaught_exception_is_told_and_the_program_aborts(self):
        cases = [
            ([], "terminate called after throwing an exception: the marker of this throw\n"),
            (["int"], "terminate called after throwing an exception of a type of its own\n"),
        ]
        for arguments, said in cases:
            with self.subTest(arguments=arguments):
                run = subprocess.run([UNCAUGHT_THROW] + arguments, capture_output=True,
                                     text=True, check=False)
                self.assertEqual(run.returncode, -signal.SIGABRT)
                self.assertEqual(run.stderr, said)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
