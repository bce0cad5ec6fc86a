// Capture summary (levels, DC, nonfinite counts, stereo and mid/side statistics and the click
// detector) of a 60 s stereo 48 kHz capture, against a numpy implementation of the same levels and
// first-difference statistics, run on the same samples in the same run.
//
// The numpy side computes per-channel peak, RMS, DC and finite counts, nonfinite counts, mid/side
// levels and Pearson correlation over finite pairs, the global RMS first difference, the detector
// thresholds and the count of first differences above them. It does not do the local-context
// gating, deduplication or the JSON object, which the summary does in addition.

#include "analysis/CaptureSummary.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// This is 2,880,000 samples per channel, so the raw file handed to numpy holds 2 x 2,880,000 x 4 =
// 23,040,000 bytes. The script's reshape(2, frames) accepts only that exact size.
constexpr int frames = 60 * 48000;
// Used by the loop below and also passed to the script, so both sides report the minimum of the
// same number of runs.
constexpr int repeats = 5;

// Takes the sample path, the frames per channel and the repeat count. Its clock covers summary()
// alone, not interpreter start-up or file reading. A first difference counts only when both of its
// samples are finite. The threshold is 8 times the RMS difference with a floor of 0.05, and the
// comparison is strict. It prints one flat JSON object, with the best time under "seconds".
const char* referenceScript = R"PY(
import json, sys, time
import numpy as np

path, frames = sys.argv[1], int(sys.argv[2])
x = np.fromfile(path, dtype='<f4').reshape(2, frames)

def summary():
    finite = np.isfinite(x)
    out = {"peak": [], "rms": [], "dc": [], "finite": [], "threshold": [], "above": []}
    for c in range(2):
        v = x[c][finite[c]].astype(np.float64)
        out["finite"].append(int(v.size))
        out["peak"].append(float(np.abs(v).max()) if v.size else 0.0)
        out["rms"].append(float(np.sqrt(np.dot(v, v) / v.size)) if v.size else 0.0)
        out["dc"].append(float(v.sum() / v.size) if v.size else 0.0)
        xc = x[c].astype(np.float64)
        d = np.diff(xc)
        pair = finite[c][1:] & finite[c][:-1]
        dd = d[pair]
        t = 8.0 * np.sqrt(np.dot(dd, dd) / dd.size) if dd.size else 0.0
        t = t if t > 0.05 else 0.05
        m = np.where(pair, np.abs(d), 0.0)
        out["threshold"].append(float(t))
        out["above"].append(int(np.count_nonzero(m > t)))
    out["nan"] = int(np.isnan(x).sum())
    out["positive_inf"] = int(np.isposinf(x).sum())
    out["negative_inf"] = int(np.isneginf(x).sum())
    pairs = finite[0] & finite[1]
    L = x[0][pairs].astype(np.float64)
    R = x[1][pairs].astype(np.float64)
    M = (L + R) * 0.5
    S = (L - R) * 0.5
    n = L.size
    out["mid_rms"] = float(np.sqrt(np.dot(M, M) / n))
    out["side_rms"] = float(np.sqrt(np.dot(S, S) / n))
    out["mid_peak"] = float(np.abs(M).max())
    out["side_peak"] = float(np.abs(S).max())
    out["correlation"] = float(np.corrcoef(L, R)[0, 1])
    return out

best = float("inf")
for _ in range(int(sys.argv[3])):
    start = time.perf_counter()
    result = summary()
    best = min(best, time.perf_counter() - start)
result["seconds"] = best
print(json.dumps(result))
)PY";

// The seed is fixed, so each run of the program measures the same samples. Sines and noise
// together stay below 0.42 in magnitude, which leaves the 0.9 clicks as the peak of both channels.
juce::AudioBuffer<float> makeCapture()
{
    juce::AudioBuffer<float> capture (2, frames);
    juce::Random random (42);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int c = 0; c < 2; ++c)
    {
        float* out = capture.getWritePointer (c);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            // The channel index is added as a phase in radians: channel 1 leads by 1 radian at 220
            // Hz and by 2 radians at 3150 Hz. Without it the channels would differ only in noise,
            // and the side level and correlation would hardly be tested.
            out[i] = (float) (0.3 * std::sin (twoPi * 220.0 * t + c) + 0.1 * std::sin (twoPi * 3150.0 * t + 2 * c)
                              + 0.02 * (random.nextDouble() - 0.5));
        }
    }
    // Even k goes to the left channel and odd k to the right, 25 clicks each. The last lands at
    // 20000 + 49 x 53000 + 4 x 700 = 2,619,800, inside the 2,880,000 frames; more clicks or wider
    // spacing must keep to that limit. Replacing one sample makes two large first differences, one
    // into the click and one out of it.
    for (int k = 0; k < 50; ++k) // clicks, some close enough to mask each other
        capture.setSample (k % 2, 20000 + k * 53000 + (k % 5) * 700, 0.9f);
    return capture;
}

