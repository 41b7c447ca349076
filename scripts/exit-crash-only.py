#!/usr/bin/env python3
"""Tells whether every failed test in a ctest JUnit report failed only because
the leak checker's stop-the-world tracer crashed while the process exited.

Such a test ran every check, passed them all, and then died in the leak check
at exit (seen after the embedded Firebird engine had run). Exits 0 when there
is at least one failure and all of them are of that kind, 1 otherwise; prints
the names of the failed tests.
"""
import sys
import xml.etree.ElementTree as ET

TRACER = "LeakSanitizer has encountered a fatal error"


def exit_crash_only(output: str) -> bool:
    return (TRACER in output and "[  PASSED  ]" in output and "[  FAILED  ]" not in output
            and "detected memory leaks" not in output)


def main() -> int:
    root = ET.parse(sys.argv[1]).getroot()
    failed = []
    for case in root.iter("testcase"):
        if case.get("status") in ("fail", "failed") or case.find("failure") is not None:
            out = "".join(e.text or "" for e in case.iter() if e.tag in ("system-out", "failure"))
            failed.append((case.get("name"), exit_crash_only(out)))
    for name, only in failed:
        print(f"{name}: {'leak checker crashed at exit' if only else 'failed'}")
    return 0 if failed and all(only for _, only in failed) else 1


if __name__ == "__main__":
    sys.exit(main())
