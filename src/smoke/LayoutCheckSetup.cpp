/*
 * Drives the target search, the instance slots, the tempo controls and plug-in identifier
 * resolution on one shared check screen, and throws at the first mismatch. Small helpers set a
 * control and run its commit step directly. The stages then read the result back from the controls
 * or from buildRunConfiguration, so a value is followed from the widget to the manifest. The
 * stages share the screen's state: checkSlots counts on the three instances and the synth in slot
 * 0 that checkSearch leaves behind, so the search has to run first.
 */
#include "smoke/LayoutCheckSteps.h"

#include "model/Json.h"
#include "model/TempoText.h"
#include "runcontrol/SavedRunReaders.h"
#include "smoke/LayoutShapes.h"
#include "ui/MobileLab.h"

#include <cmath>
#include <limits>

namespace lab::smoke::layoutCheck
{
namespace
{
// The bound is inclusive, and a NaN counts as not near because its comparison is false.
bool near (double value, double expected, double tolerance)
{
    return std::abs (value - expected) <= tolerance;
}

// The element of an array, or an empty object past its end.
juce::var elementAt (const juce::Array<juce::var>& array, int index)
{
    return index < array.size() ? array[index] : juce::var (new juce::DynamicObject());
}

// A missing number reads as 0. One outside the int range, or a NaN, gives the lowest int instead
// of an undefined cast, so it cannot match an expected count or channel. A fraction is cut off
// towards zero.
int intOf (const juce::var& object, const juce::String& key)
{
    const auto value = lab::jsonNumber (object, key, 0.0);
    return value >= (double) std::numeric_limits<int>::min() && value <= (double) std::numeric_limits<int>::max()
               ? (int) value
               : std::numeric_limits<int>::min();
}

// Acts on the active slot, so selectSlot has to come first. The box changes silently and the
// target is set by a direct call, which leaves one path of change.
void chooseTarget (MobileLab& screen, const juce::String& identifier)
{
    // Box ids are the list index plus one. An identifier that the current filter hides has index
    // -1 and gives id 0, which a JUCE combo box shows as no selection.
    screen.controls.targetBox.setSelectedId (screen.hosting.targetBoxIds.indexOf (identifier) + 1,
                                             juce::dontSendNotification);
    screen.setActiveSlotTarget (identifier);
}

void setTempoText (MobileLab& screen, const juce::String& text)
{
    // The text is set without a change message, so the commit has to be called by hand before the
    // controls or the configuration are read.
    screen.controls.tempoMapEditor.setText (text, false);
    screen.tempoTextCommitted();
}

// True when building the configuration throws a std::exception. The configuration itself is
// dropped, and an exception of another type passes through to the caller.
bool configurationRefused (MobileLab& screen)
{
    try
    {
        screen.buildRunConfiguration();
    }
    catch (const std::exception&)
    {
        return true;
    }
    return false;
}

// Type 1, 480 ticks a quarter note, one track: 120 BPM at beat 0, 90 at beat 4, 150 at beat 8.
juce::MemoryBlock midiTempoFixture()
{
    juce::MidiMessageSequence track;
    for (const auto& [tick, microseconds] : { std::pair { 0, 500000 }, std::pair { 1920, 666667 }, std::pair { 3840, 400000 } })
    {
        // A tempo event holds microseconds per quarter note, so BPM is 60,000,000 divided by it:
        // 500000 gives 120 and 400000 gives 150. 666667 gives just under 90, so the imported value
        // can't be compared exactly.
        auto tempo = juce::MidiMessage::tempoMetaEvent (microseconds);
        // Time stamps are in ticks from the start, so 1920 / 480 puts the second event at beat 4.
        tempo.setTimeStamp (tick);
        track.addEvent (tempo);
    }
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    juce::MemoryOutputStream stream (256);
    require (file.writeTo (stream, 1), "Cannot serialize synthetic MIDI tempo fixture");
    // The block is a copy of the stream's data and so outlives the local stream.
    return stream.getMemoryBlock();
}

// Expects variable mode and a tempo map to be set already. The preview comes after the checks, so
// a shape that fails one saves no new image.
void checkTempoShape (MobileLab& screen, const LayoutShape& shape, const juce::File& previews)
{
    const juce::String name (shape.name);
    screen.setSize (shape.width, shape.height);
    screen.pages.pageIndex = 0;
    screen.layoutScreen (safeRectangle (shape));
    require (screen.controls.tempoMapEditor.isVisible() && screen.controls.tempoPresetBox.isVisible()
             && screen.controls.tempoFromMidiButton.isVisible(),
             name + ": variable tempo controls were hidden");
    require (screen.controls.tempoPresetBox.getHeight() >= 44 && screen.controls.tempoFromMidiButton.getHeight() >= 44,
             name + ": variable tempo buttons below 44pt target");
    // The maximum visible width leaves out the vertical scroll bar, so content hidden behind the
    // bar also counts as overflow.
    require (screen.pages.mainViewport.getMaximumVisibleWidth() >= screen.pages.mainContent.getWidth(),
             name + ": variable tempo layout overflowed viewport width");

    // The caption's position is relative to the setup sections and is converted to the scrolled
    // content. The view then starts 12 pixels above it, but not above the content: a caption at
    // 200 scrolls to 188, one at 8 to 0.
    const auto& caption = screen.controls.captionLabels[(size_t) MobileLab::tempoModeCaption];
    const auto y = screen.pages.mainContent.getLocalPoint (&screen.pages.setupSections, caption.getPosition()).y;
    screen.pages.mainViewport.setViewPosition (0, y > 12 ? y - 12 : 0);
    savePreview (screen, previews.getChildFile (name + ".png"), "Cannot save variable tempo layout preview");
    screen.pages.mainViewport.setViewPosition (0, 0);
}
} // namespace

// Changes slots 1 and 2 only, each with its own target, then compares the manifest entries by slot
// index. Slot 0 has to hold the synth already.
void checkSlots (MobileLab& screen)
{
    screen.selectSlot (1);
    chooseTarget (screen, "builtin:gain");
    // Synchronous notification runs the handlers before selectSlot moves on, so the channel and
    // gain reach slot 1 and not slot 2.
    screen.controls.slotMidiChannelBox.setSelectedId (3, juce::sendNotificationSync);
    screen.controls.slotGainSlider.setValue (0.5, juce::sendNotificationSync);
    screen.selectSlot (2);
    chooseTarget (screen, "builtin:click");

    const auto configuration = screen.buildRunConfiguration();
    const auto settings = lab::jsonArray (configuration["instance_settings"]);
    require (intOf (configuration, "instances") == 3 && settings.size() == 3, "Multi-instance manifest count mismatch");
    require (lab::jsonString (elementAt (settings, 0), "target", {}) == "builtin:synth"
                 && lab::jsonString (elementAt (settings, 1), "target", {}) == "builtin:gain"
                 && lab::jsonString (elementAt (settings, 2), "target", {}) == "builtin:click",
             "Multi-instance manifest did not preserve distinct plug-in targets");
    // The channel box's ids are one above the manifest value: id 3 is stored as 2.
    require (intOf (elementAt (settings, 1), "midi_channel") == 2
                 && near (lab::jsonNumber (elementAt (settings, 1), "gain", 0.0), 0.5, 0.01),
             "Multi-instance manifest did not preserve per-slot MIDI channel and gain");

    require (screen.targetsLabel (configuration) == "Diagnostic Synth + Diagnostic Gain + Injected Click Synth",
             "Multi-instance config display name mismatch");

    // This report holds nothing but the instance settings, so the joined name has to be built from
    // the targets in slot order, as the live label is.
    juce::var manifest (new juce::DynamicObject());
    lab::setJsonProperty (manifest, "instance_settings", configuration["instance_settings"]);
    juce::var report (new juce::DynamicObject());
    lab::setJsonProperty (report, "manifest", manifest);
    require (lab::savedTestPluginName (report, "Plug-in") == "Diagnostic Synth + Diagnostic Gain + Injected Click Synth",
             "Report display name fallback did not combine heterogeneous instance targets");
}

// Covers text and slider in both directions, then refused texts, presets and the MIDI import, and
// puts the screen back to a constant tempo. Each step replaces the map text of the one before.
void checkTempo (MobileLab& screen, const juce::File& previews)
{
    // Id 2 is the variable mode, as the manifest check below confirms. The layout checks need it
    // for the map editor, presets and MIDI button to show.
    screen.controls.tempoModeBox.setSelectedId (2, juce::sendNotificationSync);
    setTempoText (screen, "0:120\n4:90\n8:140");
    for (const auto& shape : variableTempoShapes())
        checkTempoShape (screen, shape, previews);

    screen.controls.bpmSlider.setValue (105, juce::sendNotificationSync);
    // The newline in the expected text matters: it shows that beat 0 gained no '>' marker, as
    // "0:105>" would not match.
    require (screen.controls.tempoMapEditor.getText().startsWith ("0:105\n"),
             "Changing Beat-0 BPM slider did not update variable tempo map");
    // The three lines mix the accepted forms: a colon, a space or a comma between beat and BPM,
    // and a '>' with or without a space before it. Two lines carry the marker, hence "2 ramps" in
    // the summary.
    setTempoText (screen, "0:132>\n2.5 96 >\n6, 150");
    require (near (screen.controls.bpmSlider.getValue(), 132.0, 0.01),
             "Editing variable tempo map beat 0 did not sync BPM slider");
    require (screen.controls.tempoSummaryLabel.getText().contains ("2 ramps"),
             "Gradual tempo summary did not report active ramps");

    const auto tempo = screen.buildRunConfiguration()["tempo"];
    const auto points = lab::jsonArray (tempo["points"]);
    const auto point = [&points] (int index) { return elementAt (points, index); };
    // A '>' becomes the curve "linear" and its absence "step". The curve belongs to the point
    // where the ramp starts, so beats 0 and 2.5 are linear and beat 6 is a step. The -1 default
    // keeps a missing beat from passing as beat 0.
    require (lab::jsonString (tempo, "mode", {}) == "variable" && near (lab::jsonNumber (tempo, "bpm", 0.0), 132.0, 0.01)
                 && points.size() == 3 && lab::jsonString (point (0), "curve", {}) == "linear"
                 && near (lab::jsonNumber (point (1), "beat", -1.0), 2.5, 0.01)
                 && near (lab::jsonNumber (point (1), "bpm", 0.0), 96.0, 0.01)
                 && lab::jsonString (point (1), "curve", {}) == "linear"
                 && near (lab::jsonNumber (point (2), "beat", -1.0), 6.0, 0.01)
                 && near (lab::jsonNumber (point (2), "bpm", 0.0), 150.0, 0.01)
                 && lab::jsonString (point (2), "curve", {}) == "step",
             "Variable tempo manifest did not preserve parsed tempo points and ramp curves");

    // The map still begins with "0:132>", so the slider may replace only the number and has to
    // keep the marker.
    screen.controls.bpmSlider.setValue (118, juce::sendNotificationSync);
    require (screen.controls.tempoMapEditor.getText().startsWith ("0:118>\n"),
             "Changing Beat-0 BPM slider did not preserve gradual '>' marker");

    // Both texts are well formed up to one point: a doubled marker in the first, and beat 2 after
    // beat 4 in the second. The refusal shows when the configuration is built, not when the text
    // is committed.
    setTempoText (screen, "0:120>>\n4:90");
    require (configurationRefused (screen), "Malformed double '>' tempo line was accepted");
    setTempoText (screen, "0:120\n4:90\n2:140");
    require (configurationRefused (screen), "Non-increasing variable tempo beats were accepted");

    // Choosing a preset replaces the refused text left by the step above.
    screen.controls.tempoPresetBox.setSelectedId (3, juce::sendNotificationSync);
    require (screen.controls.tempoMapEditor.getText().contains ("6:150"), "Tempo preset did not populate map");
    screen.controls.tempoPresetBox.setSelectedId (6, juce::sendNotificationSync);
    require (screen.controls.tempoMapEditor.getText() == "0:90>\n8:150",
             "Gradual accelerando preset did not populate map");

    const auto fixture = midiTempoFixture();
    // The stream reads the fixture's memory without copying it, so the block has to stay alive
    // until the import is done.
    juce::MemoryInputStream stream (fixture, false);
    const auto imported = lab::readMidiTempoMap (stream);
    const auto& p = imported.points;
    // The size is tested before the points are indexed, and the chain stops at the first false
    // term, so a short map fails the check instead of being read past its end.
    require (imported.ok && imported.hasTempoEvents && p.size() == 3 && near (p[0].bpm, 120.0, 0.01)
                 && near (p[1].beat, 4.0, 0.01) && near (p[1].bpm, 90.0, 0.1) && near (p[2].beat, 8.0, 0.01)
                 && near (p[2].bpm, 150.0, 0.01),
             "MIDI tempo-map extraction mismatch");

    // Later stages use the same screen, so the constant mode, 120 BPM and a clear edited flag are
    // restored. The layout comes last, so that it sees the restored mode, and uses the full bounds
    // instead of the last shape's safe rectangle.
    screen.controls.tempoModeBox.setSelectedId (1, juce::sendNotificationSync);
    screen.controls.bpmSlider.setValue (120, juce::sendNotificationSync);
    screen.controls.tempoTextEdited = false;
    screen.layoutScreen (screen.getLocalBounds());
}

void checkSearch (MobileLab& screen)
{
    // The count is set before the slots are used, and both it and the synth in slot 0 stay in
    // place for checkSlots.
    screen.controls.instanceCountBox.setSelectedId (3, juce::sendNotificationSync);
    screen.selectSlot (0);
    chooseTarget (screen, "builtin:synth");

    screen.controls.searchEditor.setText ("gain", true);
    // Refreshing by hand applies the filter at once, so the checks don't depend on when the
    // editor's change message arrives.
    screen.refreshTargetMatches();
    require (screen.hosting.targetBoxIds.contains ("builtin:gain")
             && ! screen.hosting.targetBoxIds.contains ("builtin:synth")
                 && ! screen.controls.targetMatchList.getRows().empty(),
             "Plug-in search did not filter target list");
    require (screen.slotTarget (0) == "builtin:synth", "Typing a search query overwrote the active slot target prematurely");
    // With the filter left on, "builtin:synth" would stay missing from the box ids and
    // chooseTarget could no longer select it.
    screen.controls.searchEditor.clear();
    screen.refreshTargetMatches();
}

// Each case registers a made-up plug-in, resolves it with a finder that counts its calls or with
// none, and tests what was kept. resolveTarget returns an error text, so an empty one means
// success. The added entries stay in the screen's lists.
void checkPluginIdentifiers (MobileLab& screen)
{
    const auto add = [&screen] (const juce::String& identifier, const juce::String& format, const juce::String& name,
                                const juce::String& detail, const juce::String& searchText)
    {
        lab::TargetDescription entry;
        entry.identifier = identifier;
        entry.description.pluginFormatName = format;
        entry.description.name = entry.description.descriptiveName = name;
        entry.description.fileOrIdentifier = identifier;
        screen.hosting.targetDescriptions.push_back (entry);
        // An entry without detail gets no row, so its display name has to be found without one.
        // ZeroUid below is such a case.
        if (detail.isNotEmpty())
            screen.hosting.targetRows.push_back ({ identifier, name, detail, searchText });
    };

    const juce::String noManifest ("C:\\Program Files\\Common Files\\VST3\\NoManifest.vst3");
    const auto rewrittenBinary = noManifest + "\\Contents\\x86_64-win\\NoManifest.vst3";
    int bundleScans = 0;
    // This finder answers whatever it is asked and reports a path inside the bundle instead of the
    // bundle itself. The listed identifier therefore differs from the resolved one.
    const lab::TargetFinder bundleDiscovery = [&] (const juce::PluginDescription&, juce::OwnedArray<juce::PluginDescription>& found)
    {
        ++bundleScans;
        auto* description = found.add (new juce::PluginDescription());
        description->pluginFormatName = "VST3";
        description->fileOrIdentifier = rewrittenBinary;
        description->name = description->descriptiveName = "NoManifest";
        description->uniqueId = 0x12345678;
    };
    add (noManifest, "VST3", "NoManifest", "VST3", "nomanifest vst3");
    juce::PluginDescription first, second;
    require (screen.resolveTarget (noManifest, first, bundleDiscovery).isEmpty(),
             "First plug-in description resolution failed unexpectedly");
    require (screen.resolveTarget (noManifest, second, bundleDiscovery).isEmpty(),
             "Second plug-in description resolution failed after binary path rewrite");
    // One scan for two resolutions shows that the second used the kept result. The binary path and
    // unique id have to survive, while the entry is still found under the bundle path it was
    // listed with.
    require (bundleScans == 1 && first.fileOrIdentifier == rewrittenBinary && second.fileOrIdentifier == rewrittenBinary
                 && second.uniqueId == 0x12345678
                     && lab::findTargetDescription (screen.hosting.targetDescriptions, noManifest) != nullptr
                 && screen.targetDisplayName (noManifest) == "NoManifest",
             "Repeated plug-in lookup failed to preserve discovery ID across resolution");

    const juce::String zeroUid ("C:\\Program Files\\Common Files\\LV2\\ZeroUid.lv2");
    const juce::String zeroUidUri ("https://plugins.zolv.invalid/plugins/zero-uid");
    int uriScans = 0;
    const lab::TargetFinder uriDiscovery = [&] (const juce::PluginDescription& asked, juce::OwnedArray<juce::PluginDescription>& found)
    {
        ++uriScans;
        // Only the original folder is answered. Asking again with the rewritten URI would find
        // nothing and would still raise the count, which is taken before this test.
        if (asked.fileOrIdentifier != zeroUid)
            return;
        // No unique id is set, so it keeps JUCE's default of 0. A zero id must not be taken as a
        // sign that the entry still needs a scan.
        auto* description = found.add (new juce::PluginDescription());
        description->pluginFormatName = "LV2";
        description->fileOrIdentifier = zeroUidUri;
        description->name = description->descriptiveName = "ZeroUid";
    };
    add (zeroUid, "LV2", "ZeroUid", {}, {});
    juce::PluginDescription zeroFirst, zeroSecond;
    require (screen.resolveTarget (zeroUid, zeroFirst, uriDiscovery).isEmpty()
                 && screen.resolveTarget (zeroUid, zeroSecond, uriDiscovery).isEmpty(),
             "Zero-UID plug-in failed repeated resolution after URI rewrite");
    require (uriScans == 1 && zeroSecond.fileOrIdentifier == zeroUidUri && screen.targetDisplayName (zeroUid) == "ZeroUid",
             "Zero-UID plug-in re-scanned converted identifier on second load");

    juce::PluginDescription missing;
    require (screen.resolveTarget ("C:\\Missing.vst3", missing, {}).isNotEmpty(), "Unknown plug-in ID unexpectedly resolved");

    const juce::String audioUnit ("AudioUnit:Effects/aufx,dely,appl");
    add (audioUnit, "AudioUnit", "AUDelay", "AudioUnit", "audelay audiounit");
    juce::PluginDescription delay;
    // No finder is passed, so the listed entry alone has to be enough and its identifier has to
    // come back unchanged.
    require (screen.resolveTarget (audioUnit, delay, {}).isEmpty() && delay.fileOrIdentifier == audioUnit
                 && screen.targetDisplayName (audioUnit) == "AUDelay",
             "AudioUnit identifier resolution unexpectedly required synchronous discovery");

    const juce::String classicSynth ("C:\\Program Files\\VstPlugins\\ClassicSynth.dll");
    int vst2Scans = 0;
    const lab::TargetFinder vst2Discovery = [&] (const juce::PluginDescription& asked, juce::OwnedArray<juce::PluginDescription>& found)
    {
        ++vst2Scans;
        if (asked.pluginFormatName != "VST" || asked.fileOrIdentifier != classicSynth)
            return;
        // Copying the request keeps its format and path, so the unique id is the only thing
        // discovery adds here.
        auto* description = found.add (new juce::PluginDescription (asked));
        description->uniqueId = 0x56535432;
    };
    add (classicSynth, "VST", "ClassicSynth", "VST2", "classicsynth vst2 vst");
    juce::PluginDescription synthFirst, synthSecond;
    // The second call runs only when the first succeeded, and has to return the id without another
    // scan.
    const bool resolvedBoth = screen.resolveTarget (classicSynth, synthFirst, vst2Discovery).isEmpty()
                              && screen.resolveTarget (classicSynth, synthSecond, vst2Discovery).isEmpty();
    require (resolvedBoth && vst2Scans == 1 && synthSecond.pluginFormatName == "VST" && synthSecond.uniqueId == 0x56535432
                 && screen.targetDisplayName (classicSynth) == "ClassicSynth",
             "VST2 plug-in description resolution failed");
}
} // namespace lab::smoke::layoutCheck
