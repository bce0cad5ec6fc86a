// Spectrogram tile timing: the final 1200 x 512 tile over 10 s and over 300 s of a 48 kHz stereo
// recording and the preview tile of the 10 s view, against numpy/scipy running the same frame
// plan (same windows, transform sizes, hops and frame counts; windowing, real FFT and bin powers
// of both channels) in one run. scipy's time excludes reading the WAV file; ours includes it for
// the 300 s recording, which is too long to keep decoded and is read block by block.
// Then one zoom step of an analysis plot view on the 10 s recording: how soon the view shows its
// preview and its final tile (goals 50 and 300 ms), beside the tiles alone and scipy on the same plan.
// Every tile is checked against bench/fixtures/tile_spectrogram_reference.txt, hashes written by
// this bench with --write-reference from the code whose results are the reference: its pixels
// must match exactly ("same"; the run fails otherwise), its levels are "same" when they match bit
// for bit and "rounded" when only float rounding of the levels moved (the pixels still the same).
#include "analysis/FftBank.h"
#include "analysis/RecordingDecode.h"
#include "analysis/SpectrogramTile.h"
#include "audiofiles/AudioFormats.h"
#include "viewers/AnalysisPlotView.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using lab::evidence::RecordingSummary;

void writeRecording (const juce::File& file, double seconds, int bits)
{
    const double rate = 48000.0;
    const int frames = (int) (seconds * rate);
    juce::WavAudioFormat wav;
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, bits, {}, 0));
    stream.release();
    juce::Random random (7);
    juce::AudioBuffer<float> block (2, 48000);
    for (int done = 0; done < frames; done += block.getNumSamples())
    {
        const int n = std::min (block.getNumSamples(), frames - done);
        for (int i = 0; i < n; ++i)
        {
            const double t = (done + i) / rate;
            const double chirp = 40.0 + 8000.0 * std::fmod (t, 10.0) / 10.0;
            const double tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * chirp * t)
                                + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
            const double noise = 0.02 * (random.nextFloat() * 2.0f - 1.0f);
            block.setSample (0, i, (float) (tone + noise));
            block.setSample (1, i, (float) (0.7 * tone - noise));
        }
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
}

