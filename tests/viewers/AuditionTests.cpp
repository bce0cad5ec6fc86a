// Audition of recorded signals: the timeline that goes with a signal, the play-cursor arithmetic
// and the playback chain on the JACK dummy server.
#include "ui/AuditionPlayback.h"
#include "ui/AuditionRules.h"
#include "viewers/Oscillogram.h"

#include "ViewerTestSupport.h"
#include "model/RunFolderFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace lab::test::viewers;

// A null residual has no timeline beside it. It takes the one in the "reference" subfolder if that
// file exists, as in the comparison folder, and otherwise the path under "online". Other
// recordings use the timeline in their own folder, and an empty file gives an empty file.
TEST (AuditionRules, TimelineThatGoesWithASignal)
{
    const auto comparison = lab::test::makeTempFolder ("comparison");
    comparison.getChildFile ("reference").createDirectory();
    comparison.getChildFile ("reference").getChildFile (lab::runFiles::midiTimeline).replaceWithText ("{}");
    // Has no "reference" subfolder, which is what selects the "online" path.
    const auto compareRun = lab::test::makeTempFolder ("compare-run");
    const auto pass = lab::test::makeTempFolder ("pass");

    const struct
    {
        juce::File wav, timeline;
    } cases[] = {
        { comparison.getChildFile (lab::runFiles::nullResidual), comparison.getChildFile ("reference").getChildFile (lab::runFiles::midiTimeline) },
        { compareRun.getChildFile (lab::runFiles::nullResidual), compareRun.getChildFile ("online").getChildFile (lab::runFiles::midiTimeline) },
        { pass.getChildFile (lab::runFiles::output), pass.getChildFile (lab::runFiles::midiTimeline) },
        { pass.getChildFile (lab::runFiles::dry), pass.getChildFile (lab::runFiles::midiTimeline) },
        { comparison.getChildFile ("reference").getChildFile (lab::runFiles::output), comparison.getChildFile ("reference").getChildFile (lab::runFiles::midiTimeline) },
        { juce::File(), juce::File() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::audition::timelineFileFor (c.wav), c.timeline) << c.wav.getFullPathName();
}

// The cursor is seconds times rate, limited to the recording: 0.5 s at 48000 gives 24000, while
// 1.0 s would give 48000 and is held at the last sample, 47999. A rate of 0 or NaN yields -1, the
// value for no cursor. A NaN position or an empty recording yields 0.
TEST (AuditionRules, PlayCursorFromTheTransportPosition)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double seconds, rate;
        juce::int64 length;
        double cursor;
    } cases[] = {
        { 0.5, 48000, 48000, 24000 }, { 1.0, 48000, 48000, 47999 }, { 1.2, 48000, 48000, 47999 },
        { -0.1, 48000, 48000, 0 },    { 0.5, 0, 48000, -1 },        { 0.5, nan, 48000, -1 },
        { 0.5, 48000, 1, 0 },         { 0.5, 48000, 0, 0 },          { nan, 48000, 48000, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lab::audition::cursorSample (c.seconds, c.rate, c.length), c.cursor) << c.seconds << " s at " << c.rate;
}

// Declare it before the AuditionPlayback that uses its device manager, so that it is destroyed
// after it. The formats are registered up front because start() needs them to decode the file.
struct Devices
{
    Devices() { formats.registerBasicFormats(); }
    juce::AudioDeviceManager devices;
    juce::AudioFormatManager formats;
};

TEST (AuditionPlayback, PlaysAWavToItsEndAndClosesTheDevice)
{
    if (juce::SystemStats::getEnvironmentVariable ("ZOLV_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "no JACK dummy server (run through scripts/test.sh)";

    // The channel number is ignored, so both channels carry the same quiet sine. At 48000 samples
    // and 48000 Hz it lasts one second.
    const auto wav = writeRecording ("take/output.wav", 2, 48000, [] (int, int i) {
        return 0.1f * (float) std::sin (i * 0.05);
    });
    Devices d;
    lab::Oscillogram oscillogram;
    lab::AuditionPlayback audition (d.devices);

    // An empty string reports success; otherwise start() returns the error text.
    ASSERT_EQ (audition.start (d.formats, wav, nullptr), "");
    ASSERT_NE (d.devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (d.devices.getCurrentAudioDevice()->getTypeName(), "JACK");
    EXPECT_TRUE (audition.isPlaying());
    EXPECT_EQ (audition.getSampleRate(), 48000.0);
    EXPECT_EQ (audition.getLength(), 48000);

    // The screen's 10 ms poll: move the cursor while the transport plays, end when it stopped.
    double largest = -1.0;
    int moves = 0;
    const bool ended = lab::test::pumpMessagesUntil (
        [&] {
            // The end is tested first, because after it there is no position left to show; the
            // cursor is then hidden with -1.
            if (audition.hasEnded())
            {
                audition.stop (true);
                oscillogram.setPlayCursorSample (-1.0);
                return true;
            }
            const double cursor = audition.cursorSample();
            // Compared before the new position is stored, so only real movement is counted.
            moves += cursor != oscillogram.playCursorSample ? 1 : 0;
            largest = std::max (largest, cursor);
            oscillogram.setPlayCursorSample (cursor);
            return false;
        },
        5000);
    ASSERT_TRUE (ended);
    EXPECT_LE (largest, 47999.0);
    // The last poll may come some time before the end, so the largest cursor seen need not be
    // 47999; 40000 is about 0.83 s into the recording.
    EXPECT_GT (largest, 40000.0);
    // Some 100 polls fit into the second; more than 20 distinct moves show that the cursor
    // advances gradually and doesn't just jump to the end.
    EXPECT_GT (moves, 20);
    EXPECT_EQ (oscillogram.playCursorSample, -1.0);
    EXPECT_FALSE (audition.isPlaying());
    EXPECT_EQ (audition.cursorSample(), -1.0);
    EXPECT_EQ (audition.getSampleRate(), 0.0);
    // The device is gone because the end was handled with stop (true).
    EXPECT_EQ (d.devices.getCurrentAudioDevice(), nullptr);

    // The chain plays again after an end.
    ASSERT_EQ (audition.start (d.formats, wav, nullptr), "");
    EXPECT_TRUE (audition.isPlaying());
    audition.stop (false);
    EXPECT_NE (d.devices.getCurrentAudioDevice(), nullptr); // kept open when another use needs it
    // stop (false) left the device open, so the test closes it itself.
    d.devices.closeAudioDevice();
}

// Needs no JACK server: decoding fails, and no device may be open afterwards.
TEST (AuditionPlayback, AnUndecodableFileLeavesTheDeviceClosed)
{
    const auto folder = lab::test::makeTempFolder ("undecodable");
    const auto text = folder.getChildFile (lab::runFiles::output);
    text.replaceWithText ("RIFF but not really");
    Devices d;
    lab::AuditionPlayback audition (d.devices);
    // Unreadable content and a missing file give the same message.
    for (const auto& file : { text, folder.getChildFile ("missing.wav") })
    {
        EXPECT_EQ (audition.start (d.formats, file, nullptr), "Cannot decode recording");
        // Stopping after a failed start must work too, as no playback exists at this point.
        audition.stop (true);
        EXPECT_FALSE (audition.isPlaying());
        EXPECT_EQ (d.devices.getCurrentAudioDevice(), nullptr);
    }
}
} // namespace
