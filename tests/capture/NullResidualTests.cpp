/*
 * Tests the subtraction of one capture from another, which returns a keyed report and fills a
 * residual buffer passed in by the caller. Known signals are altered at a few samples so that
 * counts, positions and levels can be predicted by hand. Reports come in two layouts with a common
 * set of leading keys: a full one when the captures can be compared and a short one with a reason
 * when they cannot. Memory-mapped buffers that are never written let the size limit be tested at
 * its exact edge.
 */
#include "analysis/NullResidual.h"
#include "CaptureTestSignals.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <limits>

using namespace capture_test;
using lab::nullResidual;

namespace
{
// The order matters, because the key lists are compared as sequences. Adding or moving a key in
// the report means changing this list or the tails in the tests.
const std::vector<juce::String> headKeys {
    "schema_version", "method", "sample_rate", "online_frames", "offline_frames", "channels", "length_mismatch",
    "channel_mismatch", "residual_memory_limit_exceeded", "interpretation"
};

// Both vectors are copied, so the shared head stays unchanged between tests.
std::vector<juce::String> withHead (std::vector<juce::String> tail)
{
    auto keys = headKeys;
    keys.insert (keys.end(), tail.begin(), tail.end());
    return keys;
}

// Two calls with the same arguments give bit-identical buffers, which is what lets the tests treat
// one as online and the other as offline and expect exact zeros.
juce::AudioBuffer<float> program (int channels = 2, int frames = 4800)
{
    return makeBuffer (channels, frames, [] (int c, int i) { return sine (0.4, c == 0 ? 440.0 : 660.0, 48000.0, i); });
}

TEST (NullResidual, identicalCapturesCancelExactly)
{
    const auto online = program();
    const auto offline = program();
    // Deliberately the wrong shape, so the test shows that the function resizes whatever it is
    // given.
    juce::AudioBuffer<float> residual (1, 7);
    const auto evidence = nullResidual (online, offline, 48000.0, residual);

    EXPECT_EQ (keysOf (evidence), withHead ({ "peak_abs_difference", "peak_dbfs", "rms_difference", "rms_dbfs", "dc",
                                              "finite_samples_per_channel", "finite_samples", "nonfinite_inputs",
                                              "nonfinite_samples", "residual_overflow_samples", "different_samples",
                                              "first_difference_sample", "compared_frames", "frames", "exact_match",
                                              "status" }));
    EXPECT_EQ (evidence["method"].toString(), "samplewise-online-minus-offline-v1");
    EXPECT_EQ (evidence["interpretation"].toString(),
               "The residual is online minus offline with no alignment, gain matching, or normalization. Differences can "
               "reflect randomness, free-running state, mode changes, or scheduling; they are not automatically defects. "
               "Equal finite samples are exact cancellation, not a device-delivery certificate.");
    EXPECT_EQ (evidence["status"].toString(), "identical");
    EXPECT_TRUE ((bool) evidence["exact_match"]);
    EXPECT_FALSE ((bool) evidence["length_mismatch"]);
    EXPECT_FALSE ((bool) evidence["channel_mismatch"]);
    EXPECT_FALSE ((bool) evidence["residual_memory_limit_exceeded"]);
    EXPECT_EQ ((int) evidence["different_samples"], 0);
    // With no difference there is no position to report, and a void value avoids confusion with a
    // difference at sample 0.
    EXPECT_TRUE (evidence["first_difference_sample"].isVoid());
    EXPECT_EQ ((int) evidence["compared_frames"], 4800);
    EXPECT_EQ ((int) evidence["frames"], 4800);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ ((double) evidence["peak_abs_difference"][c], 0.0);
        // Silence has no finite level in decibels, so the field is void while the linear peak is a
        // plain 0.
        EXPECT_TRUE (evidence["peak_dbfs"][c].isVoid());
        EXPECT_TRUE (evidence["rms_dbfs"][c].isVoid());
        EXPECT_EQ ((int) evidence["finite_samples"][c], 4800);
    }
    ASSERT_EQ (residual.getNumChannels(), 2);
    ASSERT_EQ (residual.getNumSamples(), 4800);
    // A JUCE buffer carries a flag that marks it as clear. This residual's zeros are computed
    // samples, so the flag must be off even though every value is 0.
    EXPECT_FALSE (residual.hasBeenCleared());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (residual.getMagnitude (c, 0, 4800), 0.0f);
}

