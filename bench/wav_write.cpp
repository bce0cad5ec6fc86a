// 32-bit float WAV writing of a 60 s stereo 48 kHz capture: lab::writeFloatWav against sox writing
// the same samples (from raw interleaved float32 already in the page cache) as a float WAV, in the
// same run. writeFloatWav also syncs the file to the disk before renaming it over the target; sox
// does not, so a second reference is sox followed by an fsync of its output.

#include "analysis/FloatWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 60 * 48000;
constexpr int repeats = 5;

// Times one call of f on the monotonic clock and folds its result into ok. Once a call has failed,
// ok stays false for the rest of the run.
double secondsOf (const std::function<bool()>& f, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    // f stands left of the && so that it still runs after an earlier failure; the other way round,
    // a false ok would skip it and time nothing.
    ok = f() && ok;
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

bool runSox (const juce::File& raw, const juce::File& out)
{
    juce::ChildProcess sox;
    // The raw file has no header, so rate, encoding, width, channel count and little-endian order
    // are given by hand and must match what main writes.
    if (! sox.start (juce::StringArray { "sox", "-t", "raw", "-r", "48000", "-e", "floating-point", "-b", "32", "-c", "2",
                                         "-L", raw.getFullPathName(), "-t", "wav", "-e", "floating-point", "-b", "32",
                                         out.getFullPathName() },
                     0))
        return false;
    // A run still going after 60000 ms counts as a failure; the exit code is read only once the
    // process has ended.
    return sox.waitForProcessToFinish (60000) && sox.getExitCode() == 0;
}

bool syncFile (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync (fd) == 0;
    // close stands first so that the descriptor is released even when fsync failed; either failure
    // gives false.
    return ::close (fd) == 0 && ok;
}

// The largest sample difference between the two files, or -1 when their shapes differ. SoX converts
// through 32-bit integers internally, so its float output is close to, not bit for bit, the input.
double largestDifference (const juce::File& a, const juce::File& b)
{
    juce::WavAudioFormat wav;
    // createReaderFor takes over the released stream, and its true argument deletes the stream
    // when no reader can be made for it.
    std::unique_ptr<juce::AudioFormatReader> ra (wav.createReaderFor (a.createInputStream().release(), true));
    std::unique_ptr<juce::AudioFormatReader> rb (wav.createReaderFor (b.createInputStream().release(), true));
    if (ra == nullptr || rb == nullptr || ra->lengthInSamples != rb->lengthInSamples || ra->numChannels != rb->numChannels)
        return -1.0;
    juce::AudioBuffer<float> x ((int) ra->numChannels, (int) ra->lengthInSamples), y (x.getNumChannels(), x.getNumSamples());
    ra->read (&x, 0, x.getNumSamples(), 0, true, true);
    rb->read (&y, 0, y.getNumSamples(), 0, true, true);
    double largest = 0.0;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
            largest = std::max (largest, std::abs ((double) x.getSample (c, i) - (double) y.getSample (c, i)));
    return largest;
}

// writeFloatWav's file read back bit for bit.
bool exactCopy (const juce::File& file, const juce::AudioBuffer<float>& capture)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples != capture.getNumSamples() || (int) reader->numChannels != capture.getNumChannels())
        return false;
    juce::AudioBuffer<float> x (capture.getNumChannels(), capture.getNumSamples());
    reader->read (&x, 0, x.getNumSamples(), 0, true, true);
    // memcmp compares bit patterns, so 0.0 against -0.0 counts as a difference although == would
    // call them equal.
    for (int c = 0; c < x.getNumChannels(); ++c)
        if (std::memcmp (x.getReadPointer (c), capture.getReadPointer (c), sizeof (float) * (size_t) x.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

int main()
{
    juce::AudioBuffer<float> capture (2, frames);
    // The fixed seed repeats the same samples in each run. A sine of 0.5 plus noise below 0.01
    // stays within full scale, and the phase offset c makes the channels differ, so swapped
    // channels would fail the comparison.
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            capture.setSample (c, i, (float) (0.5 * std::sin (0.013 * i + c) + 0.01 * random.nextDouble()));

    const auto folder = juce::File::createTempFile ("wav-bench");
    // createTempFile only picks an unused name; the directory itself is made here.
    folder.createDirectory();
    const auto raw = folder.getChildFile ("capture.f32");
    {
        // The scope ends before the timing starts: the stream's destructor flushes the file, so
        // sox finds it complete, and the 23.04 MB copy is freed.
        std::vector<float> interleaved ((size_t) frames * 2);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                interleaved[(size_t) i * 2 + (size_t) c] = capture.getSample (c, i);
        juce::FileOutputStream out (raw);
        out.write (interleaved.data(), interleaved.size() * sizeof (float));
    }
    const auto ours = folder.getChildFile ("ours.wav");
    const auto theirs = folder.getChildFile ("sox.wav");

    bool ok = true;
    double oursBest = 1e9, soxBest = 1e9, soxSyncBest = 1e9;
    for (int r = 0; r < repeats; ++r)
    {
        // An exception becomes a false result, so a failed write is recorded in ok and the other
        // rounds still run. The file is left in place, so from the second round on the target
        // already exists.
        oursBest = std::min (oursBest, secondsOf ([&] {
            try
            {
                lab::writeFloatWav (ours, capture, frames, rate);
                return true;
            }
            catch (const std::exception& e)
            {
                std::printf ("writeFloatWav failed: %s\n", e.what());
                return false;
            }
        }, ok));
        // Removed outside the timed call, so sox creates a new file and the deletion is not
        // measured.
        theirs.deleteFile();
        soxBest = std::min (soxBest, secondsOf ([&] { return runSox (raw, theirs); }, ok));
        theirs.deleteFile();
        soxSyncBest = std::min (soxSyncBest, secondsOf ([&] { return runSox (raw, theirs) && syncFile (theirs); }, ok));
    }
    // After a failed round neither comparison is made. The sox file compared is the one left by
    // the last synced run.
    const bool exact = ok && exactCopy (ours, capture);
    const double difference = ok ? largestDifference (ours, theirs) : -1.0;
    // Read before the folder and its files are removed.
    const auto size = ours.getSize();
    folder.deleteRecursively();

    std::printf ("float WAV writing, 60 s stereo 48 kHz (%d frames, %.1f MB), best of %d\n", frames, size / 1.0e6, repeats);
    std::printf ("  lab::writeFloatWav (temporary, fsync, rename): %8.2f ms\n", oursBest * 1e3);
    std::printf ("  sox raw f32 -> float WAV:                      %8.2f ms   ratio sox / ours: %.2f\n", soxBest * 1e3,
                 soxBest / oursBest);
    std::printf ("  sox raw f32 -> float WAV, then fsync:          %8.2f ms   ratio (sox + fsync) / ours: %.2f\n",
                 soxSyncBest * 1e3, soxSyncBest / oursBest);
    std::printf ("  (above 1: writeFloatWav is faster)\n");
    std::printf ("  writeFloatWav reads back bit for bit: %s; largest difference to sox's file: %.3g\n", exact ? "yes" : "NO",
                 difference);
    // The exit code judges correctness, not speed: a slow run still returns 0. Asking for
    // difference >= 0.0 rejects the -1 that stands for differing shapes or a failed round.
    return ok && exact && difference >= 0.0 && difference < 1e-6 ? 0 : 1;
}
