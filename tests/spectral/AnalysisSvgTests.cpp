/*
 * Builds short synthetic captures, has writeAnalysisSvg turn them into a report in a temporary
 * folder, and compares the result with exact strings, counts and coordinates. Many cases go
 * through writeReport, which hands over a timeline in every call; the cases about a timeline
 * stored in the folder, about failures and about a given summary call writeAnalysisSvg directly.
 * Some cases also pass the SVG to xmllint or rsvg-convert, so both tools have to be installed. The
 * expected strings follow from the rate and frame count of the capture, so changing either one
 * moves the numbers checked after it.
 */
#include "analysis/AnalysisSvg.h"

#include "analysis/CaptureSummary.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lab::mobile_analysis;

namespace
{
// Channel 0 gets the full amplitude and a further channel 0.6 of it, in phase. A stereo tone
// therefore has a nonzero side signal and a correlation of 1; with amplitude 0.5 the two peaks are
// 0.5 and 0.3.
juce::AudioBuffer<float> tone (int channels, double rate, double seconds, double frequency, float amplitude)
{
    // Rounding keeps the count right when the product lands just below a whole number. 1.5 s at
    // 48000 Hz gives 72000 frames, so the last valid sample index is 71999.
    const int frames = (int) std::lround (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, (float) (amplitude * (c == 0 ? 1.0 : 0.6) * std::sin (2.0 * M_PI * frequency * i / rate)));
    return buffer;
}

juce::String readText (const juce::File& file)
{
    return file.loadFileAsString();
}

// Counts matches that do not overlap, because the search resumes after the whole piece: "aa" is
// found twice in "aaaa".
int countOf (const juce::String& text, const juce::String& piece)
{
    int count = 0;
    for (int at = text.indexOf (piece); at >= 0; at = text.indexOf (at + piece.length(), piece))
        ++count;
    return count;
}

// Runs an outside program and returns its exit code, or -1 if it could not be started, in which
// case output is left untouched. Standard output and error arrive in one text, so a failed check
// can print what the tool complained about.
int run (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    // Reading comes before waiting: a child that fills the pipe blocks until someone drains it, so
    // waiting first could use up the whole 60 seconds.
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    if (output != nullptr)
        *output = text;
    return (int) process.getExitCode();
}

// Makes a timeline without events whose rate and frame count equal the capture's. Both have to
// match for markers to be drawn, as MismatchedTimelineShowsNoMarkers shows by changing one at a
// time.
lab::midi::Timeline timelineFor (const juce::AudioBuffer<float>& capture, double rate)
{
    lab::midi::Timeline timeline;
    timeline.sampleRate = rate;
    timeline.frames = capture.getNumSamples();
    timeline.valid = true;
    return timeline;
}

// Fills the same note, channel and velocity for every type, including pitch bends and pedals. The
// value field keeps its default, so a test that needs a bend amount sets it afterwards.
lab::midi::TimelineEvent event (juce::int64 sample, const char* type, int note = 60)
{
    lab::midi::TimelineEvent e;
    e.sample = sample;
    e.type = type;
    e.channel = 1;
    e.note = note;
    e.velocity = 0.8f;
    return e;
}

// Writes the report without a summary and returns its path. A null timeline is replaced by a
// default one here, because passing null on to writeAnalysisSvg would make it look for a timeline
// file in the report's folder.
juce::File writeReport (const juce::AudioBuffer<float>& capture, double rate, const lab::midi::Timeline* timeline,
                        const juce::String& folderName = "report")
{
    const auto svg = lab::test::makeTempFolder (folderName).getChildFile ("analysis.svg");
    lab::midi::Timeline none;
    writeAnalysisSvg (svg, capture, rate, timeline != nullptr ? timeline : &none, nullptr);
    return svg;
}
} // namespace

