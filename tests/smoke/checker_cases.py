#!/usr/bin/env python3
"""Proves check_smoke.py on a stand-in program that prints canned output, so that its expectations
hold before the checks they judge can run: a plain report never passes for another mode, a right
exit code with the wrong report fails, failure texts are found among other standard-error lines."""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_smoke.py")
sys.path.insert(0, HERE)
import check_smoke  # noqa: E402 (the expectations' file lists)

STAND_IN = r'''#!/usr/bin/env python3
import json, os, sys
case = json.loads(os.environ["ZOLV_CHECKER_CASE"])
if case.get("saved") is not None:
    run = os.path.join(os.environ["ZOLV_MOBILE_STORAGE"], "runs", "20260101-000000-run")
    os.makedirs(run)
    with open(os.path.join(run, "mobile-report.json"), "w") as f:
        json.dump(case["saved"], f)
if case.get("saved_run") and not os.path.isfile(os.path.join(os.environ.get("ZOLV_ANALYSIS_SMOKE_RUN", "/nowhere"),
                                                             "mobile-report.json")):
    sys.exit(3)
for path in case.get("files", []):
    path = os.path.join(os.environ["ZOLV_MOBILE_STORAGE"], path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "w").close()
sys.stdout.write(case.get("stdout", ""))
sys.stderr.write(case.get("stderr", ""))
sys.exit(case.get("exit", 0))
'''


def report(mode="offline", status="measured", **extra):
    value = {"mode": mode, "status": status, "manifest": {"duration": 1, "tail": 0.5, "tempo": {"mode": "steady"},
                                                           "instance_settings": [{"target": "builtin:synth"}]},
             "result": {"mode": "offline" if mode == "compare" else mode, "frames": 72000},
             "system_events": []}
    value.update(extra)
    return value


def line(value):
    return json.dumps(value) + "\n"


LIFECYCLE = ("ten single-press runs: cold/warm, live/offline/paired, count/target changes, "
             "delayed setup notifications")
RESTART = ("loading cancellation, live/offline/live reopening, edited state retained, "
           "editor instance released")
lifecycle_report = report(system_events=[{"message": "Smoke check: delayed setup route notification"}],
                          interpretation="Measured evidence", lifecycle_checks=LIFECYCLE)
interrupted = report("live", "inconclusive", result={"mode": "live", "frames": 0},
                     system_events=[{"message": "Smoke check: real system interruption"}])
compare_report = report("compare", online={"mode": "live", "frames": 72000})

ANALYSIS_PASSED = {"status": "passed", "graphs": 4, "layouts": 2, "signals": 2, "detail_pan": True}
ANALYSIS_FILES = ["analysis-checks/inline-portrait-zoomed.png"] + check_smoke.ANALYSIS_PREVIEWS
PREVIEWS = ["oscillogram-checks/" + name for name in
            ("overview.png", "sample-detail.png", "phone-detail.png", "sample-stems.png")]
oscillogram_line = line({"status": "passed", "exact_samples": 128, "phase_step_sample": 4096,
                         "last_peak": "preserved", "nonfinite": "marked", "midi_edges": 2,
                         "midi_cursor_delta_samples": 12, "midi_cursor_delta_ms": 0.250,
                         "onset_stem_delta_samples": 0})
saved_line = line({"status": "passed", "plugin_name_in_tests": True, "recycle_restore_purge": True,
                   "compare_saved_tests": True})
LAYOUT_LINE = line({"status": "passed", "layouts": 9, "chrome": "disabled", "scroll": "passed", "plugin": "passed",
                    "multi_instance": "passed", "search": "passed"})