TEST (NullResidual, differencesAreCountedAndLocated)
{
    const auto offline = program();
    auto online = program();
    // Powers of two keep the expected numbers simple. The signs follow from online minus offline:
    // raising online gives a positive residual, lowering it a negative one.
    online.setSample (1, 100, online.getSample (1, 100) + 0.25f);
    online.setSample (0, 3000, online.getSample (0, 3000) - 0.125f);
    online.setSample (1, 4000, online.getSample (1, 4000) + 0.0625f);

    juce::AudioBuffer<float> residual;
    const auto evidence = nullResidual (online, offline, 48000.0, residual);
    EXPECT_EQ (evidence["status"].toString(), "different");
    EXPECT_FALSE ((bool) evidence["exact_match"]);
    EXPECT_EQ ((int) evidence["different_samples"], 3);
    EXPECT_EQ ((int) evidence["first_difference_sample"], 100); // over all channels, not the first channel's
    // The tolerance allows for the float rounding that occurs when the offset is added to the sine
    // and subtracted again.
    EXPECT_NEAR ((double) evidence["peak_abs_difference"][1], 0.25, 1e-7);
    EXPECT_NEAR ((double) evidence["peak_abs_difference"][0], 0.125, 1e-7);
    // The mean runs over all 4800 frames, not just the differing ones: -0.125 / 4800 is about
    // -0.000026, and it keeps its sign.
    EXPECT_NEAR ((double) evidence["dc"][0], -0.125 / 4800, 1e-9);
    // Two differences fall in channel 1: 0.0625 + 0.00390625 = 0.06640625, divided by 4800 and
    // rooted gives about 0.00372.
    EXPECT_NEAR ((double) evidence["rms_difference"][1], std::sqrt ((0.25 * 0.25 + 0.0625 * 0.0625) / 4800), 1e-8);
    EXPECT_NEAR ((double) evidence["peak_dbfs"][1], 20 * std::log10 (0.25), 1e-5);
    EXPECT_NEAR (residual.getSample (1, 100), 0.25f, 1e-7f);
    EXPECT_NEAR (residual.getSample (0, 3000), -0.125f, 1e-7f);
    // Channel 0 was not changed at this frame, so a difference in one channel must not leak into
    // another.
    EXPECT_EQ (residual.getSample (0, 100), 0.0f);
}

TEST (NullResidual, nonfiniteInputsAndOverflowMakeTheResidualInvalid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // nonOnline and nonOffline count bad inputs in each capture, while nonfinite counts positions.
    // With infinities on both sides the input counts are 1 and 1, but the position is counted
    // once.
    struct Case { const char* name; float online, offline; int nonOnline, nonOffline, nonfinite, overflow; float residual; };
    const Case cases[] = {
        { "NaN online", nan, 0.5f, 1, 0, 1, 0, nan },
        { "NaN offline", 0.5f, nan, 0, 1, 1, 0, nan },
        { "infinity on both", inf, -inf, 1, 1, 1, 0, nan },
        { "overflow", 3e38f, -3e38f, 0, 0, 0, 1, inf },
        { "negative overflow", -3e38f, 3e38f, 0, 0, 0, 1, -inf },
    };
    for (const auto& c : cases)
    {
        auto online = program (1, 1000);
        auto offline = program (1, 1000);
        online.setSample (0, 500, c.online);
        // Both values go to one frame, so each row has exactly one bad position in the channel.
        offline.setSample (0, 500, c.offline);
        offline.setSample (0, 900, offline.getSample (0, 900) + 0.5f); // still compared beside the bad sample

        juce::AudioBuffer<float> residual;
        const auto evidence = nullResidual (online, offline, 44100.0, residual);
        EXPECT_EQ (evidence["status"].toString(), "invalid") << c.name;
        EXPECT_FALSE ((bool) evidence["exact_match"]) << c.name;
        EXPECT_EQ ((int) evidence["nonfinite_inputs"]["online"], c.nonOnline) << c.name;
        EXPECT_EQ ((int) evidence["nonfinite_inputs"]["offline"], c.nonOffline) << c.name;
        EXPECT_EQ ((int) evidence["nonfinite_samples"], c.nonfinite) << c.name;
        EXPECT_EQ ((int) evidence["residual_overflow_samples"], c.overflow) << c.name;
        // An overflow is still a known difference and is counted beside the one at frame 900,
        // giving 2. A position with a nonfinite input cannot be compared and is left out, giving
        // 1.
        EXPECT_EQ ((int) evidence["different_samples"], c.overflow == 1 ? 2 : 1) << c.name;
        // An overflowed position stays finite in this count because both of its inputs are, so
        // only nonfinite inputs lower it to 999.
        EXPECT_EQ ((int) evidence["finite_samples"][0], 1000 - c.nonfinite) << c.name;
        ASSERT_EQ (residual.getNumSamples(), 1000) << c.name;
        if (std::isnan (c.residual))
            EXPECT_TRUE (std::isnan (residual.getSample (0, 500))) << c.name;
        else
            EXPECT_EQ (residual.getSample (0, 500), c.residual) << c.name;
        EXPECT_NEAR (residual.getSample (0, 900), -0.5f, 1e-7f) << c.name;
        if (c.overflow == 1)
        {
            // The difference of 6e38 is beyond the float range of about 3.4e38 but fits a double.
            // The residual sample becomes infinite while the reported peak keeps the true size.
            EXPECT_DOUBLE_EQ ((double) evidence["peak_abs_difference"][0], 2.0 * (double) 3e38f) << c.name;
        }
    }
}