// A stereo take with MIDI: well-formed XML with its version, sizes, sections and markers, CRLF
// line ends, the frequency evidence beside it, and rsvg renders it at full size.
TEST (AnalysisSvg, StereoReportIsWellFormedAndRenders)
{
    const double rate = 48000;
    auto capture = tone (2, rate, 1.5, 1000.0, 0.5f);
    // At 1000 Hz a period is 48 samples, so sample 36000 sits on a zero crossing after 750
    // periods. The tone moves by at most about 0.065 per sample, which makes the jump to 0.95
    // stand out.
    capture.setSample (0, 36000, 0.95f); // one click suspect on channel 1
    auto timeline = timelineFor (capture, rate);
    // Samples 0 and 10 are close enough to share a pixel column, and 71999 is the last frame, so
    // its marker must land on the right edge. The expected x positions fit 100 + 1100 * sample /
    // 71999: sample 30000 gives 558.34 and sample 71999 gives 1200.00.
    timeline.events = { event (0, "note_on"), event (10, "note_on", 64), event (24000, "note_off"),
                        event (30000, "pitch_bend"), event (40000, "sustain_on"), event (71999, "note_off") };
    // Index 3 is the pitch bend, so reordering the list above would put the value on another
    // event.
    timeline.events[3].value = 0.5;

    const auto svg = writeReport (capture, rate, &timeline);
    const auto text = readText (svg);
    ASSERT_TRUE (text.startsWith ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                  "data-zolv-analysis-version=\"13\" fill=\"#e5e8f1\" font-family=\"Arial,sans-serif\" "
                                  "width=\"1280\" height=\"2200\" viewBox=\"0 0 1280 2200\">\r\n"));
    EXPECT_TRUE (text.endsWith ("</text>\r\n</svg>\r\n"));
    // Equal counts mean that no line feed stands without a carriage return: one bare line feed
    // would raise the first count but not the second.
    EXPECT_EQ (countOf (text, "\n"), countOf (text, "\r\n"));

    juce::String lint;
    EXPECT_EQ (run ({ "xmllint", "--noout", svg.getFullPathName() }, &lint), 0) << lint;

    const auto xml = juce::parseXML (svg);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("data-zolv-analysis-version"), "13");
    EXPECT_EQ (xml->getIntAttribute ("width"), 1280);
    EXPECT_EQ (xml->getIntAttribute ("height"), 2200);

    // These strings carry derived numbers. The frequency plot puts 0 Hz at x = 100 and 30000 Hz at
    // x = 1180, so the range above the 24000 Hz Nyquist limit starts at 100 + 1080 * 24000 / 30000
    // = 964. The bin spacing is 48000 / 8192 = 5.86 Hz, and sample 36000 is 36000 / 48000 = 0.75
    // s.
    for (const char* piece : { "<text x=\"44\" y=\"84\" class=\"sub\">1.500 s | 48000 Hz | 2 channel(s) | original amplitude</text>",
                               ">Full-duration waveform<", ">Stereo M/S density<", ">Mid / side level history<",
                               "font-size=\"20\">Spectrogram</text>", ">Frequencies / 0-30000 Hz</text>",
                               "class=\"stereo-density\"", "class=\"spectrogram-field\"", "class=\"spectrogram-scale\"",
                               "class=\"frequency-spectrum\"", "class=\"frequency-unavailable\" x=\"964.00\"",
                               "Above 24000 Hz unavailable (Nyquist)", " ms highs / up to 682.67 ms bass | 1125 x 512 bands",
                               "Adaptive Blackman-Harris: 10.67", "8192-sample Blackman-Harris | peak hold of mean channel power | 5.86 Hz bin spacing",
                               "<title>Host MIDI input: ON C4 (60) / ch 1; sample 0; 0.000000000 s. Audio attack/release and sustain can differ.</title>",
                               "class=\"midi-marker note_off\" data-sample=\"71999\" d=\"M1200.00 256V516\" stroke=\"#b43cdc\" stroke-width=\"1\" stroke-dasharray=\"3 4\">",
                               "class=\"midi-marker pitch_bend\" data-sample=\"30000\" d=\"M558.34 256V270\" stroke=\"#e65078\" stroke-width=\"1.5\">",
                               "class=\"midi-marker sustain_on\"", "class=\"transition-candidate\"",
                               "Suspect transition: sample 36000, channel 1, 0.750000 s. Not a confirmed phase error.",
                               "Gray frequencies above 24000 Hz Nyquist are unavailable",
                               "Host input timing; envelopes and pedals affect sound, not hardware latency.</text>" })
        EXPECT_TRUE (text.contains (piece)) << piece;

    // Two note-ons in one pixel column: one marker, and the second label collides with the first.
    EXPECT_EQ (countOf (text, "class=\"midi-marker note_on\""), 1);
    EXPECT_EQ (countOf (text, ">ON E4 (64) / ch 1</text>"), 0);
    EXPECT_EQ (countOf (text, ">ON C4 (60) / ch 1</text>"), 1);
    EXPECT_FALSE (text.contains ("MIDI timing unavailable"));

    const auto evidence = svg.getSiblingFile ("analysis-frequencies.json");
    ASSERT_TRUE (evidence.existsAsFile());
    // A real transform of 8192 samples has 8192 / 2 + 1 = 4097 bins, counting both 0 Hz and
    // Nyquist.
    EXPECT_EQ (juce::JSON::parse (evidence)["peak_hold_dbfs"].size(), 4097);

    const auto png = svg.getSiblingFile ("analysis.png");
    juce::String rendered;
    // This stops the test on failure, since the image checks below need the PNG that the tool
    // writes.
    ASSERT_EQ (run ({ "rsvg-convert", "-o", png.getFullPathName(), svg.getFullPathName() }, &rendered), 0) << rendered;
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1280);
    EXPECT_EQ (image.getHeight(), 2200);
    // The corner shows the page background, opaque (10, 16, 28), which is also the lowest colour
    // of the intensity scale.
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff0a101cu);

    // The variable holds the path to copy the rendered image to. The result of the copy is not
    // checked, so a failed copy does not fail the test.
    if (const auto* keep = std::getenv ("ZOLV_KEEP_REPORT_PNG"))
        png.copyFileTo (juce::File (keep));
}

