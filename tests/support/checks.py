"""What the Python test scripts share: one line per check, a skip that CTest counts as
skipped (exit 77) unless the run requires the suite, and the exit code.

    sys.path.insert(0, <tests/support>); from checks import check, skip, finish"""

import os

_results = []


def check(name, ok, detail=""):
    """Records and prints one check; returns whether it passed."""
    _results.append(bool(ok))
    print("%s: %s%s" % ("ok" if ok else "FAIL", name, (" (%s)" % detail) if detail else ""), flush=True)
    return bool(ok)


def skip(what, required_by):
    """Exit code for a suite that cannot run here: skipped (77), or failed when the
    environment variable required_by is "1" (a run that must not skip it)."""
    print("SKIPPED: %s" % what, flush=True)
    return 1 if os.environ.get(required_by) == "1" else 77


def finish():
    """Prints the tally; exit code 0 only when at least one check ran and none failed."""
    passed, failed = _results.count(True), _results.count(False)
    print("%d passed, %d failed" % (passed, failed), flush=True)
    return 0 if passed and not failed else 1
