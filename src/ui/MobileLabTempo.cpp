// The main screen's tempo controls: steady tempo, the variable tempo map text with its summary
// line, presets and the tempo map of a MIDI source. Text written here is set without a change
// notification, so it never runs the text's own handler. Message thread only.
#include "ui/MobileLab.h"

#include "model/FactoryMidi.h"
#include "model/RegularFile.h"
#include "ui/ControlCatalogue.h"
#include "ui/TempoEditorRules.h"

#include <memory>

// Recomputes the line from the mode, the map text and the slider, so callers change those first.
// The colour is set on each call, which takes the error colour away once the text is valid again.
void MobileLab::refreshTempoSummary()
{
    const auto summary = lab::ui::tempoSummary (controls.tempoModeBox.getSelectedId(),
                                                controls.tempoMapEditor.getText(),
                                                controls.bpmSlider.getValue());
    controls.tempoSummaryLabel.setColour (juce::Label::textColourId,
                                          summary.isError ? lab::ui::tempoErrorColour : lab::ui::tempoSummaryColour);
    controls.tempoSummaryLabel.setText (summary.text, juce::dontSendNotification);
}

// Common end of the preset and MIDI paths: writes the points as text, then brings the slider in
// line with them. If the map starts at beat 0 with 90 BPM, the slider moves to 90; a map that
// starts later leaves it alone. An empty status keeps the current message.
void MobileLab::setTempoPoints (const std::vector<lab::TempoPoint>& points, const juce::String& status)
{
    controls.tempoMapEditor.setText (lab::tempoPointsText (points), false);
    controls.tempoTextEdited = true;
    // Silent, so that the slider's new value does not lead to another rewrite of the text just
    // set.
    if (lab::ui::startsAtBeatZero (points))
        controls.bpmSlider.setValue (points.front().bpm, juce::dontSendNotification);
    refreshTempoSummary();
    if (status.isNotEmpty())
        setStatus (status);
}

// Takes over text the user entered. It counts as edited even when it does not parse; the slider
// then stays put and the summary is still refreshed.
void MobileLab::tempoTextCommitted()
{
    controls.tempoTextEdited = true;
    const auto parsed = lab::parseTempoText (controls.tempoMapEditor.getText());
    if (parsed.ok && lab::ui::startsAtBeatZero (parsed.points))
        controls.bpmSlider.setValue (parsed.points.front().bpm, juce::dontSendNotification);
    refreshTempoSummary();
}

void MobileLab::tempoModeChanged()
{
    const auto modeId = controls.tempoModeBox.getSelectedId();
    caption (bpmCaption)->setText (lab::ui::bpmCaptionText (modeId), juce::dontSendNotification);

    // The untouched default map keeps following the slider until the user or a preset writes it.
    if (modeId == lab::tempoModeChoice::variable && ! controls.tempoTextEdited)
    {
        // With a first point of 120 BPM at beat 0 and the slider at 100, the text is rewritten to
        // begin at 100. Text that does not parse is left as it is.
        const auto parsed = lab::parseTempoText (controls.tempoMapEditor.getText());
        if (parsed.ok && lab::ui::startsAtBeatZero (parsed.points))
            controls.tempoMapEditor.setText (lab::tempoPointsText (lab::withBeatZeroBpm (parsed.points,
                controls.bpmSlider.getValue())),
                                             false);
    }

    // Comes after the rewrite, so that the summary reads the new text.
    refreshTempoSummary();
    updateControlStates();
    relayout();
}

// In variable mode the slider edits the beat 0 point inside the text. In other modes it returns
// early, and tempoModeChanged carries the value over later if the text is still unedited.
void MobileLab::tempoBpmChanged()
{
    if (controls.tempoModeBox.getSelectedId() != lab::tempoModeChoice::variable)
        return;
    const auto parsed = lab::parseTempoText (controls.tempoMapEditor.getText());
    if (parsed.ok && lab::ui::startsAtBeatZero (parsed.points))
    {
        controls.tempoMapEditor.setText (lab::tempoPointsText (lab::withBeatZeroBpm (parsed.points,
            controls.bpmSlider.getValue())), false);
        // From here on a switch to variable mode no longer overwrites the first point.
        controls.tempoTextEdited = true;
    }
    refreshTempoSummary();
}

void MobileLab::tempoPresetChosen()
{
    const auto presetId = controls.tempoPresetBox.getSelectedId();
    // Ids up to the placeholder's stand for no preset and are ignored.
    if (presetId > lab::noTempoPresetChoice)
        applyTempoPreset (presetId);
}

void MobileLab::applyTempoPreset (int presetId)
{
    const auto points = lab::ui::tempoPresetPoints (presetId, controls.bpmSlider.getValue());
    // Back to "Presets..." so that the same preset can be chosen again.
    controls.tempoPresetBox.setSelectedId (lab::noTempoPresetChoice, juce::dontSendNotification);
    if (! points.empty())
        setTempoPoints (points, "Applied variable tempo preset");
}

bool MobileLab::sourceHasMidi() const
{
    // The disk is asked on each call, so an imported file deleted meanwhile no longer counts.
    return lab::ui::sourceCarriesMidi (controls.sourceBox.getSelectedId(), hosting.importedMidiFile.existsAsFile());
}

// Opens the chosen source as a stream, reads its tempo map and hands the points to setTempoPoints.
// Each failure sets a status and returns before that call, so the map text and slider keep their
// values.
void MobileLab::loadTempoFromMidi()
{
    const auto sourceId = controls.sourceBox.getSelectedId();
    std::unique_ptr<juce::InputStream> stream;
    if (sourceId == lab::sourceChoice::importedMidi)
    {
        if (! hosting.importedMidiFile.existsAsFile())
        {
            setStatus ("Import a MIDI file first");
            return;
        }
        stream = lab::openRegularFileStream (hosting.importedMidiFile);
        if (stream == nullptr)
        {
            setStatus ("Cannot open imported MIDI file");
            return;
        }
    }
    else if (lab::ui::sourceCarriesMidi (sourceId, false))
    {
        // Embedded sources have ids from 1 in table order: id 1 reads row 0, id 3 reads row 2.
        const auto& row = lab::factoryMidiSequences()[(size_t) sourceId - 1];
        // The false makes the stream read row.data in place without a copy, so those bytes have to
        // stay valid until the map is read.
        stream = std::make_unique<juce::MemoryInputStream> (row.data, (size_t) row.size, false);
    }
    else
    {
        setStatus ("Select an imported or embedded MIDI file first");
        return;
    }

    // The stream is not null here, since each branch above either fills it or returns.
    const auto import = lab::readMidiTempoMap (*stream);
    if (! import.ok)
    {
        setStatus (import.error);
        return;
    }
    setTempoPoints (import.points, lab::ui::midiTempoStatusText (import));
}