// Silence has no finite level in decibels, so the statistics must print -inf and the correlation
// must read unavailable instead of giving NaN. The waveform columns collapse to their centre
// lines, as in 313.00V313.00, while the displayed range stays at +/-1.000 FS although the peak is
// zero. Two silent channels still count as stereo, so the density panel is drawn.
TEST (AnalysisSvg, StereoSilence)
{
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    const auto text = readText (writeReport (silence, 48000, nullptr));
    for (const char* piece : { "L peak -inf dBFS | RMS -inf dBFS | DC 0.00000   |   R peak -inf dBFS | RMS -inf dBFS | DC 0.00000</text>",
                               "Nonfinite samples: 0 | excluded", "displayed range +/-1.000 FS | amber: 0 suspect(s)",
                               "Correlation: unavailable | axes +/-1.000 FS", "<path d=\"M716.31 930.00 L716.92 930.00 ",
                               "<path d=\"M100.69 313.00V313.00 M102.06 313.00V313.00 ", "<path d=\"M100.69 459.00V459.00 ",
                               "class=\"sub\" text-anchor=\"end\">0.001</text>", "Mid -inf dBFS | Side -inf dBFS</text>",
                               "MIDI timing unavailable for this capture", "class=\"stereo-density\"",
                               "<text x=\"1178\" y=\"1115.00\" class=\"sub\">0</text>",
                               "<text x=\"1178\" y=\"1195.00\" class=\"sub\">-24</text>" })
        EXPECT_TRUE (text.contains (piece)) << piece;
    EXPECT_FALSE (text.contains ("Mono capture"));
}

// With one channel the report leaves out the R label and the density image and says why. The level
// history is still drawn: its side path starts at y = 930, the same height that the silent stereo
// capture gives for a level of -inf.
TEST (AnalysisSvg, MonoCapture)
{
    const auto mono = tone (1, 48000, 0.5, 440.0, 0.25f);
    const auto svg = writeReport (mono, 48000, nullptr);
    const auto text = readText (svg);
    EXPECT_TRUE (text.contains ("Mono capture; no second channel"));
    EXPECT_TRUE (text.contains ("Stereo unavailable for mono"));
    EXPECT_FALSE (text.contains ("stereo-density"));
    EXPECT_TRUE (text.contains ("class=\"label\">L</text>"));
    EXPECT_FALSE (text.contains ("class=\"label\">R</text>"));
    EXPECT_TRUE (text.contains ("0.500 s | 48000 Hz | 1 channel(s)"));
    EXPECT_TRUE (text.contains ("\" fill=\"none\" stroke=\"#f4ae69\" stroke-width=\"2\"/>")); // side path at zero
    EXPECT_TRUE (text.contains ("<path d=\"M716.31 930.00 L716.92 930.00 "));
    EXPECT_EQ (run ({ "xmllint", "--noout", svg.getFullPathName() }), 0);
}

