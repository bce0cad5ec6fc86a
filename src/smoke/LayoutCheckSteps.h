#pragma once

#include "engine/Fixture.h"
#include "model/Json.h"
#include "smoke/SmokeReporting.h"
#include "ui/PluginContent.h"
#include "ui/PluginWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MobileLab;

// The stages of the layout self-check, each throwing std::runtime_error with the message of its
// first failed check. Message thread; every event is delivered synchronously.
namespace lab::smoke::layoutCheck
{
using lab::require;
using lab::smoke::savePreview;

// The diagnostic synth and the editor panels laid out for every shape: its generic editor, a
// fixed-size editor, a fitted one, and its editor window as an overlay of the check screen.
// Destroyed before the check screen.
struct PluginEditors
{
    explicit PluginEditors (MobileLab& checkScreen);

    lab::Fixture fixture { "builtin:synth" };
    std::unique_ptr<PluginContent> genericContent, fixedContent, fitContent;
    std::unique_ptr<PluginWindow> overlay;
};

// The editor overlay covers exactly the check screen, inside it; hides it afterwards.
void checkPluginOverlayFollows (PluginEditors& editors, const MobileLab& checkScreen);

// The three editor panels sized to the shape and laid out in its safe rectangle, and the preview.
void checkPluginContents (PluginEditors& editors, juce::Rectangle<int> shapeBounds, juce::Rectangle<int> safe,
                          const juce::File& preview);

// The touch keyboard of an editor overlay on the main screen plays without stealing the focus
// and without dropping held notes.
void checkTouchKeyboard (juce::AudioProcessor& processor, MobileLab& mainScreen);

// The About card on the check screen: its content, link targets, taps and a scroll across a link.
// Leaves the card open and hidden.
void checkAboutContent (MobileLab& checkScreen);

// The hidden About card laid out in the shape's safe rectangle, and its previews.
void checkAboutLayout (MobileLab& checkScreen, const juce::String& shapeName, juce::Rectangle<int> safe,
                       const juce::File& previews);

// Plug-in search on the check screen: typing filters the list and keeps the slot's target.
void checkSearch (MobileLab& checkScreen);

// Three slots with their own targets, MIDI channel and gain in the run configuration.
void checkSlots (MobileLab& checkScreen);

// The variable tempo controls, the tempo text rules, the presets and a MIDI file's tempo map.
void checkTempo (MobileLab& checkScreen, const juce::File& previews);

// Unusual plug-in identifiers resolve once, keep their identifier and name, and never rescan.
void checkPluginIdentifiers (MobileLab& checkScreen);

// The main screen's scrolled panels are opaque and keep the drags of the controls that need them.
void checkPanelProtection (const MobileLab& mainScreen);

// No scrolled panel, and no field that waits for a tap, takes the keyboard focus on a click.
void checkClickFocusIsolation (const MobileLab& checkScreen);

// Drags through the main window never open text input; a tap on the search field does, and a
// drag elsewhere closes it again. Returns false, having done nothing, when the main window has no
// input focus.
bool checkTextInputFocus (MobileLab& mainScreen);
} // namespace lab::smoke::layoutCheck
