#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's colours, one name each, named after what they colour: every component, viewer and
// look-and-feel takes its colours from here (as `juce::Colour (lab::colours::name)`). Some values
// colour several things under different names; each name says one of them, so that a caller reads
// what it paints.
namespace lab::colours
{
// Surfaces.
inline constexpr juce::uint32 screenBackground = 0xff23283c; // the window, panels and overlays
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