// The notes under the spectrogram and under the frequency plot are drawn at 13 px: on a canvas
// widened past the report's 1280 pixels, nothing of their lines lands beyond the report's edge,
// at rates that give either frequency note.
TEST (AnalysisSvg, SmallNotesStayInsideTheCanvas)
{
    // 44100 Hz gives the note about unavailable frequencies, because its Nyquist limit lies below
    // the 30000 Hz ceiling of the plot. 96000 Hz gives the note about full bandwidth.
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto svg = writeReport (tone (2, rate, 0.5, 440.0, 0.25f), rate, nullptr, "edge");
        const auto text = readText (svg);
        const juce::String canvas = "width=\"1280\" height=\"2200\" viewBox=\"0 0 1280 2200\"";
        // The widening further down replaces this exact string. If it were absent, the replacement
        // would do nothing and the pixel check would have no extra columns to look at.
        ASSERT_TRUE (text.contains (canvas));

        // The baselines of the two notes.
        std::vector<int> baselines;
        for (int at = text.indexOf ("font-size=\"13\" style=\"font-size:13px\" class=\"sub\""); at >= 0;
             at = text.indexOf (at + 1, "font-size=\"13\" style=\"font-size:13px\" class=\"sub\""))
        {
            // The match lies inside the element's attributes, so the code steps back to the
            // nearest text tag and reads y from there. This works while y is written before
            // font-size.
            const auto element = text.substring (text.substring (0, at).lastIndexOf ("<text"), at);
            baselines.push_back (element.fromFirstOccurrenceOf ("y=\"", false, false).getIntValue());
        }
        ASSERT_EQ (baselines.size(), (size_t) 2);
        // Style sheet rules outrank presentation attributes in SVG, so a size given by the
        // attribute alone would lose to one set for the class. The inline style wins over both,
        // hence no note may appear without it.
        EXPECT_EQ (countOf (text, "font-size=\"13\" class=\"sub\""), 0);

        const auto wide = svg.getSiblingFile ("wide.svg");
        // Width and viewBox grow together, so the scale stays one unit per pixel and the drawing
        // does not move. The 320 added columns stay transparent unless something spills into them.
        ASSERT_TRUE (wide.replaceWithText (text.replace (canvas, "width=\"1600\" height=\"2200\" viewBox=\"0 0 1600 2200\"")));
        const auto png = svg.getSiblingFile ("wide.png");
        juce::String rendered;
        ASSERT_EQ (run ({ "rsvg-convert", "-o", png.getFullPathName(), wide.getFullPathName() }, &rendered), 0) << rendered;
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_EQ (image.getWidth(), 1600);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (const auto baseline : baselines)
        {
            int outside = 0;
            // The band of 19 rows reaches from 14 above the baseline to 4 below it, which takes in
            // the ascenders and descenders of 13 px text.
            for (int y = baseline - 14; y <= baseline + 4; ++y)
                for (int x = 1280; x < image.getWidth(); ++x)
                    outside += pixels.getPixelColour (x, y).getAlpha() != 0 ? 1 : 0;
            EXPECT_EQ (outside, 0) << "line at y=" << baseline;
        }
    }
}