// Two channels of 33,554,433 frames without committing the memory: the pages are never touched.
class UntouchedCapture
{
public:
    // Maps one block for all channels and points an AudioBuffer into it. If the mapping fails, no
    // buffer is made and get() returns null, so tests check that first.
    UntouchedCapture (int channels, int frames)
    {
        // The factors are widened before multiplying, since the byte count for these sizes passes
        // the range of a 32-bit int.
        bytes = (size_t) channels * (size_t) frames * sizeof (float);
        memory = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap signals failure with MAP_FAILED, not null; turning it into null leaves one value to
        // test everywhere else.
        if (memory == MAP_FAILED)
            memory = nullptr;
        // Channels lie one after another, each frames floats long.
        for (int c = 0; c < channels && memory != nullptr; ++c)
            pointers.push_back (static_cast<float*> (memory) + (size_t) c * (size_t) frames);
        if (memory != nullptr)
            buffer = std::make_unique<juce::AudioBuffer<float>> (pointers.data(), channels, frames);
    }
    ~UntouchedCapture()
    {
        // The buffer points into the mapping, so it goes before the memory does.
        buffer.reset();
        if (memory != nullptr)
            munmap (memory, bytes);
    }
    const juce::AudioBuffer<float>* get() const { return buffer.get(); }

private:
    void* memory = nullptr;
    size_t bytes = 0;
    std::vector<float*> pointers;
    // The buffer only refers to the mapped memory. Its unique_ptr also makes the class uncopyable,
    // which keeps two objects from unmapping the same block.
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
};

