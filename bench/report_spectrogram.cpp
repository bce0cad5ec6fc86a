// The report spectrogram of a 60 s stereo 48 kHz capture against the same multi-window work in
// numpy/scipy (scipy.fft with 4 workers: the same windows, transform sizes, hops and frame counts,
// the same band edges, envelope correction and combination), in one run. Also times the whole
// save-time analysis of the take (summary with click detector, spectrogram, peak hold, SVG and
// frequency JSON) against real time, and compares the two spectrograms cell by cell.
#include "analysis/AnalysisSvg.h"
#include "analysis/CaptureSummary.h"
#include "analysis/ReportSpectrogram.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// At 48 kHz the exponent e is round(log2(512)) = 9, so the windows grow from 512 to 32,768 samples
// in quarter octaves: 4 x 6 + 1 = 25 of them. The base hop is 512 / 8 = 64, and 2,880,000 frames
// would fill 45,000 columns, so the cap of 2048 applies. The clock starts after the file is read
// and stops before the result is written. The output has 512 rows, highest band first, and the
// printed line holds the seconds and the column count.
const char* referenceScript = R"PY(
import sys, time, math, numpy as np, scipy.fft, scipy.ndimage
path, rate, channels, out = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = np.fromfile(path, dtype=np.float32).reshape(channels, -1)[:2]
workers = 4
t0 = time.perf_counter()
frames = data.shape[1]; ch = data.shape[0]
finite = np.isfinite(data)
x = np.where(finite, data, np.float32(0))
o = max(1.0, float(np.abs(x).max()))
gain = 1.0 / o
xs = (x.astype(np.float64) * gain).astype(np.float32)
e = int(min(max(round(math.log2(rate) + math.log2(0.0106666666666667)), 8), 13))
m = min(e + 6, 17); base = 1 << e; largest = 1 << m; count = 4 * (m - e) + 1
hop = base // 8; columns = min((frames - 1) // hop + 1, 2048)
ceiling = 30000.0 if rate <= 0 else max(30000.0, rate / 2)
lowest = min(rate / 4, max(rate / largest, 20.0))
B = 512; L = math.log1p(ceiling / 20)
k = np.arange(B)
lower = 20 * np.expm1(L * (1 - (k + 1) / 512)); upper = 20 * np.expm1(L * (1 - k / 512))
centre = np.sqrt((lower + 20) * (upper + 20)) - 20
f = np.maximum(centre, lowest)
longi = np.clip(4 * np.log2(26 * rate / (base * f)), 0, count - 1)
shorti = np.clip(4 * np.log2(2 * rate / (base * f)), 0, count - 1)
first = np.floor(shorti).astype(int); last = np.minimum(np.ceil(longi).astype(int), count - 1)
windows = []
for i in range(count):
    size = min(int(round(2 ** (i / 4) * base)), largest)
    if size % 2: size += 1
    size = min(size, largest)
    r = math.ceil(math.log2(size)); n = 1 << (r + 1 if r < 16 else r)
    own = max(hop, min(size // 8, 24 * hop))
    bands = np.nonzero((first <= i) & (i <= last))[0]
    windows.append(dict(size=size, n=n, own=own, bands=bands, entry={int(b): j for j, b in enumerate(bands)}))
for w in windows:
    size, n, own, bands = w['size'], w['n'], w['own'], w['bands']
    if len(bands) == 0: continue
    half = n // 2
    loPos = lower[bands] * n / rate; hiPos = upper[bands] * n / rate
    lo = np.clip(np.floor(loPos), 0, half).astype(int); hi = np.clip(np.floor(hiPos), 0, half).astype(int)
    lo1 = np.minimum(lo + 1, half); hi1 = np.minimum(hi + 1, half)
    fLo = np.clip(loPos - lo, 0, 1); fHi = np.clip(hiPos - hi, 0, 1)
    iLo = np.maximum(np.ceil(loPos), 0).astype(int); iHi = np.minimum(np.floor(hiPos), half).astype(int)
    top = int(hi1.max())
    win = np.array([0.35875 - 0.48829 * math.cos(a) + 0.14128 * math.cos(2 * a) - 0.01168 * math.cos(3 * a)
                    for a in (6.283185307179586 / size * np.arange(size))], dtype=np.float64).astype(np.float32)
    W = float(win.astype(np.float64).sum())
    scale = (2 * o / W) ** 2 / ch
    weights = np.full(top + 1, scale); weights[0] *= 0.25
    if top == half: weights[half] *= 0.25
    native = (frames - 1) // own + 1
    c = np.arange(native)
    outcol = np.minimum(columns - 1, own * columns * c // frames)
    padded = np.zeros((ch, frames + size + size), dtype=np.float32)
    padded[:, size // 2: size // 2 + frames] = xs
    levels = np.full((len(bands), columns), -120.0)
    centres = np.full(columns, -1, dtype=np.int64)
    centres[outcol] = c * own
    chunk = max(1, (1 << 23) // n)
    inner = [(j, iLo[j], iHi[j]) for j in range(len(bands)) if iLo[j] <= iHi[j]]
    for start in range(0, native, chunk):
        cc = c[start:start + chunk]
        power = np.zeros((len(cc), top + 1))
        for h in range(ch):
            view = np.lib.stride_tricks.sliding_window_view(padded[h], size)[cc * own]
            spectrum = scipy.fft.rfft(view * win, n=n, axis=1, workers=workers)[:, :top + 1]
            power += (spectrum.real.astype(np.float64) ** 2 + spectrum.imag.astype(np.float64) ** 2) * weights
        db = 10 * np.log10(np.maximum(power, 1e-12))
        value = np.maximum((1 - fLo) * db[:, lo] + fLo * db[:, lo1], (1 - fHi) * db[:, hi] + fHi * db[:, hi1])
        for j, a, b in inner:
            value[:, j] = np.maximum(value[:, j], 10 * np.log10(np.maximum(power[:, a:b + 1].max(axis=1), 1e-12)))
        oc = outcol[start:start + chunk]
        starts = np.concatenate(([0], np.nonzero(np.diff(oc))[0] + 1))
        grouped = np.maximum.reduceat(value.astype(np.float32), starts, axis=0)
        levels[:, oc[starts]] = np.maximum(levels[:, oc[starts]], grouped.T)
    if (centres < 0).any():
        valid = np.nonzero(centres >= 0)[0]
        xq = (np.arange(columns) + 0.5) * frames / columns
        pos = centres[valid].astype(np.float64)
        idx = np.clip(np.searchsorted(pos, xq, side='right') - 1, 0, len(valid) - 1)
        nxt = np.minimum(idx + 1, len(valid) - 1)
        span = pos[nxt] - pos[idx]
        wgt = np.where(span > 0, np.clip((xq - pos[idx]) / np.where(span > 0, span, 1), 0, 1), 0)
        wgt = np.where(xq <= pos[0], 0, wgt)
        levels = (1 - wgt) * levels[:, valid[idx]] + wgt * levels[:, valid[nxt]]
    w['levels'] = levels.astype(np.float32).astype(np.float64)
def at(band, index):
    i0 = int(math.floor(index)); v = windows[i0]['levels'][windows[i0]['entry'][band]]
    fr = index - i0; w1 = windows[min(i0 + 1, count - 1)]
    if fr > 0 and band in w1['entry']: v = (1 - fr) * v + fr * w1['levels'][w1['entry'][band]]
    return v
env = np.array([at(b, shorti[b]) for b in range(B)])
amp = np.where(env <= -119.9, 1e-6, 10 ** (env / 20))
for i in range(1, count):
    w = windows[i]
    if len(w['bands']) == 0: continue
    radius = max(1, math.ceil((w['size'] / rate * 0.5) / (frames / (columns * rate))))
    rows = amp[w['bands']]
    if radius <= 12:
        t = (np.arange(-radius, radius + 1) / (2 * radius + 1) + 0.5) * 6.283185307179586
        kern = 0.35875 - 0.48829 * np.cos(t) + 0.14128 * np.cos(2 * t) - 0.01168 * np.cos(3 * t)
        kern /= kern.sum()
        S = scipy.ndimage.correlate1d(rows, kern, axis=1, mode='constant')
    else:
        b = max(1, round(0.277 * radius - 0.3)); S = rows
        for _ in range(3): S = np.maximum(scipy.ndimage.uniform_filter1d(S, 2 * b + 1, axis=1, mode='constant'), 0)
    E = env[w['bands']]; A = amp[w['bands']]
    a = np.where(E <= -119.5, -120.0, E + 1)
    lv = w['levels']
    adj = lv + 20 * np.log10(np.maximum(A, 1e-12) / np.maximum(S, 1e-12))
    lv = np.where((lv > -120) & (a > -120) & (A < S), adj, lv)
    w['levels'] = np.maximum(np.minimum(a, lv), -120).astype(np.float32).astype(np.float64)
result = np.full((B, columns), -120.0)
for b in range(B):
    l = longi[b]; sp = min(shorti[b], l)
    v = np.minimum(at(b, l), at(b, sp))
    for i in range(int(math.ceil(sp)), int(math.floor(l)) + 1):
        if b in windows[i]['entry']: v = np.minimum(v, windows[i]['levels'][windows[i]['entry'][b]])
    result[b] = v
result[lower >= rate / 2] = -120
elapsed = time.perf_counter() - t0
result.astype(np.float32).tofile(out)
print(repr(elapsed), columns, flush=True)
)PY";

// Takes the start time rather than a callable, so a caller can time several statements and still
// keep their results.
double seconds (std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
}
} // namespace

int main()
{
    const double rate = 48000;
    const int frames = 60 * 48000;
    juce::AudioBuffer<float> capture (2, frames);
    // A fixed seed, so figures from different builds refer to the same capture.
    juce::Random random (42);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        // The pitch rises a semitone every 12,000 samples (0.25 s) and starts over after 24 steps,
        // or 6 s. At i = 144,000 the step is 12, which gives 110 x 2 = 220 Hz. The moving notes
        // give the spectrogram both onsets and steady partials to resolve.
        const double note = 110.0 * std::pow (2.0, (double) ((i / 12000) % 24) / 12.0);
        // Restarts every 0.25 s together with the note and falls from 1 to exp(-0.75), about 0.47,
        // just before the next one.
        const double envelope = std::exp (-3.0 * std::fmod (t, 0.25));
        // The envelope shapes the fundamental only. The third harmonic holds a constant 0.1, and
        // the noise stays within 0.0015 of zero.
        const double v = 0.4 * envelope * std::sin (2 * M_PI * note * t) + 0.1 * std::sin (2 * M_PI * 3 * note * t)
                       + 0.003 * (random.nextFloat() - 0.5);
        capture.setSample (0, i, (float) v);
        // The right channel is a quieter copy of the left plus a 5 kHz tone of its own, so the
        // channels differ and a result taken from one of them alone would not match.
        capture.setSample (1, i, (float) (0.8 * v + 0.05 * std::sin (2 * M_PI * 5000.0 * t)));
    }

    const auto folder = juce::File::createTempFile ("zolv-spectrogram-bench");
    folder.createDirectory();
    const auto raw = folder.getChildFile ("capture.f32");
    {
        // The block closes the stream, so the samples are on disk before the reference opens them.
        // The left channel comes first in full, then the right, as the script's reshape expects.
        juce::FileOutputStream out (raw);
        for (int c = 0; c < 2; ++c)
            out.write (capture.getReadPointer (c), (size_t) frames * sizeof (float));
    }
    const auto script = folder.getChildFile ("reference.py");
    script.replaceWithText (referenceScript);
    // The script writes its levels here as float32. They are read back once, after the last
    // reference run, so later runs simply replace earlier ones.
    const auto referenceLevels = folder.getChildFile ("levels.f32");

    // Ours: best of three.
    double ours = 1e30;
    // Declared outside the loop because the last image is needed later for the cell comparison,
    // the PNG timing and the optional dump.
    lab::mobile_analysis::SpectrogramImage image;
    for (int run = 0; run < 3; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        image = lab::mobile_analysis::renderSpectrogramImage (capture, rate);
        ours = std::min (ours, seconds (start));
    }

    // Reference: best of two runs of the whole computation (its own timer excludes start-up).
    // ZOLV_BENCH_NO_REFERENCE skips it (quick runs while profiling).
    const bool withReference = std::getenv ("ZOLV_BENCH_NO_REFERENCE") == nullptr;
    double reference = 1e30;
    for (int run = 0; run < (withReference ? 2 : 0); ++run)
    {
        juce::ChildProcess python;
        // The arguments are the sample path, the rate, the channel count and the output path, in
        // the order the script reads them. If Python can't be started, a second attempt would fare
        // no better, so the loop ends.
        if (! python.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(), raw.getFullPathName(),
                                                juce::String (rate), "2", referenceLevels.getFullPathName() }))
            break;
        const auto output = python.readAllProcessOutput().trim();
        // A good run prints exactly two fields, the seconds and the column count. Anything else,
        // such as a Python traceback, is shown as a failure and does not touch the best time.
        const auto parts = juce::StringArray::fromTokens (output, " ", "");
        if (parts.size() == 2)
            reference = std::min (reference, parts[0].getDoubleValue());
        else
            std::printf ("reference failed: %s\n", output.toRawUTF8());
    }

    // Cell-by-cell agreement.
    juce::MemoryBlock levels;
    // Stays at -1 when no comparison took place, a value no real difference can have.
    double worst = -1.0;
    double within = 0.0;
    // The sizes must match before the cells are read by index, or the loop would run past the end
    // of the loaded data. With 512 bands and 2048 columns the file holds 512 x 2048 x 4 =
    // 4,194,304 bytes.
    if (referenceLevels.loadFileAsData (levels) && levels.getSize() == image.levelsDb.size() * sizeof (float))
    {
        // Comparing by plain index works only while both sides store one band after another, each
        // with all its columns, from the highest band down. A change to either layout must be made
        // in both.
        const auto* theirs = static_cast<const float*> (levels.getData());
        size_t close = 0;
        for (size_t i = 0; i < image.levelsDb.size(); ++i)
        {
            // Subtracting in double adds no rounding of its own to differences that are judged
            // against 0.01 dB.
            const double d = std::abs ((double) image.levelsDb[i] - (double) theirs[i]);
            worst = std::max (worst, d);
            close += d <= 0.01 ? 1 : 0;
        }
        // With 1,048,576 cells, one outlying cell lowers the share by only about 0.0001 %, so the
        // worst difference is printed next to it.
        within = (double) close / (double) image.levelsDb.size();
    }

    // Whole save-time analysis of the take.
    const auto svg = folder.getChildFile ("analysis.svg");
    // An empty timeline, as the synthetic capture has no MIDI. It is passed by address and
    // outlives both runs.
    lab::midi::Timeline none;
    double analysis = 1e30;
    for (int run = 0; run < 2; ++run)
    {
        // The clock covers the summary, which the SVG writer takes as input, and the writing of
        // the files, so disk time is part of this figure.
        const auto start = std::chrono::steady_clock::now();
        const auto summary = lab::mobile_analysis::summarizeCapture (capture, rate);
        lab::mobile_analysis::writeAnalysisSvg (svg, capture, rate, &none, &summary);
        analysis = std::min (analysis, seconds (start));
    }

    // The column count comes from the image, while the 512 bands and 25 windows are fixed text
    // that must be updated if the analysis changes.
    std::printf ("report spectrogram, 60 s stereo 48 kHz (%d columns x 512 bands, 25 windows)\n", image.columns);
    std::printf ("  ours (FFTW, pool of 4):            %8.3f s\n", ours);
    std::printf ("  numpy/scipy.fft (workers=4):      %8.3f s\n", reference);
    std::printf ("  ratio reference / ours:           %8.2f\n", reference / ours);
    std::printf ("  agreement: max |difference| %.4f dB, %.2f%% of cells within 0.01 dB\n", worst, within * 100.0);
    std::printf ("whole save-time analysis (summary + detector + spectrogram + peak hold + SVG + JSON): %.3f s"
                 " = %.1fx real time (goal 30x)\n", analysis, 60.0 / analysis);
    std::printf ("  SVG size %lld bytes\n", (long long) svg.getSize());

    // Stages on their own (best of two each).
    double summaryTime = 1e30, peakHoldTime = 1e30;
    // These repeat work already timed inside the whole analysis, now one stage at a time, so the
    // total can be broken down. The spectrogram stage is not repeated; its time is the best of
    // three from above.
    for (int run = 0; run < 2; ++run)
    {
        auto start = std::chrono::steady_clock::now();
        const auto summary = lab::mobile_analysis::summarizeCapture (capture, rate);
        summaryTime = std::min (summaryTime, seconds (start));
        // The clock is restarted so that the summary's time does not count towards the peak hold.
        start = std::chrono::steady_clock::now();
        const auto hold = lab::mobile_analysis::computeFrequencyPeakHold (capture, rate);
        peakHoldTime = std::min (peakHoldTime, seconds (start));
    }
    double pngTime = 1e30;
    for (int run = 0; run < 2; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        // A new memory stream for each run keeps the disk out of the encoding time and stops the
        // text of one run from growing onto the last.
        juce::MemoryOutputStream text;
        lab::mobile_analysis::appendSvgImage (text, image.image, 100, 110, 1032, 400, "spectrogram-field");
        pngTime = std::min (pngTime, seconds (start));
    }
    // For example, a whole of 1.5 s with stages of 0.3, 0.8, 0.2 and 0.3 s prints a rest of -0.1
    // s. Each term is a separate minimum, so small changes in the rest carry little meaning.
    std::printf ("  stages: summary + detector %.3f s, spectrogram %.3f s, peak hold %.3f s, spectrogram PNG + base64 %.3f s,"
                 " rest %.3f s\n    (rest = whole - stages: the other SVG text and images and the JSON, less the time the spectrogram"
                 " panel's encoding overlaps them; negative when the overlap is larger)\n",
                 summaryTime, ours, peakHoldTime, pngTime, analysis - summaryTime - ours - peakHoldTime - pngTime);

    // ZOLV_BENCH_DUMP=<folder> keeps the raster, the report and its evidence for comparing builds.
    if (const char* dump = std::getenv ("ZOLV_BENCH_DUMP"))
    {
        // The path is read as UTF-8, so folder names outside ASCII work. The folder is created if
        // it does not exist yet.
        const juce::File target (juce::String::fromUTF8 (dump));
        target.createDirectory();
        // Raw float32 in the same layout as the reference's file, so dumps from two builds can be
        // compared byte for byte or cell by cell.
        target.getChildFile ("levels.f32").replaceWithData (image.levelsDb.data(), image.levelsDb.size() * sizeof (float));
        svg.copyFileTo (target.getChildFile ("analysis.svg"));
        // The frequency file's path is derived from the SVG's path, so it is found beside the
        // original report. It gets a fixed name in the target folder.
        lab::mobile_analysis::frequencyEvidenceFileFor (svg).copyFileTo (target.getChildFile ("analysis-frequencies.json"));
    }

    // Comes last because the dump above still copies the report files out of this folder.
    folder.deleteRecursively();
    return 0;
}