// Covers the two kinds of frequency range. At 44100 Hz the axis stays at 30000 Hz and the part
// above 22050 Hz is marked from x = 100 + 1080 * 22050 / 30000 = 893.80. At 96000 Hz the axis
// grows to 48000 Hz and nothing is marked.
TEST (AnalysisSvg, RateDependentPanels)
{
    {
        const auto text = readText (writeReport (tone (2, 44100, 0.5, 440.0, 0.25f), 44100, nullptr, "r44"));
        EXPECT_TRUE (text.contains ("Above 22050 Hz unavailable (Nyquist)"));
        EXPECT_TRUE (text.contains ("class=\"frequency-unavailable\" x=\"893.80\""));
        EXPECT_TRUE (text.contains ("Gray frequencies above 22050 Hz Nyquist are unavailable"));
        for (int k = 0; k <= 6; ++k)
            EXPECT_TRUE (text.contains ("class=\"sub\" text-anchor=\"middle\">" + juce::String (k * 5000) + "</text>")) << k;
        // Seven vertical grid lines belong to the labels 0 to 30000 in steps of 5000.
        EXPECT_EQ (countOf (text, " 1690V1980\"/>"), 7);
    }
    {
        const auto text = readText (writeReport (tone (2, 96000, 0.5, 440.0, 0.25f), 96000, nullptr, "r96"));
        EXPECT_FALSE (text.contains ("frequency-unavailable"));
        EXPECT_FALSE (text.contains ("(Nyquist)"));
        EXPECT_TRUE (text.contains ("Full capture bandwidth shown up to 48000 Hz Nyquist."));
        EXPECT_TRUE (text.contains (">Frequencies / 0-48000 Hz</text>"));
        EXPECT_TRUE (text.contains ("text-anchor=\"middle\">0</text>"));
        for (int k = 5; k <= 45; k += 5)
            EXPECT_TRUE (text.contains ("text-anchor=\"middle\">" + juce::String (k) + "k</text>")) << k;

        // The offset of 31 moves the search past the quote that opens the path data, so the next
        // quote found is the closing one. The attribute names contain no capital M or L, so
        // counting these letters counts path points: 2160, or two for each of the 1080 pixels of
        // the plot.
        const int start = text.indexOf ("class=\"frequency-spectrum\" d=\"");
        const auto curve = text.substring (start, text.indexOf (start + 31, "\""));
        EXPECT_EQ (countOf (curve, "M") + countOf (curve, "L"), 2160);

        // ticks from the top: 48k first
        const int firstTick = text.indexOf ("H1132\"/><text x=\"88\"");
        EXPECT_TRUE (text.substring (firstTick, firstTick + 100).contains (">48k</text>"));
    }
}

// One frame too few, or a rate off by 0.00001 Hz, is enough to reject the whole timeline. A
// matching timeline without events gets a different message, so a reader can tell no input from
// unusable timing.
TEST (AnalysisSvg, MismatchedTimelineShowsNoMarkers)
{
    const auto capture = tone (2, 48000, 0.25, 440.0, 0.25f);
    auto shorter = timelineFor (capture, 48000);
    shorter.frames -= 1;
    shorter.events = { event (100, "note_on") };
    auto offRate = timelineFor (capture, 48000.00001);
    offRate.events = shorter.events;
    auto empty = timelineFor (capture, 48000);

    for (const auto* timeline : { &shorter, &offRate })
    {
        const auto text = readText (writeReport (capture, 48000, timeline));
        EXPECT_TRUE (text.contains ("MIDI timing unavailable for this capture"));
        EXPECT_FALSE (text.contains ("midi-marker"));
    }
    EXPECT_TRUE (readText (writeReport (capture, 48000, &empty)).contains ("MIDI input: no note/control events dispatched"));
}

TEST (AnalysisSvg, TimelineIsReadFromTheReportFolder)
{
    const auto capture = tone (2, 48000, 0.25, 440.0, 0.25f);
    const auto folder = lab::test::makeTempFolder ("with-midi");
    const auto on = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    // The entry points to the message instead of holding it, so the message has to outlive the
    // call that builds the document.
    const std::vector<lab::midi::DeliveredMidi> delivered { { 480, &on } };
    lab::writeJsonFileAtomically (folder.getChildFile (lab::runFiles::midiTimeline),
                                  lab::midi::makeTimelineDocument (48000, capture.getNumSamples(), 1, delivered, { 0 }));
    const auto svg = folder.getChildFile ("analysis.svg");
    // The null timeline is what makes the writer read the file stored above, so that file must
    // exist before this call.
    writeAnalysisSvg (svg, capture, 48000, nullptr, nullptr);
    EXPECT_TRUE (readText (svg).contains ("class=\"midi-marker note_on\" data-sample=\"480\""));
}