// The steady clock is used because a change of the system time during a run can't distort the
// difference.
double secondsOf (const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// The tolerance scales with b, so the reference value goes second. The 1e-12 floor keeps it above
// zero when b is 0, so that 0 against 0 passes. A NaN on either side makes the comparison false
// and counts as disagreement.
bool near (double a, double b, double relative) { return std::abs (a - b) <= relative * std::max (std::abs (b), 1e-12); }
} // namespace

int main()
{
    const auto capture = makeCapture();

    juce::var summary;
    double ours = 1e9;
    for (int r = 0; r < repeats; ++r)
        ours = std::min (ours, secondsOf ([&] { summary = lab::mobile_analysis::summarizeCapture (capture, rate); }));

    // The numpy reference on the same samples (planar little-endian float32).
    const auto folder = juce::File::createTempFile ("capture-bench");
    // createTempFile only picks an unused name, so the folder has to be created before anything is
    // written into it.
    folder.createDirectory();
    const auto raw = folder.getChildFile ("capture.f32");
    const auto script = folder.getChildFile ("reference.py");
    {
        // The inner scope destroys the stream, and so flushes it, before Python opens the file.
        // The channels follow one another, not interleaved, as the script expects.
        juce::FileOutputStream out (raw);
        for (int c = 0; c < 2; ++c)
            out.write (capture.getReadPointer (c), sizeof (float) * (size_t) frames);
    }
    script.replaceWithText (referenceScript);

    juce::ChildProcess python;
    juce::var reference;
    if (python.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(), raw.getFullPathName(),
                                          juce::String (frames), juce::String (repeats) }))
    {
        // The output is drained before waiting, since a child blocked on a full pipe would never
        // exit. The printed object holds no nested objects, so the last "{" is its start and
        // anything printed earlier is dropped.
        const auto text = python.readAllProcessOutput();
        python.waitForProcessToFinish (120000);
        reference = juce::JSON::parse (text.fromLastOccurrenceOf ("{", true, false));
        if (! reference.isObject())
            std::printf ("numpy reference failed: %s\n", text.toRawUTF8());
    }
    folder.deleteRecursively();

    std::printf ("capture summary, 60 s stereo 48 kHz (%d frames), best of %d\n", frames, repeats);
    std::printf ("  summarizeCapture (levels, stereo, click detector, JSON): %8.2f ms  (%d suspects counted)\n",
                 ours * 1e3, (int) summary["click_candidate_count"]);
    // A reference that did not start or did not parse leaves nothing to compare with, so the run
    // fails after its own timing has been printed.
    if (! reference.isObject())
        return 1;

    const double numpy = (double) reference["seconds"];
    std::printf ("  numpy levels + first-difference statistics:              %8.2f ms\n", numpy * 1e3);
    std::printf ("  ratio numpy / ours: %.2f (above 1: the summary is faster)\n", numpy / ours);

    bool agree = true;
    for (int c = 0; c < 2; ++c)
    {
        // A peak is a single sample widened to double, with no rounding to accumulate, so it gets
        // a far tighter tolerance than the sums below.
        agree &= near ((double) summary["peak"][c], (double) reference["peak"][c], 1e-12);
        agree &= near ((double) summary["rms"][c], (double) reference["rms"][c], 1e-9);
        // The mean lies near zero, where a relative tolerance would demand more digits than
        // summation can give, so this bound is absolute.
        agree &= std::abs ((double) summary["dc"][c] - (double) reference["dc"][c]) < 1e-9;
        agree &= (int) summary["finite_samples"][c] == (int) reference["finite"][c];
        agree &= near ((double) summary["click_detector"]["threshold_amplitude_per_channel"][c],
                       (double) reference["threshold"][c], 1e-9);
    }
    agree &= near ((double) summary["stereo"]["mid_rms"], (double) reference["mid_rms"], 1e-9);
    agree &= near ((double) summary["stereo"]["side_rms"], (double) reference["side_rms"], 1e-9);
    agree &= near ((double) summary["stereo"]["correlation"], (double) reference["correlation"], 1e-9);
    agree &= (int) summary["nonfinite"]["total"]
             == (int) reference["nan"] + (int) reference["positive_inf"] + (int) reference["negative_inf"];
    // Printed for information only: it counts raw differences, not gated suspects, so it has no
    // part in the verdict.
    const int above = (int) reference["above"][0] + (int) reference["above"][1];
    std::printf ("  values agree with numpy: %s (numpy: %d first differences above the thresholds)\n",
                 agree ? "yes" : "NO", above);
    return agree ? 0 : 1;
}
