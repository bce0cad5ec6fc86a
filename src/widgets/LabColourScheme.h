#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's colours, one name each, named after what they colour: every component, viewer and
// look-and-feel takes its colours from here (as `juce::Colour (lab::colours::name)`). Some values
// colour several things under different names; each name says one of them, so that a caller reads
// what it paints.
namespace lab::colours
{
// Surfaces.
inline constexpr juce::uint32 screenBackground = 0xff23283c; // the window, the screen's panels and sections, overlays, the settings dialog
inline constexpr juce::uint32 widgetBackground = 0xff1b1f2e; // buttons, menus, section panels, viewer frames
inline constexpr juce::uint32 fieldBackground = 0xff0a0a0f;  // text fields, lists, combo boxes, sliders
inline constexpr juce::uint32 outline = 0xff484e66;

// Text.
inline constexpr juce::uint32 text = 0xfff0f0f0;
inline constexpr juce::uint32 secondaryText = 0xffc2c3cb;   // labels, readouts, placeholder text, arrows
inline constexpr juce::uint32 highlightedText = 0xff0a0a0f; // text on a highlighted fill
inline constexpr juce::uint32 sliderValueText = 0xffff8c14;
inline constexpr juce::uint32 linkText = 0xff00dcf5;

// Fills and marks of the controls.
inline constexpr juce::uint32 defaultFill = 0xff008cc8;     // focus outlines, selections, scroll-bar thumbs
inline constexpr juce::uint32 highlightedFill = 0xffe65078; // buttons that are on
inline constexpr juce::uint32 sliderFill = 0xffb43cdc;
inline constexpr juce::uint32 tick = 0xff48c878;
inline constexpr juce::uint32 caret = 0xff00dcf5;

// Plots.
inline constexpr juce::uint32 waveformBackground = 0xff0a0a0f;
inline constexpr juce::uint32 waveformGrid = 0xff1b1f2e;
inline constexpr juce::uint32 waveformCentreLine = 0xff484e66;
inline constexpr juce::uint32 graphCanvasBackground = 0xff0b101b; // the analysis graphs and the stored report
inline constexpr juce::uint32 graphPlotBackground = 0xff090d16;
inline constexpr juce::uint32 graphPlotFrame = 0xff2c3852;
inline constexpr juce::uint32 graphTimeGridLine = 0xff20293d;
inline constexpr juce::uint32 aboveNyquistBand = 0xff2a3242;
inline constexpr juce::uint32 plotMarker = 0xffffb428; // cursors, markers and the out-of-range warning
inline constexpr juce::uint32 cursorHalo = 0xff090d16;
inline constexpr juce::uint32 nonfiniteSample = 0xffff4500;
inline constexpr juce::uint32 leftChannelTrace = 0xff00dcf5;
inline constexpr juce::uint32 rightChannelTrace = 0xffe65078;
inline constexpr juce::uint32 midTrace = 0xff00dcf5;
inline constexpr juce::uint32 sideTrace = 0xffff8c14;

// MIDI markers, one colour a kind of event (pressure and poly pressure share one).
inline constexpr juce::uint32 midiNoteOn = 0xff48c878;
inline constexpr juce::uint32 midiNoteOff = 0xffb43cdc;
inline constexpr juce::uint32 midiMpeZone = 0xff00dcf5;
inline constexpr juce::uint32 midiPitchBend = 0xffe65078;
inline constexpr juce::uint32 midiPressure = 0xff6ea8ff;
inline constexpr juce::uint32 midiSlide = 0xffff8c14;
inline constexpr juce::uint32 midiOtherEvent = 0xffffb428;
} // namespace lab::colours

// Gives a look-and-feel the program's one dark palette: the nine scheme colours first, then the
// colours of combo boxes, menus, buttons, sliders, labels, toggles, text editors, the caret and
// scroll bars.
void applyLabColourScheme (juce::LookAndFeel_V4& lookAndFeel);

