/*
 * Converts tempo maps between editor text, TempoPoint lists, MIDI files and short descriptions.
 * Parsing goes line by line: splitTempoToken separates beat and BPM, parseTempoNumber reads each,
 * and parseTempoText applies the ranges and the order. The other way, pointText writes a point
 * through tempoNumberText, which keeps at most 3 decimals; the MIDI import rounds to the same
 * resolution. Decimal numbers go through the classic locale, so the decimal sign stays a point
 * under other locale settings.
 */
#include "model/TempoText.h"

#include "model/Json.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace lab
{
namespace
{
const juce::String arrowSeparator = juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));

// The last beat a tempo point may lie on.
constexpr double maxTempoBeat = 100000.0;

// The value as the editor's text holds it: rounded to 3 decimals (tempoNumberText), so that
// parsing the text gives this very number back.
double textResolution (double value)
{
    return std::round (value * 1000.0) / 1000.0;
}

juce::String lineSyntaxMessage (int line)
{
    return "Tempo line " + juce::String (line) + ": use beat:BPM or beat:BPM> (e.g. 0:120> or 4:90).";
}

juce::String pointText (const TempoPoint& point)
{
    return tempoNumberText (point.beat) + ":" + tempoNumberText (point.bpm) + (point.ramp ? ">" : "");
}

// Points other than the last whose ramp is set.
int countRamps (const std::vector<TempoPoint>& points)
{
    int ramps = 0;
    // The last point has no next point to ramp to. Comparing i + 1 also keeps an empty list from
    // wrapping around, as size() - 1 would.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].ramp)
            ++ramps;
    return ramps;
}

juce::String plural (int count, const char* singular, const char* many)
{
    return juce::String (count) + (count == 1 ? singular : many);
}

// Splits at exactly one occurrence of the separator.
bool splitAtSingle (const juce::String& line, juce::juce_wchar separator, juce::String& before, juce::String& after)
{
    const auto first = line.indexOfChar (separator);
    // The two positions differ when the separator stands twice, so 0:120:5 is refused. Callers
    // check first that it is present: without it both are -1 and the test would pass.
    if (first != line.lastIndexOfChar (separator))
        return false;
    before = line.substring (0, first).trim();
    after = line.substring (first + 1).trim();
    return true;
}
} // namespace

bool splitTempoToken (const juce::String& line, juce::String& beatText, juce::String& bpmText)
{
    juce::String beat, bpm;
    // A colon wins over a comma, and a comma over blanks. 1,5:120 is split at the colon, and
    // parseTempoNumber then refuses 1,5 as a beat.
    if (line.containsChar (':'))
    {
        if (! splitAtSingle (line, ':', beat, bpm))
            return false;
    }
    else if (line.containsChar (','))
    {
        if (! splitAtSingle (line, ',', beat, bpm))
            return false;
    }
    else
    {
        juce::StringArray pieces;
        pieces.addTokens (line, " \t", "");
        pieces.removeEmptyStrings();
        if (pieces.size() != 2)
            return false;
        beat = pieces[0].trim();
        bpm = pieces[1].trim();
    }

    if (beat.isEmpty() || bpm.isEmpty())
        return false;

    // Written only after the checks, so a refused line leaves the caller's texts as they were.
    beatText = beat;
    bpmText = bpm;
    return true;
}

bool parseTempoNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    std::istringstream stream (trimmed.toStdString());
    stream.imbue (std::locale::classic());
    double parsed = 0.0;
    if (! (stream >> parsed))
        return false;
    // Only blanks may follow the number: 120; is refused although the stream has already read 120
    // from it.
    stream >> std::ws;
    if (! stream.eof() || ! std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}

