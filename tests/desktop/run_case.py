#!/usr/bin/python3
"""Runs one case of the host-level suite: the built host under its own X server and D-Bus
session, driven by keys and clicks, read back through its accessibility tree.

    run_case.py --list                      the cases CTest runs
    run_case.py CASE [--host PATH] [--artifacts DIR]

The host is --host, else $KV_HOST_BIN, else build/bin/korvane-host of this tree. A failing step
leaves a screenshot, the accessibility tree and the host's output in the artifacts folder
(default: host-cases/CASE under the current folder) and the exit status is 1.
A case on a PostgreSQL server of its own ("server": "postgres") exits with 77 (skipped, the
reason printed) where PostgreSQL's server programs are not installed; a clerk's case ("clerk")
does so without a test server (KV_PG_TEST). With KV_PG_REQUIRED=1 either is a failure.
Needs Debian's python3 (its pyatspi), Xvfb, dbus-daemon, at-spi2-core, xdotool and ImageMagick.
"""

import sys

sys.dont_write_bytecode = True  # the source folder stays free of caches

import argparse
import contextlib
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from cases import CASES, PENDING_FAULTS  # noqa: E402
from harness import Session, StepFailure, Unavailable  # noqa: E402
from shared_server import SharedServer  # noqa: E402
from steps import Runner  # noqa: E402

# What CTest counts as a skipped case (SKIP_RETURN_CODE in CMakeLists.txt).
SKIPPED = 77


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("case", nargs="?")
    p.add_argument("--list", action="store_true", help="print the cases CTest registers, one a line")
    p.add_argument("--host", default=os.environ.get("KV_HOST_BIN"))
    p.add_argument("--artifacts", help="where a failure leaves its evidence")
    a = p.parse_args()

    if a.list:
        print("\n".join(CASES))
        return 0
    table = {**CASES, **PENDING_FAULTS}
    if a.case not in table:
        p.error(f"unknown case {a.case!r}; cases: {', '.join(table)}")
    host = a.host or os.path.join(HERE, "..", "..", "build", "bin", "korvane-host")
    if not os.access(host, os.X_OK):
        p.error(f"no host program at {host} (give --host or KV_HOST_BIN)")
    case = table[a.case]
    artifacts = os.path.abspath(a.artifacts or os.path.join("host-cases", a.case))
    shutil.rmtree(artifacts, ignore_errors=True)
    os.makedirs(artifacts)

    print(f"case {a.case}: {case['about']}")
    try:
        with contextlib.ExitStack() as stack:
            shared = None
            if case.get("server") == "postgres":
                shared = stack.enter_context(SharedServer(artifacts))
            s = stack.enter_context(Session(os.path.abspath(host), case["args"], artifacts,
                                            case.get("screen", "1600x1000x24"), case.get("server_rows", ()),
                                            clerk=case.get("clerk"), shared_server=shared))
            try:
                Runner(s).run(case["steps"])
            except StepFailure:
                s.screenshot(os.path.join(artifacts, "failure.png"))
                s.dump_tree(os.path.join(artifacts, "accessibility-tree.txt"))
                raise
    except Unavailable as e:
        # Where the run was promised a PostgreSQL server (scripts/test), its lack is a failure.
        if os.environ.get("KV_PG_REQUIRED") == "1":
            print(f"FAILED {a.case}\n{e}", file=sys.stderr)
            return 1
        print(f"skipped {a.case}: {e}")
        return SKIPPED
    except StepFailure as e:
        print(f"FAILED {a.case}\n{e}\nevidence in {artifacts}", file=sys.stderr)
        return 1
    print(f"passed {a.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