TEST (AnalysisSvg, FailuresThrowTheFixedTexts)
{
    const auto folder = lab::test::makeTempFolder ("failures");
    const auto svg = folder.getChildFile ("analysis.svg");
    lab::midi::Timeline none;

    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 10);
    auto capture = tone (2, 48000, 0.1, 440.0, 0.25f);
    // No channels, no frames and a zero rate share one message.
    for (const auto& [buffer, rate] : { std::pair { &empty, 48000.0 }, std::pair { &noChannels, 48000.0 },
                                        std::pair { &capture, 0.0 } })
    {
        try
        {
            writeAnalysisSvg (svg, *buffer, rate, &none, nullptr);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "Cannot plot an empty capture or invalid sample rate");
        }
    }
    // The rejected inputs must leave nothing behind. This check has to come before the next cases,
    // which create entries in the same folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A report "folder" that is a plain file: the frequency evidence fails first, no report.
    const auto blocker = folder.getChildFile ("blocker");
    blocker.replaceWithText ("x");
    try
    {
        writeAnalysisSvg (blocker.getChildFile ("analysis.svg"), capture, 48000, &none, nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Cannot write frequency evidence");
    }

    // The report path is a non-empty folder: the evidence is written, the report cannot be.
    const auto occupied = folder.getChildFile ("occupied.svg");
    // Creating the inner file also creates occupied.svg as its parent directory.
    occupied.getChildFile ("inside").create();
    try
    {
        writeAnalysisSvg (occupied, capture, 48000, &none, nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ (juce::String (error.what()), "Cannot write mobile analysis report: " + occupied.getFullPathName());
    }
    // The evidence is named after the report, with -frequencies.json in place of .svg, and is
    // written first. It therefore remains when the report itself fails.
    EXPECT_TRUE (folder.getChildFile ("occupied-frequencies.json").existsAsFile());
}

TEST (AnalysisSvg, GivenSummaryIsUsed)
{
    const auto capture = tone (2, 48000, 0.2, 440.0, 0.5f);
    auto summary = summarizeCapture (capture, 48000);
    // A steady tone gives no reason for seven suspects, so finding 7 in the report proves that the
    // given summary was used instead of a newly computed one.
    summary.getDynamicObject()->setProperty ("click_candidate_count", 7);
    const auto svg = lab::test::makeTempFolder ("summary").getChildFile ("null-analysis.svg");
    lab::midi::Timeline none;
    writeAnalysisSvg (svg, capture, 48000, &none, &summary);
    const auto text = readText (svg);
    EXPECT_TRUE (text.contains ("amber: 7 suspect(s)"));
    // A sine with peak 0.5 has an RMS of 0.5 / sqrt(2) = 0.354, which is -9.0 dBFS; the peak
    // itself is -6.0 dBFS.
    EXPECT_TRUE (text.contains ("L peak -6.0 dBFS | RMS -9.0 dBFS"));
    EXPECT_TRUE (text.contains ("Correlation: 1.0000 | axes +/-1.000 FS"));
    EXPECT_TRUE (svg.getSiblingFile ("null-analysis-frequencies.json").existsAsFile());
}

TEST (AnalysisSvg, ImageElementTextAndEncodingFailure)
{
    juce::Image image (juce::Image::RGB, 4, 2, true);
    image.setPixelAt (0, 0, juce::Colour (200, 10, 20));
    juce::MemoryOutputStream svg;
    // The image keeps its pixel size and the matrix does the scaling: 8 / 4 = 2 across and 5 / 2 =
    // 2.5 down, followed by a shift to (1, 2.5).
    appendSvgImage (svg, image, 1, 2.5, 8, 5, "probe");
    const auto text = svg.toString();
    EXPECT_TRUE (text.startsWith ("<image class=\"probe\" transform=\"matrix(2.000000000 0 0 2.500000000 1.000000 2.500000)\" "
                                  "x=\"0\" y=\"0\" width=\"4\" height=\"2\" xlink:href=\"data:image/png;base64,"));
    EXPECT_TRUE (text.endsWith ("\"/>\n"));

    // The base64 payload decodes to a PNG of the same pixels.
    const auto start = text.indexOf ("base64,") + 7;
    juce::MemoryOutputStream png;
    // The last quote in the text closes the link attribute, so the payload lies between the base64
    // prefix and that quote. PNG is lossless, so the red value of 200 must come back exactly.
    ASSERT_TRUE (juce::Base64::convertFromBase64 (png, text.substring (start, text.lastIndexOf ("\""))));
    const auto decoded = juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getPixelAt (0, 0).getRed(), 200);

    juce::MemoryOutputStream failed;
    try
    {
        // A default image has no pixels to encode, so this must throw instead of writing an
        // element with an empty payload.
        appendSvgImage (failed, juce::Image(), 0, 0, 1, 1, "none");
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Cannot encode analysis plot");
    }
}