juce::String tempoNumberText (double value)
{
    if (! std::isfinite (value))
        return "0";

    const auto nearest = std::round (value);
    // Values within a millionth of a whole number print without decimals: 119.9999999 gives 120.
    if (std::abs (value - nearest) <= 1.0e-6)
    {
        if (std::abs (nearest) < 9.0e18)
            return juce::String (static_cast<juce::int64> (std::llround (value)));

        // Beyond a 64-bit integer: the same decimal digits, printed without llround.
        std::ostringstream large;
        large.imbue (std::locale::classic());
        large << std::fixed << std::setprecision (0) << nearest;
        return large.str();
    }

    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << std::fixed << std::setprecision (3) << value;
    auto text = stream.str();
    // The point stops this loop, so zeros before it stay: 90.500 becomes 90.5, and 120.000 becomes
    // 120. and then 120.
    while (! text.empty() && text.back() == '0')
        text.pop_back();
    if (! text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

TempoParseResult parseTempoText (const juce::String& text)
{
    constexpr size_t maxPoints = 10000;
    TempoParseResult result;

    // Failing clears the points collected so far, so an error does not come with part of a map.
    auto fail = [&result] (const juce::String& message)
    {
        result.ok = false;
        result.points.clear();
        result.error = message;
        return result;
    };

    // Editor text can hold bytes that are not UTF-8 (pasted from another program).
    const auto lines = juce::StringArray::fromLines (wellFormedText (text));
    for (int i = 0; i < lines.size(); ++i)
    {
        // Blank and comment lines count too, so the number in a message is the line seen in the
        // editor.
        const auto n = i + 1;
        auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWith ("#") || line.startsWith ("//"))
            continue;

        bool ramp = false;
        if (line.endsWith (">"))
        {
            // The marker comes off before the split; left on, it would end up in the BPM text and
            // make that number unreadable.
            ramp = true;
            line = line.dropLastCharacters (1).trimEnd();
        }

        juce::String beatText, bpmText;
        if (! splitTempoToken (line, beatText, bpmText))
            return fail (lineSyntaxMessage (n));

        double beat = 0.0;
        if (! parseTempoNumber (beatText, beat) || beat < 0.0 || beat > maxTempoBeat)
            return fail ("Beat on tempo line " + juce::String (n) + " must be 0-100000.");

        double bpm = 0.0;
        if (! parseTempoNumber (bpmText, bpm) || bpm < 10.0 || bpm > 600.0)
            return fail ("BPM on tempo line " + juce::String (n) + " must be 10-600.");

        if (! result.points.empty() && ! (beat > result.points.back().beat))
            return fail ("Tempo line " + juce::String (n) + ": beat positions must strictly increase.");

        result.points.push_back ({ beat, bpm, ramp });
        // Checked after the point is added, so 10000 points pass and the next one fails.
        if (result.points.size() > maxPoints)
            return fail ("Too many tempo points (max 10000).");
    }

    if (result.points.empty())
        return fail ("Add at least one variable tempo point (e.g. 0:120).");

    result.ok = true;
    return result;
}

juce::String tempoPointsText (const std::vector<TempoPoint>& points)
{
    juce::StringArray lines;
    for (const auto& point : points)
        lines.add (pointText (point));
    return lines.joinIntoString ("\n");
}

juce::String tempoSummaryText (const std::vector<TempoPoint>& points, double beatZeroBpm)
{
    if (points.empty())
        return "Add at least one variable tempo point.";

    const auto count = static_cast<int> (points.size());
    const auto ramps = countRamps (points);
    const auto rampText = ramps == 0 ? juce::String() : " (" + plural (ramps, " ramp", " ramps") + ")";
    // A map that starts after beat 0 opens with beatZeroBpm in place of the point count, as in
    // "Beat 0: 120 BPM → 4:90 BPM"; any ramp count then moves to the end.
    const auto startsLater = points.front().beat > 0.0;

    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (count, 3); ++i)
        shown.add (pointText (points[(size_t) i]));

    const auto head = startsLater ? "Beat 0: " + tempoNumberText (beatZeroBpm) + " BPM" + arrowSeparator
                                  : plural (count, " point", " points") + rampText + ": ";

    auto body = shown.joinIntoString (arrowSeparator) + " BPM";
    if (startsLater && ramps != 0)
        body += rampText;

    // The hint needs at most three points with only the last marked as a ramp, since that ramp has
    // no point to lead to yet.
    if (count > 3)
        body += " (+" + juce::String (count - 3) + " more)";
    else if (ramps == 0 && points.back().ramp)
        body += " (add next point to ramp)";

    return head + body;
}

std::vector<TempoPoint> withBeatZeroBpm (std::vector<TempoPoint> points, double bpm)
{
    // Only a point exactly on beat 0 takes the BPM. A map that starts later comes back unchanged,
    // with no point added.
    if (! points.empty() && points.front().beat == 0.0)
        points.front().bpm = juce::jlimit (10.0, 600.0, bpm);
    return points;
}