// The main screen: its panels, tabs, sections, fields and lists, the About card and the plug-in
// editor around a hosted editor. Where a value repeats one of the palette's, the name says what it
// colours here.
namespace lab::colours
{
// Surfaces.
inline constexpr juce::uint32 pluginEditorBackground = 0xff1b1f2e; // the editor window, its content and clip
inline constexpr juce::uint32 pluginScrollBarBackground = 0xff23283c;
inline constexpr juce::uint32 overlayScrollBarThumb = 0xff008cc8; // the About card's and the plug-in editor's

// Header and tabs.
inline constexpr juce::uint32 tabFill = 0xff1b1f2e;
inline constexpr juce::uint32 tabText = 0xfff0f0f0;
inline constexpr juce::uint32 selectedTabFill = 0xff008cc8;
inline constexpr juce::uint32 selectedTabText = 0xff0a0a0f;
inline constexpr juce::uint32 runButtonFill = 0xffe65078;
inline constexpr juce::uint32 runButtonText = 0xff0a0a0f;
inline constexpr juce::uint32 stopButtonText = 0xffe65078;

// The accent line of each section card, in the order of the pages.
inline constexpr juce::uint32 targetSectionAccent = 0xff008cc8;
inline constexpr juce::uint32 instancesSectionAccent = 0xffb43cdc;
inline constexpr juce::uint32 slotSectionAccent = 0xffe65078;
inline constexpr juce::uint32 inputSectionAccent = 0xff00dcf5;
inline constexpr juce::uint32 savedTestsSectionAccent = 0xffffb428;
inline constexpr juce::uint32 compareSectionAccent = 0xff48c878;
inline constexpr juce::uint32 evidenceSectionAccent = 0xff008cc8;
inline constexpr juce::uint32 oscillogramSectionAccent = 0xff00dcf5;
inline constexpr juce::uint32 analysisSectionAccent = 0xffb43cdc;

// Labels and text fields.
inline constexpr juce::uint32 captionText = 0xffc2c3cb; // captions, the subtitle, summaries and the version line
inline constexpr juce::uint32 placeholderText = 0xffc2c3cb;
inline constexpr juce::uint32 slotEditingText = 0xff00dcf5;
inline constexpr juce::uint32 tempoSummaryText = 0xffc2c3cb;
inline constexpr juce::uint32 tempoErrorText = 0xffe65078;
inline constexpr juce::uint32 pluginNameText = 0xfff0f0f0;
inline constexpr juce::uint32 textFieldBackground = 0xff0a0a0f; // the search, tempo map and evidence text
inline constexpr juce::uint32 textFieldText = 0xfff0f0f0;
inline constexpr juce::uint32 textFieldOutline = 0xff484e66;
inline constexpr juce::uint32 textFieldFocusedOutline = 0xff008cc8;

// The target match list and the instance roster.
inline constexpr juce::uint32 listRowSeparator = 0xff484e66; // drawn at alpha 0.25
inline constexpr juce::uint32 listRowText = 0xfff0f0f0;
inline constexpr juce::uint32 listRowDetail = 0xffc2c3cb; // details, the empty list's line, inactive slots
inline constexpr juce::uint32 selectedMatchFill = 0xff008cc8; // the row's band at alpha 0.22 and its edge mark
inline constexpr juce::uint32 activeSlotRowFill = 0xffe65078; // the row's band at alpha 0.18 and its edge mark
inline constexpr juce::uint32 activeSlotRowDetail = 0xff00dcf5;

// The About card.
inline constexpr juce::uint32 aboutShade = 0xff090d18; // over the screen, at alpha 0.84
inline constexpr juce::uint32 aboutCardBackground = 0xff1b1f2e;
inline constexpr juce::uint32 aboutCardOutline = 0xff484e66;
inline constexpr juce::uint32 aboutDivider = 0xff484e66; // drawn at alpha 0.45
inline constexpr juce::uint32 aboutText = 0xfff0f0f0;
inline constexpr juce::uint32 aboutSecondaryText = 0xffc2c3cb;
inline constexpr juce::uint32 aboutScrollBarTrack = 0xff0a0a0f;
} // namespace lab::colours
