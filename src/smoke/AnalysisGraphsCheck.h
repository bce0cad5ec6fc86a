#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MobileLab;

namespace lab::smoke::analysis
{
// The analysis-graph self-check: every audition signal of the shown test in the inline plots and
// in the expanded graph window on a phone-sized screen, each graph at each zoom choice, with a
// preview of every state in the check folder.

inline const char* const folderName = "analysis-checks";
inline const char* const inlinePreviewName = "inline-portrait-zoomed.png";

// A screen of the expanded window: its size and the safe-area insets.
struct PhoneLayout
{
    const char* name;
    int width, height;
    int top, left, bottom, right;
};

inline constexpr std::array<PhoneLayout, 2> phoneLayouts {{
    { "portrait", 393, 852, 59, 0, 34, 0 },
    { "landscape", 852, 393, 0, 59, 21, 59 },
}};

constexpr int graphCount = 4;     // graph ids 1-4: spectrogram, stereo field, mid/side, frequencies
constexpr int zoomChoiceCount = 4; // zoom ids 1-4: fit graph, x2, x4, x10
constexpr int deepFrequencyFft = 65536;
constexpr int minimumTouchHeight = 44;

// "<signal>-<layout>-<graph>-zoom-<zoom>.png", graph 0-3 and zoom 1-4.
juce::String previewName (int signal, const juce::String& layout, int graph, int zoom);

// The screen's local bounds reduced by the layout's insets.
juce::Rectangle<int> safeArea (juce::Rectangle<int> screen, const PhoneLayout& layout);

// The Done button lies inside the safe area and is tall enough to touch.
bool doneButtonReachable (juce::Rectangle<int> doneButton, juce::Rectangle<int> area);

// The inline zoom refined the spectrogram when the view is zoomed, no render is pending and the
// zoomed hop is at least 1 and smaller than the fit view's hop.
bool inlineZoomRefined (bool zoomed, int renderPending, int fitHop, int zoomedHop);

// The deep zoom of the expanded window refined the spectrogram: a hop of at least 1, below the fit
// hop when that was known (not 0).
bool deepZoomRefined (int fitHop, int zoomedHop);

// {"status":"passed","graphs":4,"layouts":2,"signals":N,"detail_pan":true}
juce::String successLine (int signals);

// The check runs each time a recording has finished loading into the inline plots; a failure
// ends the program, and so does a load that has not reported within loadTimeoutMs.
constexpr int loadTimeoutMs = 60000;
inline const char* const loadTimeoutMessage = "Timed out waiting for evidence viewers to finish loading";
void checkEachLoadedRecording (MobileLab& screen);

// The "analysis-saved" start: the run folder named by ZOLV_ANALYSIS_SMOKE_RUN shown with its
// recordings; the check runs once the first has loaded. Throws std::runtime_error on failure.
void showSavedRun (MobileLab& screen);

// The steps of one pass; each throws std::runtime_error with the check's message.
// The inline view has a drawable document of audition signal `signal`.
void checkShownRecording (MobileLab& screen, int signal);
// The screen at 393 x 852 laid out inside a phone's top and bottom insets.
void layOutPhonePortrait (MobileLab& screen);
// The inline view on the spectrogram, rendered now.
void showInlineSpectrogram (MobileLab& screen);
// The detailed inline zoom refines the spectrogram; its preview is saved in folder.
void checkInlineZoom (MobileLab& screen, const juce::File& folder);
// The expanded window opened on the inline view (keeping the inline zoom for signal 0).
void openExpandedGraphs (MobileLab& screen, int signal);
// The screen turned to a layout: the window follows it and, placed inside the layout's safe area,
// keeps its Done button there.
void rotateExpandedGraphs (MobileLab& screen, const PhoneLayout& layout);
// Every graph of the expanded window at every zoom choice, a preview of each in folder.
void checkEveryGraph (MobileLab& screen, int signal, const PhoneLayout& layout, const juce::File& folder);
// The window closed, its zoom handed back to the inline view.
void closeExpandedGraphs (MobileLab& screen);
// The inline view back on the fitted spectrogram.
void resetInlineView (MobileLab& screen);
} // namespace lab::smoke::analysis