# (name, mode, expectation, what the stand-in prints and returns, should pass, target)
CASES = [
    ("layout success line", "layout", "layout", {"stdout": LAYOUT_LINE}, True, ""),
    ("layout success line with its text input steps skipped", "layout", "layout",
     {"stdout": LAYOUT_LINE, "stderr": "Layout check skipped: touch drags and text input focus: no focus\n"}, False, ""),
    ("layout failure after a success line", "layout", "layout",
     {"stdout": LAYOUT_LINE, "stderr": "small-phone: split panes overlap\n", "exit": 1}, False, ""),
    ("plain report for an unlisted mode", "plain", "plain", {"stdout": line(report())}, True, ""),
    ("plain report among other output", "", "plain",
     {"stdout": "loading\n" + line(report()), "stderr": "JUCE debug text\n"}, True, ""),
    ("plain report with a measured exit code 1", "plain", "plain", {"stdout": line(report()), "exit": 1}, False, ""),
    ("plain report for compare", "compare", "compare", {"stdout": line(report())}, False, ""),
    ("compare report", "compare", "compare", {"stdout": line(compare_report)}, True, ""),
    ("compare report as a plain test", "plain", "plain", {"stdout": line(compare_report)}, False, ""),
    ("plain report for live", "live", "live", {"stdout": line(report())}, False, ""),
    ("two report lines", "plain", "plain", {"stdout": line(report()) + line(report())}, False, ""),
    ("no report line", "plain", "plain", {"stdout": ""}, False, ""),
    ("report with another target", "plain", "plain", {"stdout": line(report())}, False, "/x/Synth.vst3"),
    ("report with the target asked for", "plain", "plain", {"stdout": line(report(manifest={
        "duration": 1, "tail": 0.5, "tempo": {"mode": "steady"}, "instance_settings": [{"target": "/x/Synth.vst3"}]}))},
     True, "/x/Synth.vst3"),
    ("stopped while loading", "stop-loading", "stop-loading",
     {"stdout": line(report(status="stopped", result={"frames": 0}, stop_reason="Smoke check: stopped while loading")),
      "exit": 1}, True, ""),
    ("stop-loading that measured", "stop-loading", "stop-loading", {"stdout": line(report())}, False, ""),
    ("interrupted", "interruption", "interruption", {"stdout": line(interrupted)}, True, ""),
    ("interruption without its event", "interruption", "interruption",
     {"stdout": line(dict(interrupted, system_events=[]))}, False, ""),
    ("interrupted with frames", "interruption", "interruption",
     {"stdout": line(dict(interrupted, result={"frames": 1}))}, False, ""),
    ("failure text among debug lines", "failure", "failure",
     {"stderr": "JUCE Assertion\nImport a source file under 64 MiB first\n", "exit": 1}, True, ""),
    ("failure that printed a report", "failure", "failure",
     {"stdout": line(report()), "stderr": "Import a source file under 64 MiB first\n", "exit": 1}, False, ""),
    ("failure text inside another line", "failure", "failure",
     {"stderr": "Error: Import a source file under 64 MiB first!\n", "exit": 1}, False, ""),
    ("lifecycle", "lifecycle", "lifecycle", {"stdout": line(lifecycle_report), "saved": lifecycle_report}, True, ""),
    ("lifecycle not saved", "lifecycle", "lifecycle", {"stdout": line(lifecycle_report), "saved": report()},
     False, ""),
    ("restart", "restart", "restart",
     {"stdout": line(report("live", restart_checks=RESTART)), "saved": report("live")}, True, ""),
    ("play-plugin report", "play-plugin", "play-plugin",
     {"stdout": line(report()), "files": check_smoke.LIVE_PREVIEWS}, True, ""),
    ("play-plugin without its preview", "play-plugin", "play-plugin", {"stdout": line(report())}, False, ""),
    ("play-plugin report of a live test", "play-plugin", "play-plugin", {"stdout": line(report("live"))}, False, ""),
    ("prepare-saved passed", "prepare-saved", "prepare-saved",
     {"stdout": line({"status": "passed", "prepare_saved": True})}, True, ""),
    ("prepare-saved as a plain report", "prepare-saved", "prepare-saved", {"stdout": line(report())}, False, ""),
    ("analysis passed", "analysis", "analysis", {"stdout": line(ANALYSIS_PASSED), "files": ANALYSIS_FILES}, True, ""),
    ("analysis without signals", "analysis", "analysis",
     {"stdout": line(dict(ANALYSIS_PASSED, signals=0)), "files": ANALYSIS_FILES}, False, ""),
    ("analysis that left a preview out", "analysis", "analysis",
     {"stdout": line(ANALYSIS_PASSED), "files": ANALYSIS_FILES[:-1]}, False, ""),
    ("analysis that printed the run's report", "analysis", "analysis", {"stdout": line(report())}, False, ""),
    ("analysis of the saved run", "analysis-saved", "analysis",
     {"stdout": line(ANALYSIS_PASSED), "saved_run": True, "files": ANALYSIS_FILES}, True, ""),
    ("restart checks saved", "restart", "restart",
     {"stdout": line(report("live", restart_checks=RESTART)), "saved": report("live", restart_checks=RESTART)},
     False, ""),
    ("oscillogram", "oscillogram", "oscillogram", {"stdout": oscillogram_line, "files": PREVIEWS}, True, ""),
    ("oscillogram without its previews", "oscillogram", "oscillogram",
     {"stdout": oscillogram_line, "files": PREVIEWS[:3]}, False, ""),
    ("plain report for oscillogram", "oscillogram", "oscillogram", {"stdout": line(report()), "files": PREVIEWS},
     False, ""),
    ("saved", "saved", "saved", {"stdout": saved_line}, True, ""),
    ("saved that left a run behind", "saved", "saved",
     {"stdout": saved_line, "files": ["runs/20260101-000000-Diagnostic-Synth-0000/output.wav"]}, False, ""),
    ("saved with a string for a flag", "saved", "saved", {"stdout": saved_line.replace("true", '"true"')}, False, ""),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "stand-in")
        with open(program, "w") as f:
            f.write(STAND_IN)
        os.chmod(program, 0o755)
        for name, mode, expectation, output, should_pass, target in CASES:
            environment = dict(os.environ, ZOLV_CHECKER_CASE=json.dumps(output), DISPLAY=os.environ.get("DISPLAY", ":0"))
            extra = []
            case_folder = os.path.join(folder, "case-%d" % CASES.index((name, mode, expectation, output, should_pass,
                                                                         target)))
            if output.get("saved_run"):
                # A storage root kept from an earlier run, and the previews copied out of it.
                run = os.path.join(case_folder, "storage", "runs", "20260101-000000-run")
                os.makedirs(run)
                with open(os.path.join(run, "mobile-report.json"), "w") as f:
                    json.dump(report(), f)
                extra = ["--storage", os.path.join(case_folder, "storage"), "--saved-run",
                         "--artefacts", os.path.join(case_folder, "artefacts")]
            finished = subprocess.run([sys.executable, CHECKER, "--program", program, "--mode=" + mode,
                                       "--expect", expectation, "--target=" + target, "--timeout", "30"] + extra,
                                      env=environment, capture_output=True, text=True)
            passed = finished.returncode == 0
            if output.get("saved_run"):
                # The kept storage root still holds the run; the previews were copied out.
                passed = passed and os.path.isdir(os.path.join(case_folder, "storage", "runs"))
                passed = passed and os.path.isfile(os.path.join(case_folder, "artefacts", "0-portrait-3-zoom-4.png"))
            if passed != should_pass:
                failures += 1
                print("FAIL %s: checker exit %d\n%s%s" % (name, finished.returncode, finished.stdout, finished.stderr))
    print("%d of %d checker cases as expected" % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
