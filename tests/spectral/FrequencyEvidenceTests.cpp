/*
 * Tests the peak-hold spectrum of a capture on its way from buffer to file.
 * computeFrequencyPeakHold turns samples and a rate into one level per FFT bin,
 * frequencyPeakHoldJson turns that result into a document, and writeFrequencyEvidence puts it on
 * disk. The buffers are synthetic, so the levels can be worked out by hand: a sine of amplitude A
 * on a bin centre should read 20*log10(A) there. Key order, wording and line endings are pinned
 * too.
 */
#include "analysis/FrequencyEvidence.h"

#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lab::mobile_analysis;

namespace
{
// A sine centred on FFT bin `bin` of an N-point transform.
void addSine (juce::AudioBuffer<float>& buffer, int channel, int n, int bin, float amplitude, int from, int to)
{
    // The phase counts from sample 0 whatever `from` is, and addSample sums, so overlapping sines
    // mix. Bin 200 of 8192 at 48 kHz is 200 * 5.859375 = 1171.875 Hz; a tone on a bin centre loses
    // no level between bins.
    for (int i = from; i < to; ++i)
        buffer.addSample (channel, i, (float) (amplitude * std::sin (2.0 * M_PI * bin * (double) i / n)));
}

// The var must hold a DynamicObject, since its pointer is dereferenced directly. Keys come in
// insertion order, which lets a test check the order of the document.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    return keys;
}
} // namespace

TEST (FrequencyPeakHold, SizesAndDocumentByRate)
{
    // The transform grows with the rate, so the bin spacing stays between 5.3 and 5.9 Hz: 48000 /
    // 8192 = 96000 / 16384 = 5.859375. The hop is a quarter of the size, and there are n / 2 + 1
    // bins from 0 Hz to Nyquist. The ceiling is the larger of 30000 and Nyquist, while the
    // available maximum is the smaller of the ceiling and Nyquist: 22050 at 44.1 kHz.
    const struct { double rate; int n, hop; size_t bins; double ceiling, available, spacing; } cases[] = {
        { 48000, 8192, 2048, 4097, 30000, 24000, 5.859375 },
        { 44100, 8192, 2048, 4097, 30000, 22050, 44100.0 / 8192 },
        { 96000, 16384, 4096, 8193, 48000, 48000, 96000.0 / 16384 },
        { 192000, 32768, 8192, 16385, 96000, 96000, 192000.0 / 32768 },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, 4000);
        buffer.clear();
        const auto hold = computeFrequencyPeakHold (buffer, c.rate);
        EXPECT_EQ (hold.fftSize, c.n);
        EXPECT_EQ (hold.hop, c.hop);
        EXPECT_EQ (hold.peakHoldDb.size(), c.bins);
        EXPECT_EQ (hold.ceilingHz, c.ceiling);

        const auto json = frequencyPeakHoldJson (hold);
        EXPECT_EQ (json["method"].toString(), juce::String (c.n) + "-sample Blackman-Harris; " + juce::String (c.hop)
                                                  + "-sample centred hops; peak hold of mean channel power");
        EXPECT_EQ ((double) json["sample_rate"], c.rate);
        EXPECT_EQ ((double) json["display_maximum_hz"], c.ceiling);
        EXPECT_EQ ((double) json["nyquist_hz"], c.rate / 2);
        EXPECT_EQ ((double) json["available_maximum_hz"], c.available);
        EXPECT_DOUBLE_EQ ((double) json["bin_spacing_hz"], c.spacing);
        ASSERT_EQ ((size_t) json["frequencies_hz"].size(), c.bins);
        EXPECT_DOUBLE_EQ ((double) json["frequencies_hz"][1], c.spacing);
        EXPECT_DOUBLE_EQ ((double) json["frequencies_hz"][(int) c.bins - 1], c.rate / 2);
    }
}

TEST (FrequencyPeakHold, DocumentKeysAndTextsInOrder)
{
    juce::AudioBuffer<float> buffer (1, 100);
    buffer.clear();
    const auto json = frequencyPeakHoldJson (computeFrequencyPeakHold (buffer, 48000));
    EXPECT_EQ (keysOf (json).joinIntoString (","),
               "schema_version,method,sample_rate,display_minimum_hz,display_maximum_hz,nyquist_hz,"
               "available_maximum_hz,bin_spacing_hz,floor_dbfs,limitation,frequencies_hz,peak_hold_dbfs");
    EXPECT_TRUE (json["schema_version"].isInt());
    EXPECT_EQ ((int) json["schema_version"], 1);
    EXPECT_TRUE (json["floor_dbfs"].isInt());
    EXPECT_EQ ((int) json["floor_dbfs"], -120);
    EXPECT_EQ ((int) json["display_minimum_hz"], 0);
    EXPECT_EQ (json["limitation"].toString(),
               "Above Nyquist unavailable; peak-hold amplitude, not integrated band RMS; nonfinite samples "
               "excluded; raw WAV unchanged");
}