MidiTempoImport readMidiTempoMap (juce::InputStream& stream)
{
    constexpr size_t maxPoints = 10000;
    MidiTempoImport result;

    juce::MidiFile file;
    if (! file.readFrom (stream))
    {
        result.error = "Cannot decode MIDI file.";
        return result;
    }

    const auto timeFormat = static_cast<int> (file.getTimeFormat());
    // A positive format is the ticks per quarter note, which divide the timestamps into beats
    // further down; SMPTE formats are negative.
    if (timeFormat <= 0)
    {
        result.error = "SMPTE MIDI timing is not supported.";
        return result;
    }

    // A file without usable tempo events still succeeds: MIDI's default of 120 BPM becomes a
    // single point, and hasTempoEvents tells it from a real map.
    auto noTempo = [&result]
    {
        result.ok = true;
        result.hasTempoEvents = false;
        result.points = { TempoPoint { 0.0, 120.0, false } };
        result.error = {};
        return result;
    };

    juce::MidiMessageSequence tempoEvents;
    file.findAllTempoEvents (tempoEvents);
    if (tempoEvents.getNumEvents() == 0)
        return noTempo();

    // Beats and tempos are taken at the editor text's resolution (3 decimals), so that the text
    // of the points parses back to the same points: events that print on one beat (1 tick apart
    // at 32767 ticks per quarter, for instance) are one point there, the later event's tempo.
    std::vector<TempoPoint> points;
    for (int i = 0; i < tempoEvents.getNumEvents(); ++i)
    {
        const auto& message = tempoEvents.getEventPointer (i)->message;
        const auto secondsPerQuarter = message.getTempoSecondsPerQuarterNote();
        if (! std::isfinite (secondsPerQuarter) || ! (secondsPerQuarter > 0.0))
            continue;

        // 0.5 seconds per quarter give 120 BPM, and 0.7 give 85.714. The clamp keeps the result
        // within the 10-600 that parseTempoText accepts.
        const auto bpm = textResolution (juce::jlimit (10.0, 600.0, 60.0 / secondsPerQuarter));
        const auto beat = textResolution (juce::jmax (0.0, message.getTimeStamp() / timeFormat));
        // Comparing with the last point is enough, because the sequence keeps its events in time
        // order.
        if (! points.empty() && beat == points.back().beat)
            points.back().bpm = bpm;
        else
            points.push_back ({ beat, bpm, false });
    }

    if (points.empty())
        return noTempo();

    // MIDI runs at 120 BPM until its first tempo event, so a later start gets that point in front.
    if (points.front().beat > 1.0e-6)
        points.insert (points.begin(), TempoPoint { 0.0, 120.0, false });

    // Points that repeat the running tempo are dropped: 0:120, 4:120, 8:90 becomes 0:120, 8:90.
    // The tempo course stays the same because imported points are steps, not ramps.
    std::vector<TempoPoint> merged;
    merged.reserve (points.size());
    for (const auto& point : points)
        if (merged.empty() || std::abs (point.bpm - merged.back().bpm) > 1.0e-4)
            merged.push_back (point);

    // The cut comes before the beat check, so only the points that are kept decide whether the map
    // reaches too far.
    if (merged.size() > maxPoints)
        merged.resize (maxPoints);

    // The editor takes beats up to maxTempoBeat only: a map reaching past it is refused whole.
    if (merged.back().beat > maxTempoBeat)
    {
        result.error = "MIDI tempo events past beat 100000 are not supported.";
        return result;
    }

    result.ok = true;
    result.hasTempoEvents = true;
    result.points = std::move (merged);
    result.error = {};
    return result;
}

juce::String tempoDescription (const juce::var& tempo)
{
    const auto mode = jsonString (tempo, "mode", "steady");
    const auto bpm = jsonNumber (tempo, "bpm", 120.0);

    if (mode != "variable")
        return "steady " + tempoNumberText (bpm) + " BPM";

    std::vector<TempoPoint> points;
    for (const auto& element : jsonArray (jsonProperty (tempo, "points", juce::var())))
    {
        if (! isJsonObject (element))
            continue;
        // The fallbacks -1 and 0 lie outside the accepted ranges, so an entry without a beat or
        // BPM is skipped by the check below.
        const auto beat = jsonNumber (element, "beat", -1.0);
        const auto pointBpm = jsonNumber (element, "bpm", 0.0);
        if (! (std::isfinite (beat) && beat >= 0.0) || ! (std::isfinite (pointBpm) && pointBpm >= 10.0 && pointBpm <= 600.0))
            continue;
        points.push_back ({ beat, pointBpm, jsonString (element, "curve", "step") == "linear" });
    }

    if (points.empty())
        return "variable map (steady fallback " + tempoNumberText (bpm) + " BPM)";

    const auto count = static_cast<int> (points.size());
    const auto ramps = countRamps (points);

    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (count, 4); ++i)
        shown.add (pointText (points[(size_t) i]));

    // Five points with one ramp before the last read, for example, "variable map (5 points, 1
    // ramp: 0:120>, 4:90, 8:100, 12:110, +1 more BPM)".
    auto text = "variable map (" + plural (count, " point", " points");
    if (ramps != 0)
        text += ", " + plural (ramps, " ramp", " ramps");
    text += ": " + shown.joinIntoString (", ");
    if (count > 4)
        text += ", +" + juce::String (count - 4) + " more";
    return text + " BPM)";
}
} // namespace lab
