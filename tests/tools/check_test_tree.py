#!/usr/bin/python3
"""The test tree as ctest sees it: every test carries its labels and the tests' environment, and the
selections README.md shows pick what they say.

    tests/tools/check_test_tree.py --ctest CTEST --build BUILD

Checks, from `ctest --show-only=json-v1`:
  - every test has labels; every GoogleTest test (one the discovery made: it runs its executable with
    --gtest_filter) has the two labels "unit" and its folder's;
  - every test but the package's runs with XDG_CACHE_HOME in BUILD/test-cache (the package's test runs
    the unpacked commands with folders of its own);
  - `-L unit` selects the GoogleTest tests and nothing else; `-L settings` the tests of tests/settings and
    nothing else; `-LE e2e` leaves out exactly the end-to-end scenarios.
Exit status: 0 passed, 1 failed (every mismatch listed).
"""
import argparse
import json
import os
import subprocess
import sys


def tests(ctest, build, *selection):
    out = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1", *selection],
                         capture_output=True, check=True).stdout
    found = {}
    for t in json.loads(out)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        found[t["name"]] = (t.get("command", []), props)
    return found


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--ctest", required=True)
    ap.add_argument("--build", required=True)
    a = ap.parse_args()
    failures = []
    everything = tests(a.ctest, a.build)
    cache = "XDG_CACHE_HOME=" + os.path.join(a.build, "test-cache")
    gtest = set()
    for name, (command, props) in everything.items():
        labels = props.get("LABELS", [])
        if not labels:
            failures.append(f"{name}: no labels")
        if any(arg.startswith("--gtest_filter=") for arg in command):
            gtest.add(name)
            if len(labels) != 2 or "unit" not in labels:
                failures.append(f"{name}: GoogleTest labels {labels}, not unit and its folder's")
        if name != "package" and cache not in props.get("ENVIRONMENT", []):
            failures.append(f"{name}: environment {props.get('ENVIRONMENT')} has no {cache}")
    if not gtest:
        failures.append("no GoogleTest tests discovered")

    def selection(what, got, want):
        if set(got) != set(want):
            extra, missing = sorted(set(got) - set(want)), sorted(set(want) - set(got))
            failures.append(f"{what}: {len(extra)} too many {extra[:5]}, {len(missing)} missing {missing[:5]}")
    selection("-L unit", tests(a.ctest, a.build, "-L", "unit"), gtest)
    settings = os.path.join(a.build, "tests", "test_settings")
    selection("-L settings", tests(a.ctest, a.build, "-L", "settings"),
              [n for n, (c, _) in everything.items() if c[:1] == [settings]])
    selection("-LE e2e", tests(a.ctest, a.build, "-LE", "e2e"),
              [n for n, (_, p) in everything.items() if "e2e" not in p.get("LABELS", [])])
    for f in failures:
        print(f)
    print(f"{len(everything)} tests, {len(gtest)} GoogleTest tests: {'passed' if not failures else 'FAILED'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