template <typename F>
double medianMilliseconds (int runs, F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

const char* referenceScript = R"PY(
import json, sys, time
import numpy as np
from scipy import fft
from scipy.io import wavfile
from numpy.lib.stride_tricks import sliding_window_view

plan = json.load(open(sys.argv[1]))
rate, data = wavfile.read(plan["wav"])
x = data.astype(np.float32)
if data.dtype == np.int16:
    x /= 32768.0
channels = [np.ascontiguousarray(x[:, c]) for c in range(min(x.shape[1], 2))]
margin = plan["margin"]
padded = [np.concatenate([np.zeros(margin, np.float32), c, np.zeros(margin, np.float32)]) for c in channels]

def bh(n):
    a = 2 * np.pi * np.arange(n) / n
    return (0.35875 - 0.48829 * np.cos(a) + 0.14128 * np.cos(2 * a) - 0.01168 * np.cos(3 * a)).astype(np.float32)

def run():
    checksum = 0.0
    for p in plan["passes"]:
        n, size, hop, frames, top = p["window"], p["fft"], p["hop"], p["frames"], p["bin"]
        w = bh(n)
        starts = p["first"] - n // 2 + hop * np.arange(frames) + margin
        batch = max(1, (1 << 22) // size)
        for b in range(0, frames, batch):
            s = starts[b:b + batch]
            power = None
            for c in padded:
                view = sliding_window_view(c, n)[s]
                spectrum = fft.rfft(view * w, n=size, axis=1, workers=4)[:, :top + 1]
                pw = spectrum.real ** 2 + spectrum.imag ** 2
                power = pw if power is None else power + pw
            checksum += float(power.max())
    return checksum

run()
times = []
for _ in range(int(sys.argv[2])):
    t0 = time.perf_counter()
    run()
    times.append((time.perf_counter() - t0) * 1000.0)
times.sort()
print(times[len(times) // 2])
)PY";

// The reference of one tile: its raster size and 64-bit FNV-1a hashes of its levels and pixels
// together and of its pixels alone.
struct TileReference
{
    int columns = 0, rows = 0;
    uint64_t hash = 0, pixelHash = 0;
};

uint64_t tileHash (const lab::evidence::SpectrogramTile& tile, bool withLevels)
{
    uint64_t h = 1469598103934665603ull;
    const auto add = [&h] (const void* data, size_t bytes)
    {
        const auto* p = static_cast<const uint8_t*> (data);
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    if (withLevels)
        add (tile.levels.data(), tile.levels.size() * sizeof (float));
    add (tile.pixels.data(), tile.pixels.size());
    return h;
}

TileReference referenceOf (const lab::evidence::SpectrogramTile& tile)
{
    return { tile.columns, tile.rows, tileHash (tile, true), tileHash (tile, false) };
}

const juce::File referenceFile = juce::File (ZOLV_BENCH_FIXTURES).getChildFile ("tile_spectrogram_reference.txt");

// One line a tile: name, columns, rows, hash of levels and pixels and hash of pixels (hexadecimal),
// separated by "|".
std::map<std::string, TileReference> readReferences()
{
    std::map<std::string, TileReference> references;
    juce::StringArray lines;
    lines.addLines (referenceFile.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "|", "");
        if (fields.size() == 5 && ! line.startsWith ("#"))
            references[fields[0].toStdString()] = { fields[1].getIntValue(), fields[2].getIntValue(),
                                                    (uint64_t) fields[3].getHexValue64(),
                                                    (uint64_t) fields[4].getHexValue64() };
    }
    return references;
}

void writeReferences (const std::map<std::string, TileReference>& references)
{
    juce::String text = "# Spectrogram tiles of zolv_bench_tile_spectrogram: name|columns|rows|FNV-1a hash of levels and pixels|of pixels\n";
    for (const auto& [name, r] : references)
        text << juce::String (name) << "|" << r.columns << "|" << r.rows << "|"
             << juce::String::toHexString ((juce::int64) r.hash).paddedLeft ('0', 16) << "|"
             << juce::String::toHexString ((juce::int64) r.pixelHash).paddedLeft ('0', 16) << "\n";
    referenceFile.getParentDirectory().createDirectory();
    referenceFile.replaceWithText (text);
}

// A tile against its reference: "same" pixels and "same" levels when bit-identical, "rounded"
// levels when only the levels' bits moved; pixelsSame tells whether the pixels matched.
juce::String compareWithReference (const std::map<std::string, TileReference>& references, const std::string& name,
                                   const lab::evidence::SpectrogramTile& tile, bool& pixelsSame)
{
    pixelsSame = false;
    const auto found = references.find (name);
    if (found == references.end() || found->second.columns != tile.columns || found->second.rows != tile.rows)
        return "no reference";
    pixelsSame = found->second.pixelHash == tileHash (tile, false);
    if (! pixelsSame)
        return "DIFFERENT";
    return found->second.hash == tileHash (tile, true) ? "same/same" : "same/rounded";
}

// The span and band of one spectrogram tile.
struct TileView
{
    int64_t start = 0, length = 0;
    double lowHz = 0.0, highHz = 0.0;
    bool linear = false;
};

double scipyMilliseconds (const juce::File& folder, const juce::File& wav, const RecordingSummary& summary,
                          const TileView& view, bool preview, int runs)
{
    const auto passes = lab::evidence::detail::spectrogramPasses (summary, view.start, view.length, view.lowHz, view.highHz,
                                                                  1200, 512, view.linear, preview);
    juce::String json = "{\"wav\": \"" + wav.getFullPathName() + "\", \"margin\": "
                        + juce::String (passes.empty() ? 0 : passes.front().margin) + ", \"passes\": [";
    for (size_t i = 0; i < passes.size(); ++i)
    {
        const auto& p = passes[i];
        json << (i ? ", " : "") << "{\"window\": " << p.windowSize << ", \"fft\": " << p.fftSize << ", \"hop\": " << p.hop
             << ", \"frames\": " << (juce::int64) p.frames << ", \"bin\": " << p.highestBin
             << ", \"first\": " << (juce::int64) p.firstCentre << "}";
    }
    json << "]}";
    const auto planFile = folder.getChildFile ("plan.json");
    const auto scriptFile = folder.getChildFile ("reference.py");
    const auto resultFile = folder.getChildFile ("result.txt");
    planFile.replaceWithText (json);
    scriptFile.replaceWithText (referenceScript);
    resultFile.deleteFile();
    if (std::getenv ("ZOLV_BENCH_PLAN") != nullptr)
    {
        double points = 0;
        for (const auto& p : passes)
        {
            std::printf ("  window %6d fft %6d hop %5d frames %5lld rows %3d bins %5d\n", p.windowSize, p.fftSize, p.hop,
                         (long long) p.frames, p.rows, p.highestBin);
            points += (double) p.frames * p.fftSize;
        }
        std::printf ("  %zu passes, %.1f M transform points per channel\n", passes.size(), points / 1e6);
    }
    if (std::getenv ("ZOLV_BENCH_NO_REFERENCE") != nullptr)
        return -1.0;
    const auto command = "/usr/bin/python3 '" + scriptFile.getFullPathName() + "' '" + planFile.getFullPathName() + "' "
                         + juce::String (runs) + " > '" + resultFile.getFullPathName() + "'";
    if (std::system (command.toRawUTF8()) != 0)
        return -1.0;
    return resultFile.loadFileAsString().trim().getDoubleValue();
}
// One zoom step of an analysis plot view on a decoded recording, as the user makes it: the time from
// the change until the view installs its spectrogram preview and its final tile, through the view's
// own debounce, pool job and posted delivery. The plot is 1200 x 512, the size of the tiles above.
struct ViewChange
{
    double previewMs = -1.0, finalMs = -1.0; // medians from the change
    double previewComputeMs = -1.0, finalComputeMs = -1.0; // the tiles alone, for the same view
    TileView view;
    lab::evidence::SpectrogramTile previewTile, finalTile;
};

ViewChange measureViewChange (const juce::File& wav, const RecordingSummary& summary, int runs)
{
    auto document = std::make_shared<AnalysisPlotDocument>();
    document->wavFile = wav;
    document->displayName = wav.getFileName();
    document->summary = summary;

    AnalysisPlotView view (false);
    view.setSize (1306, 704); // overlay rows: a 1200 x 512 spectrogram plot
    view.setDocument (document);
    const auto settle = [&view] (const std::function<bool()>& done)
    {
        for (int i = 0; i < 20000 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };
    settle ([&view] { return ! view.computing && view.renderPending == 0; });

    ViewChange result;
    std::vector<double> previews, finals;
    for (int run = 0; run < runs; ++run)
    {
        view.fitClicked(); // the full view's tile is cached: installed without a job
        {
            const std::lock_guard<std::mutex> lock (document->tileMutex);
            document->spectrogramCache.clear(); // every run renders the same zoomed view anew
        }
        const auto before = view.spectrogramTile;
        const auto t0 = std::chrono::steady_clock::now();
        view.zoomAt (1.8, 0.37, 0.5, false, false);
        double preview = -1.0, final = -1.0;
        settle ([&]
        {
            const auto tile = view.spectrogramTile;
            const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
            if (tile != before && tile != nullptr && tile->preview && preview < 0)
                preview = ms;
            if (tile != before && tile != nullptr && ! tile->preview)
                final = ms;
            return final >= 0;
        });
        previews.push_back (preview);
        finals.push_back (final);
    }
    std::sort (previews.begin(), previews.end());
    std::sort (finals.begin(), finals.end());
    result.previewMs = previews[previews.size() / 2];
    result.finalMs = finals[finals.size() / 2];

    const auto span = lab::plots::spectrogramSpan (view.ranges);
    result.view = { span.start, span.length, view.ranges.spectrogramLowHz, view.ranges.spectrogramHighHz,
                    view.ranges.spectrogramLinearHz };
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    for (const bool previewTile : { true, false })
    {
        const double ms = medianMilliseconds (runs, [&]
        {
            (previewTile ? result.previewTile : result.finalTile) = lab::evidence::computeSpectrogramTile (
                formats, wav, summary, result.view.start, result.view.length, result.view.lowHz, result.view.highHz, 1200,
                512, result.view.linear, {}, { previewTile, document->fftBank.get() });
        });
        (previewTile ? result.previewComputeMs : result.finalComputeMs) = ms;
    }
    return result;
}
} // namespace

// An optional argument picks one row (1-3 the tiles, 4 the view change), for profiling;
// --write-reference makes this run's tiles the reference.
int main (int argc, char** argv)
{
    const bool writeReference = argc > 1 && juce::String (argv[1]) == "--write-reference";
    const int only = argc > 1 && ! writeReference ? std::atoi (argv[1]) : 0;
    const auto references = writeReference ? std::map<std::string, TileReference>() : readReferences();
    std::map<std::string, TileReference> written;
    juce::ScopedJuceInitialiser_GUI gui; // the view change runs a real plot view on the message loop
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("zolv-bench-tiles-" + juce::String (juce::Time::currentTimeMillis()));
    folder.createDirectory();
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);

    const auto shortWav = folder.getChildFile ("ten-seconds.wav");
    const auto longWav = folder.getChildFile ("five-minutes.wav");
    writeRecording (shortWav, 10.0, 32);
    writeRecording (longWav, 300.0, 16);
    const auto shortSummary = lab::evidence::decodeRecording (formats, shortWav, {}, {});
    const auto longSummary = lab::evidence::decodeRecording (formats, longWav, {}, {});
    if (! shortSummary.valid || ! longSummary.valid)
    {
        std::fprintf (stderr, "cannot decode the benchmark recordings\n");
        return 1;
    }

    lab::mobile_analysis::detail::FftBank bank (4); // as the plots' document keeps it
    struct Case
    {
        const char* name;
        const juce::File* wav;
        const RecordingSummary* summary;
        bool preview;
        int runs;
        double goalMs;
    };
    const Case cases[] = { { "preview 10 s", &shortWav, &shortSummary, true, 15, 50.0 },
                           { "final 10 s", &shortWav, &shortSummary, false, 7, 300.0 },
                           { "final 300 s", &longWav, &longSummary, false, 3, 0.0 } };

    std::printf ("%-14s %10s %10s %12s %8s %14s\n", "tile", "ours ms", "scipy ms", "scipy/ours", "goal ms", "pixels/levels");
    bool ok = true;
    int index = 0;
    for (const auto& c : cases)
    {
        if (++index != only && only != 0)
            continue;
        const int64_t length = c.summary->frames;
        lab::evidence::SpectrogramTile tile;
        const auto compute = [&]
        {
            tile = lab::evidence::computeSpectrogramTile (formats, *c.wav, *c.summary, 0, length, 0.0, c.summary->displayCeiling,
                                                          1200, 512, false, {}, { c.preview, &bank });
        };
        compute(); // engines and windows warm, as for every re-render of a loaded recording
        const double ours = medianMilliseconds (c.runs, compute);
        const double reference = scipyMilliseconds (folder, *c.wav, *c.summary,
                                                    { 0, length, 0.0, c.summary->displayCeiling, false }, c.preview, c.runs);
        if (! tile.valid)
            ok = false;
        written[c.name] = referenceOf (tile);
        bool pixelsSame = false;
        const auto check = compareWithReference (references, c.name, tile, pixelsSame);
        if (! pixelsSame && ! writeReference)
            ok = false;
        std::printf ("%-14s %10.1f %10.1f %12.2f %8s %14s\n", c.name, ours, reference, reference > 0 ? reference / ours : 0.0,
                     c.goalMs > 0 ? juce::String (c.goalMs, 0).toRawUTF8() : "-", check.toRawUTF8());
    }

    // A view change on the 10 s recording: shown = from the zoom to the tile installed in the view
    // (debounce, job and delivery included); tile = the computation alone.
    if (only != 0 && only != 4)
    {
        folder.deleteRecursively();
        return ok ? 0 : 1;
    }
    std::printf ("\n%-22s %10s %10s %10s %12s %8s %14s\n", "view change 10 s", "shown ms", "tile ms", "scipy ms",
                 "scipy/tile", "goal ms", "pixels/levels");
    const auto change = measureViewChange (shortWav, shortSummary, 7);
    for (const bool preview : { true, false })
    {
        const double shown = preview ? change.previewMs : change.finalMs;
        const double tile = preview ? change.previewComputeMs : change.finalComputeMs;
        const double reference = scipyMilliseconds (folder, shortWav, shortSummary, change.view, preview, 7);
        const double goal = preview ? 50.0 : 300.0;
        if (shown < 0 || shown > goal)
            ok = false;
        const char* name = preview ? "zoom, preview" : "zoom, final";
        const auto& computed = preview ? change.previewTile : change.finalTile;
        written[name] = referenceOf (computed);
        bool pixelsSame = false;
        const auto check = compareWithReference (references, name, computed, pixelsSame);
        if (! pixelsSame && ! writeReference)
            ok = false;
        std::printf ("%-22s %10.1f %10.1f %10.1f %12.2f %8.0f %14s\n", name, shown, tile, reference,
                     reference > 0 ? reference / tile : 0.0, goal,
                     check.toRawUTF8());
    }
    folder.deleteRecursively();
    if (writeReference)
    {
        writeReferences (written);
        std::printf ("reference written: %s\n", referenceFile.getFullPathName().toRawUTF8());
    }
    return ok ? 0 : 1;
}