TEST (FrequencyPeakHold, EmptyCaptureOrInvalidRateGivesTheDefaults)
{
    // Three unusable inputs: no samples, a zero rate and a NaN rate. Each must give an empty hold
    // with the default sizes, and the document must still carry its method text and 30000 Hz
    // maximum, with both arrays empty.
    juce::AudioBuffer<float> empty (2, 0), some (2, 500);
    some.clear();
    for (const auto& [buffer, rate] : { std::pair { &empty, 48000.0 }, std::pair { &some, 0.0 },
                                        std::pair { &some, std::numeric_limits<double>::quiet_NaN() } })
    {
        const auto hold = computeFrequencyPeakHold (*buffer, rate);
        EXPECT_EQ (hold.fftSize, 8192);
        EXPECT_EQ (hold.hop, 2048);
        EXPECT_TRUE (hold.peakHoldDb.empty());
        EXPECT_EQ (hold.topDb, 0.0);
        const auto json = frequencyPeakHoldJson (hold);
        EXPECT_EQ (json["method"].toString(),
                   "8192-sample Blackman-Harris; 2048-sample centred hops; peak hold of mean channel power");
        EXPECT_EQ (json["frequencies_hz"].size(), 0);
        EXPECT_EQ (json["peak_hold_dbfs"].size(), 0);
        EXPECT_EQ ((double) json["display_maximum_hz"], 30000.0);
    }

    // A hold filled by hand with unusable fields: the document reports a size of 0 as 1 and
    // replaces a ceiling of 0 with one taken from the rate, here 96000 / 2 = 48000.
    FrequencyPeakHold odd;
    odd.fftSize = 0;
    odd.ceilingHz = 0;
    odd.sampleRate = 96000;
    const auto json = frequencyPeakHoldJson (odd);
    EXPECT_TRUE (json["method"].toString().startsWith ("1-sample Blackman-Harris; "));
    EXPECT_EQ ((double) json["display_maximum_hz"], 48000.0);
}

// Two sines at different times and levels: the hold keeps both peaks at their own bins; the
// channel mean halves the power of a sine on one channel only.
TEST (FrequencyPeakHold, TwoSinesHeldAtTheirBins)
{
    constexpr int n = 8192;
    juce::AudioBuffer<float> buffer (2, 48000 * 2);
    buffer.clear();
    addSine (buffer, 0, n, 200, 0.5f, 0, 48000);
    addSine (buffer, 1, n, 200, 0.5f, 0, 48000);
    addSine (buffer, 0, n, 1100, 0.25f, 48000, 96000);
    addSine (buffer, 1, n, 1100, 0.25f, 48000, 96000);
    addSine (buffer, 0, n, 2500, 0.5f, 20000, 70000); // left only: half the mean power
    // One bad sample in the right channel, during the second sine. Unhandled, it would turn every
    // bin of each transform that covers it into NaN; the finite check at the end guards against
    // that.
    buffer.setSample (1, 50000, std::numeric_limits<float>::quiet_NaN());

    const auto hold = computeFrequencyPeakHold (buffer, 48000);
    ASSERT_EQ (hold.peakHoldDb.size(), 4097u);
    // Worked levels: 20*log10(0.5) = -6.02 and 20*log10(0.25) = -12.04. The left-only sine has a
    // squared amplitude of 0.25 on one channel and 0 on the other, a mean of 0.125, and
    // 10*log10(0.125) = -9.03.
    EXPECT_NEAR (hold.peakHoldDb[200], -6.0206, 0.01);
    EXPECT_NEAR (hold.peakHoldDb[1100], -12.0412, 0.01);
    EXPECT_NEAR (hold.peakHoldDb[2500], -9.0309, 0.01);
    EXPECT_LT (hold.peakHoldDb[650], -60.0); // the switched sines splatter a little
    EXPECT_LT (hold.peakHoldDb[4000], -60.0);
    EXPECT_EQ (hold.topDb, 0.0);
    for (const double db : hold.peakHoldDb)
    {
        ASSERT_TRUE (std::isfinite (db));
        ASSERT_GE (db, -120.0);
    }
}

