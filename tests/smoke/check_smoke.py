#!/usr/bin/env python3
"""Runs one self-check of the built program and checks what it printed.

The program runs as `zolv-tool --smoke-<mode>` with a fresh ZOLV_MOBILE_STORAGE, under the display
and JACK server of the test command (DISPLAY, JACK_DEFAULT_SERVER), and is killed after a time-out.
A check passes only when the exit code, the failure text on standard error and the values of the
report line on standard output are what the mode is expected to print: the exit code alone proves
nothing, since an unlisted mode runs the plain test and may exit 0 as well.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

INTERPRETATION_KEY = "interpretation"
# The exit code of a check skipped for a target this machine lacks (CTest's SKIP_RETURN_CODE).
SKIPPED = 77
LIFECYCLE_CHECKS = ("ten single-press runs: cold/warm, live/offline/paired, count/target changes, "
                    "delayed setup notifications")
RESTART_CHECKS = ("loading cancellation, live/offline/live reopening, edited state retained, "
                  "editor instance released")


def one_second_run(mode):
    """Values every self-check test run of the given execution mode prints."""
    return {"mode": mode, "manifest.duration": 1, "manifest.tail": 0.5}


# What each expectation requires:
#   exit      the exit code
#   stderr    a line that standard error must hold (debug builds of JUCE print there too)
#   stderr_absent  texts that no line of standard error may contain
#   report    False when no report line may be printed; else values by key path that must be equal
#   absent    key paths the report must not hold
#   contains  key path -> text that the JSON text of that value must contain
#   saved     values by key path of the run's mobile-report.json on disk (None: the key is absent)
#   at_least  key path -> the smallest number the report may hold there
#   files     files (relative to the storage root) the check must leave; the PNG previews among them
#             are kept in the --artefacts folder
#   empty     folders of the storage root that must hold nothing afterwards (or not exist)
OSCILLOGRAM_PREVIEWS = ["oscillogram-checks/" + name for name in
                        ("overview.png", "sample-detail.png", "phone-detail.png", "sample-stems.png")]
ALIGNMENT_PREVIEWS = ["analysis-alignment-checks/zero-%s-%d.png" % (scale, x)
                      for scale in ("0.6", "1.0", "2.0", "3.0") for x in (0, -17)]
LIVE_PREVIEWS = ["live-playback-checks/editor-keyboard.png"]
# The first recording's previews: every graph at every zoom choice in both layouts of the window.
ANALYSIS_PREVIEWS = ["analysis-checks/0-%s-%d-zoom-%d.png" % (layout, graph, zoom)
                     for layout in ("portrait", "landscape") for graph in range(4) for zoom in range(1, 5)]
EXPECTATIONS = {
    "layout": {
        "exit": 0,
        "report": {"status": "passed", "layouts": 9, "chrome": "disabled", "scroll": "passed", "plugin": "passed",
                   "multi_instance": "passed", "search": "passed"},
        # The text input steps need the main window's input focus: a skipped one fails the check.
        "stderr_absent": ["Layout check skipped: touch drags and text input focus"],
    },
    "plain": {
        "exit": 0,
        "report": {**one_second_run("offline"), "status": "measured", "manifest.tempo.mode": "steady"},
        "absent": ["lifecycle_checks", "restart_checks", "online"],
    },
    "variable-tempo": {
        "exit": 0,
        "report": {**one_second_run("offline"), "status": "measured", "manifest.tempo.mode": "variable",
                   "manifest.tempo.points.0.beat": 0, "manifest.tempo.points.0.bpm": 120,
                   "manifest.tempo.points.1.beat": 1, "manifest.tempo.points.1.bpm": 240},
        "absent": ["manifest.tempo.points.2"],
    },
    "compare": {
        "exit": 0,
        "report": {**one_second_run("compare"), "status": "measured", "online.mode": "live",
                   "result.mode": "offline"},
    },
    "live": {"exit": 0, "report": {**one_second_run("live"), "status": "measured"}, "absent": ["online"]},
    "stop-loading": {
        "exit": 1,
        "report": {**one_second_run("offline"), "status": "stopped", "result.frames": 0,
                   "stop_reason": "Smoke check: stopped while loading"},
    },
    "failure": {"exit": 1, "stderr": "Import a source file under 64 MiB first", "report": False},
    "interruption": {
        "exit": 0,
        "report": {**one_second_run("live"), "status": "inconclusive", "result.frames": 0},
        "contains": {"system_events": "Smoke check: real system interruption"},
    },
    "route-change": {
        "exit": 0,
        "report": {**one_second_run("live"), "status": "inconclusive", "result.frames": 0},
        "contains": {"system_events": "Smoke check: changed audio route"},
    },
    "lifecycle": {
        "exit": 0,
        "report": {"mode": "offline", "status": "measured", "lifecycle_checks": LIFECYCLE_CHECKS},
        "last_keys": [INTERPRETATION_KEY, "lifecycle_checks"],
        "contains": {"system_events": "Smoke check: delayed setup route notification"},
        "saved": {"lifecycle_checks": LIFECYCLE_CHECKS},
    },
    "play-plugin": {"exit": 0, "report": {**one_second_run("offline"), "status": "measured"}, "absent": ["online"],
                    "files": LIVE_PREVIEWS},
    "prepare-saved": {"exit": 0, "report": {"status": "passed", "prepare_saved": True}},
    "analysis": {
        "exit": 0,
        "report": {"status": "passed", "graphs": 4, "layouts": 2, "detail_pan": True},
        "at_least": {"signals": 1},
        "files": ["analysis-checks/inline-portrait-zoomed.png"] + ANALYSIS_PREVIEWS,
    },
    "restart": {
        "exit": 0,
        "report": {"mode": "live", "status": "measured", "restart_checks": RESTART_CHECKS},
        "saved": {"restart_checks": None},
    },
    "oscillogram": {
        "exit": 0,
        "report": {"status": "passed", "exact_samples": 128, "phase_step_sample": 4096, "last_peak": "preserved",
                   "nonfinite": "marked", "midi_edges": 2, "midi_cursor_delta_samples": 12,
                   "midi_cursor_delta_ms": 0.25, "onset_stem_delta_samples": 0},
        "files": OSCILLOGRAM_PREVIEWS,
    },
    "saved": {
        "exit": 0,
        "report": {"status": "passed", "plugin_name_in_tests": True, "recycle_restore_purge": True,
                   "compare_saved_tests": True},
        "empty": ["runs", "recycled"],
    },
    "analysis-alignment": {
        "exit": 0,
        "report": {"status": "passed", "rendered_alignment": "passed", "scales": 4, "pan_positions": 2},
        "files": ["analysis-alignment-checks/zero-source.svg"] + ALIGNMENT_PREVIEWS,
    },
}

MISSING = object()


def value_at(document, path):
    value = document
    for part in path.split("."):
        if isinstance(value, dict) and part in value:
            value = value[part]
        elif isinstance(value, list) and part.isdigit() and int(part) < len(value):
            value = value[int(part)]
        else:
            return MISSING
    return value


def same(actual, expected):
    if isinstance(expected, bool) or isinstance(actual, bool):
        return type(actual) is type(expected) and actual == expected
    return actual == expected


def report_line(stdout):
    """The one line of standard output that is a JSON object, or None; more than one is a fault."""
    reports = []
    for line in stdout.splitlines():
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            value = json.loads(line)
        except ValueError:
            continue
        if isinstance(value, dict):
            reports.append(value)
    if len(reports) > 1:
        raise AssertionError("more than one report line on standard output")
    return reports[0] if reports else None


def saved_report_of(storage, printed):
    """The mobile-report.json on disk of the run whose report was printed (same "created_at")."""
    runs = os.path.join(storage, "runs")
    for name in sorted(os.listdir(runs)) if os.path.isdir(runs) else []:
        path = os.path.join(runs, name, "mobile-report.json")
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                saved = json.load(f)
            if saved.get("created_at") == printed.get("created_at"):
                return saved
    raise AssertionError("no saved mobile-report.json under %s matches the printed report" % runs)


def check(expectation, mode, target, code, stdout, stderr, storage):
    problems = []
    if code != expectation["exit"]:
        problems.append("exit code %d, expected %d" % (code, expectation["exit"]))
    if "stderr" in expectation:
        text = expectation["stderr"]
        if text not in [line.rstrip("\r") for line in stderr.splitlines()]:
            problems.append("standard error lacks the line %r" % text)
    for text in expectation.get("stderr_absent", []):
        if text in stderr:
            problems.append("standard error holds %r" % text)

    report = report_line(stdout)
    wanted = expectation.get("report", {})
    if wanted is False:
        if report is not None:
            problems.append("a report line was printed")
        return problems
    if report is None:
        return problems + ["no report line on standard output"]

    wanted = dict(wanted)
    if target:
        wanted["manifest.instance_settings.0.target"] = target
    for path, value in wanted.items():
        actual = value_at(report, path)
        if actual is MISSING or not same(actual, value):
            problems.append("report %s is %r, expected %r" % (path, None if actual is MISSING else actual, value))
    for path in expectation.get("absent", []):
        if value_at(report, path) is not MISSING:
            problems.append("report holds %s" % path)
    for path, text in expectation.get("contains", {}).items():
        if text not in json.dumps(value_at(report, path)):
            problems.append("report %s does not mention %r" % (path, text))
    for path, least in expectation.get("at_least", {}).items():
        actual = value_at(report, path)
        if isinstance(actual, bool) or not isinstance(actual, (int, float)) or actual < least:
            problems.append("report %s is %r, expected at least %r" % (path, None if actual is MISSING else actual,
                                                                        least))
    last = expectation.get("last_keys")
    if last and list(report.keys())[-len(last):] != last:
        problems.append("report ends with keys %r, expected %r" % (list(report.keys())[-len(last):], last))
    for path in expectation.get("files", []):
        if not os.path.isfile(os.path.join(storage, path)):
            problems.append("the check left no %s" % path)
    for path in expectation.get("empty", []):
        folder = os.path.join(storage, path)
        if os.path.isdir(folder) and os.listdir(folder):
            problems.append("%s still holds %s" % (path, ", ".join(sorted(os.listdir(folder)))))
    if "saved" in expectation:
        saved = saved_report_of(storage, report)
        for path, value in expectation["saved"].items():
            actual = value_at(saved, path)
            if value is None and actual is not MISSING:
                problems.append("saved report holds %s" % path)
            elif value is not None and (actual is MISSING or not same(actual, value)):
                problems.append("saved report %s is %r, expected %r" % (path, actual, value))
    return problems


def keep_previews(expectation, storage, artefacts):
    """Copies the PNG previews the check wrote into the artefact folder, replacing older ones."""
    previews = [path for path in expectation.get("files", []) if path.endswith(".png")]
    if not previews:
        return
    shutil.rmtree(artefacts, ignore_errors=True)
    os.makedirs(artefacts)
    for path in previews:
        source = os.path.join(storage, path)
        if os.path.isfile(source):
            shutil.copy2(source, os.path.join(artefacts, os.path.basename(path)))


def install_plugin(plugin, home):
    """Copies a plug-in into the user plug-in folder of the given home: discovery lists it there."""
    plugin = os.path.abspath(plugin.rstrip("/"))
    folder = os.path.join(home, ".vst3" if plugin.endswith(".vst3") else ".vst")
    os.makedirs(folder)
    installed = os.path.join(folder, os.path.basename(plugin))
    if os.path.isdir(plugin):
        shutil.copytree(plugin, installed)
    else:
        shutil.copy2(plugin, installed)
    return installed


def newest_run(storage):
    """The newest run folder of a storage root (run folder names begin with their time), or None."""
    runs = os.path.join(storage, "runs")
    names = sorted(name for name in os.listdir(runs) if os.path.isdir(os.path.join(runs, name))) \
        if os.path.isdir(runs) else []
    return os.path.join(runs, names[-1]) if names else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--mode", required=True, help="the text after --smoke-")
    parser.add_argument("--expect", required=True, choices=sorted(EXPECTATIONS))
    parser.add_argument("--target", default="", help="ZOLV_SMOKE_TARGET; unset when empty")
    parser.add_argument("--plugin", default="",
                        help="a plug-in bundle or file installed where discovery finds it (a fresh HOME), "
                             "then the target")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--storage", default="",
                        help="this storage root, kept afterwards (a fresh one, removed on success, when empty)")
    parser.add_argument("--saved-run", action="store_true",
                        help="ZOLV_ANALYSIS_SMOKE_RUN names the newest run folder of the storage root")
    parser.add_argument("--artefacts", default="", help="a folder that receives the check's PNG previews")
    parser.add_argument("--skip-missing-target", action="store_true",
                        help="a target this machine may lack (a packaged plug-in): without it the check "
                             "is skipped with exit code %d" % SKIPPED)
    args = parser.parse_args()

    if args.skip_missing_target and args.target and not os.path.exists(args.target):
        print("SKIPPED: %s is not installed" % args.target)
        return SKIPPED

    if not os.environ.get("DISPLAY"):
        print("No DISPLAY: run the self-checks through ./scripts/test.sh", file=sys.stderr)
        return 1

    keep_storage = bool(args.storage)
    if keep_storage:
        os.makedirs(args.storage, exist_ok=True)
        storage = os.path.abspath(args.storage)
    else:
        storage = tempfile.mkdtemp(prefix="zolv-smoke-")
    environment = dict(os.environ, ZOLV_MOBILE_STORAGE=storage)
    environment.pop("ZOLV_SMOKE_TARGET", None)
    environment.pop("ZOLV_ANALYSIS_SMOKE_RUN", None)
    if args.saved_run:
        run = newest_run(storage)
        if run is None:
            print("no run folder under %s for --saved-run" % storage)
            return 1
        environment["ZOLV_ANALYSIS_SMOKE_RUN"] = run
    if args.plugin:
        args.target = install_plugin(args.plugin, os.path.join(storage, "home"))
        environment["HOME"] = os.path.join(storage, "home")
    if args.target:
        environment["ZOLV_SMOKE_TARGET"] = args.target
    command = [args.program, "--smoke-" + args.mode]
    try:
        finished = subprocess.run(command, env=environment, capture_output=True, text=True,
                                  errors="replace", timeout=args.timeout)
    except subprocess.TimeoutExpired as expired:
        print("%s did not end within %g s (storage kept in %s)" % (command, args.timeout, storage))
        for name, data in (("stdout", expired.stdout), ("stderr", expired.stderr)):
            if data:
                print("--- " + name, data if isinstance(data, str) else data.decode(errors="replace"), sep="\n")
        return 1

    try:
        problems = check(EXPECTATIONS[args.expect], args.mode, args.target, finished.returncode,
                         finished.stdout, finished.stderr, storage)
    except AssertionError as error:
        problems = [str(error)]
    if args.artefacts:
        keep_previews(EXPECTATIONS[args.expect], storage, args.artefacts)
    if problems:
        print("%s: %s (storage kept in %s)" % (command, "; ".join(problems), storage))
        print("--- stdout", finished.stdout[-4000:], "--- stderr", finished.stderr[-4000:], sep="\n")
        return 1
    if not keep_storage:
        shutil.rmtree(storage, ignore_errors=True)
    print("%s: as expected (%s, exit code %d)" % (command, args.expect, finished.returncode))
    return 0


if __name__ == "__main__":
    sys.exit(main())