TEST (NullResidual, unusableInputIsRefusedWithTheFirstReasonThatApplies)
{
    const char* shape = "Captures must have the same nonempty channel/frame shape.";
    const char* rate = "Sample rate must be finite and positive.";
    const char* budget = "Residual exceeds the 256 MiB memory budget.";
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // One frame more than 2^25: 2 x 33554433 x 4 bytes is 8 bytes over 256 MiB.
    const UntouchedCapture huge (2, 33554433);
    ASSERT_NE (huge.get(), nullptr);

    // The three flags at the end are expected independently of the reason, because a report can
    // raise a flag and still name another cause.
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> online, offline;
        double rate;
        const char* reason;
        bool length, channel, memory;
    };
    // The oversized captures are kept out of this list, since a Case owns its buffers and copying
    // them would allocate the memory the mapping avoids.
    std::vector<Case> cases;
    cases.push_back ({ "48000 against 47999 frames", program (2, 48000), program (2, 47999), 48000.0, shape, true, false, false });
    cases.push_back ({ "2 against 1 channels", program (2, 100), program (1, 100), 48000.0, shape, false, true, false });
    cases.push_back ({ "both empty", juce::AudioBuffer<float> (2, 0), juce::AudioBuffer<float> (2, 0), 48000.0, shape, false, false, false });
    cases.push_back ({ "no channels", juce::AudioBuffer<float> (0, 100), juce::AudioBuffer<float> (0, 100), 48000.0, shape, false, false, false });
    cases.push_back ({ "shape before rate", program (2, 100), program (2, 99), nan, shape, true, false, false });
    cases.push_back ({ "NaN rate", program(), program(), nan, rate, false, false, false });
    cases.push_back ({ "zero rate", program(), program(), 0.0, rate, false, false, false });
    cases.push_back ({ "infinite rate", program(), program(), std::numeric_limits<double>::infinity(), rate, false, false, false });

    for (auto& c : cases)
    {
        // Starts with content, so the size checks at the end show that a refusal empties the
        // residual instead of leaving old samples for the caller.
        auto residual = program (1, 10);
        const auto evidence = nullResidual (c.online, c.offline, c.rate, residual);
        EXPECT_EQ (keysOf (evidence), withHead ({ "status", "exact_match", "compared_frames", "frames", "reason" })) << c.name;
        EXPECT_EQ (evidence["status"].toString(), "invalid") << c.name;
        EXPECT_FALSE ((bool) evidence["exact_match"]) << c.name;
        EXPECT_EQ ((int) evidence["compared_frames"], 0) << c.name;
        EXPECT_EQ ((int) evidence["frames"], 0) << c.name;
        EXPECT_EQ (evidence["reason"].toString(), c.reason) << c.name;
        EXPECT_EQ ((bool) evidence["length_mismatch"], c.length) << c.name;
        EXPECT_EQ ((bool) evidence["channel_mismatch"], c.channel) << c.name;
        EXPECT_EQ ((bool) evidence["residual_memory_limit_exceeded"], c.memory) << c.name;
        EXPECT_EQ ((int) evidence["online_frames"], c.online.getNumSamples()) << c.name;
        EXPECT_EQ ((int) evidence["offline_frames"], c.offline.getNumSamples()) << c.name;
        // With 2 channels against 1 the report gives the online count, 2.
        EXPECT_EQ ((int) evidence["channels"], c.online.getNumChannels()) << c.name;
        // JSON has no NaN or infinity, so such a rate is reported as void. A rate of 0 is refused
        // too but is finite, so it stays in the report.
        EXPECT_EQ (evidence["sample_rate"].isVoid(), ! std::isfinite (c.rate)) << c.name;
        EXPECT_EQ (residual.getNumChannels(), 0) << c.name;
        EXPECT_EQ (residual.getNumSamples(), 0) << c.name;
    }

    struct BudgetCase { const char* name; double rate; const char* reason; };
    // In the second row both problems apply. The rate is named as the reason, yet the memory flag
    // is still raised.
    for (const auto& c : { BudgetCase { "over budget", 48000.0, budget }, BudgetCase { "rate before budget", nan, rate } })
    {
        juce::AudioBuffer<float> residual;
        // The same buffer serves as both captures, so only one mapping is needed.
        const auto evidence = nullResidual (*huge.get(), *huge.get(), c.rate, residual);
        EXPECT_TRUE ((bool) evidence["residual_memory_limit_exceeded"]) << c.name;
        EXPECT_EQ (evidence["reason"].toString(), c.reason) << c.name;
        EXPECT_EQ ((int) evidence["online_frames"], 33554433) << c.name;
        EXPECT_EQ (residual.getNumSamples(), 0) << c.name;
    }
}

TEST (NullResidual, aResidualOfExactlyTheBudgetIsComputed)
{
    // Reading untouched anonymous pages commits no memory; only the residual is allocated.
    const UntouchedCapture inputs (2, 33554432);
    ASSERT_NE (inputs.get(), nullptr);
    juce::AudioBuffer<float> residual;
    const auto evidence = nullResidual (*inputs.get(), *inputs.get(), 48000.0, residual);
    EXPECT_FALSE ((bool) evidence["residual_memory_limit_exceeded"]);
    // Anonymous pages read as zero, so the captures are equal everywhere and the full comparison
    // ends as identical.
    EXPECT_EQ (evidence["status"].toString(), "identical");
    EXPECT_EQ ((int) evidence["frames"], 33554432);
    EXPECT_EQ (residual.getNumSamples(), 33554432);
}
} // namespace