TEST (FrequencyPeakHold, OverRangeSineConstantAndSilence)
{
    constexpr int n = 8192;
    juce::AudioBuffer<float> loud (1, 40000);
    loud.clear();
    // Amplitude 4 is 20*log10(4) = +12.04 dB, so levels must not be clipped at full scale. That is
    // just over 12, and the scale top expected is 24.
    addSine (loud, 0, n, 512, 4.0f, 0, 40000);
    const auto held = computeFrequencyPeakHold (loud, 48000);
    EXPECT_NEAR (held.peakHoldDb[512], 12.0412, 0.01);
    EXPECT_EQ (held.topDb, 24.0);

    juce::AudioBuffer<float> constant (2, 30000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (constant.getWritePointer (c), 0.5f, 30000);
    // A constant sits at 0 Hz and has no mirrored negative-frequency half, so bin 0 must not get
    // the doubling that a sine's bin needs: 0.5 reads -6.02, not 0.
    EXPECT_NEAR (computeFrequencyPeakHold (constant, 48000).peakHoldDb[0], -6.0206, 0.01);

    juce::AudioBuffer<float> silence (2, 10); // two columns, one job on the caller
    silence.clear();
    const auto quiet = computeFrequencyPeakHold (silence, 48000);
    ASSERT_EQ (quiet.peakHoldDb.size(), 4097u);
    for (const double db : quiet.peakHoldDb)
        ASSERT_EQ (db, -120.0);
    EXPECT_EQ (quiet.topDb, 0.0);
}

TEST (FrequencyEvidenceFile, MultiLineCrlfAndReadableBack)
{
    juce::AudioBuffer<float> buffer (2, 9000);
    buffer.clear();
    addSine (buffer, 0, 8192, 100, 0.5f, 0, 9000);
    const auto hold = computeFrequencyPeakHold (buffer, 48000);

    const auto folder = lab::test::makeTempFolder ("evidence");
    const auto svg = folder.getChildFile (lab::runFiles::nullAnalysisSvg);
    const auto file = frequencyEvidenceFileFor (svg);
    EXPECT_EQ (file.getFileName(), "null-analysis-frequencies.json");
    EXPECT_EQ (frequencyEvidenceFileFor (folder.getChildFile (lab::runFiles::analysisSvg)).getFileName(), "analysis-frequencies.json");

    file.replaceWithText ("stale content that is longer than nothing");
    writeFrequencyEvidence (file, hold);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* data = static_cast<const char*> (bytes.getData());
    int lineFeeds = 0;
    // Checks byte by byte that each LF follows a CR and each CR precedes an LF. The bounds are
    // tested first, so the first and last bytes never cause a read outside the block.
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (data[i] == '\n')
        {
            ++lineFeeds;
            ASSERT_TRUE (i > 0 && data[i - 1] == '\r') << "bare LF at " << i;
        }
        if (data[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < bytes.getSize() && data[i + 1] == '\n') << "bare CR at " << i;
        }
        ASSERT_NE ((unsigned char) data[i], 0xef) << "no byte-order mark";
    }
    EXPECT_GT (lineFeeds, 2 * 4097); // one value per line in both arrays

    const auto back = juce::JSON::parse (file);
    ASSERT_TRUE (back.isObject());
    EXPECT_EQ (back["peak_hold_dbfs"].size(), 4097);
    EXPECT_NEAR ((double) back["peak_hold_dbfs"][100], hold.peakHoldDb[100], 1e-9);
    EXPECT_EQ (back["method"].toString(), "8192-sample Blackman-Harris; 2048-sample centred hops; peak hold of mean channel power");
}

TEST (FrequencyEvidenceFile, UnwritableFolderThrowsTheFixedText)
{
    // The "folder" is a plain file, so nothing can be created inside it (even as root).
    const auto blocker = lab::test::makeTempFolder ("locked").getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    FrequencyPeakHold hold;
    // The handler takes std::runtime_error and its subclasses; another exception type would pass
    // it and be reported by googletest as a failure.
    try
    {
        writeFrequencyEvidence (blocker.getChildFile ("analysis-frequencies.json"), hold);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Cannot write frequency evidence");
    }
}
