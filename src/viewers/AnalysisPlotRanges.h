#pragma once

#include <juce_graphics/juce_graphics.h>

// The plain records an analysis plot view keeps and exchanges: the visible ranges of its four
// graphs, a view state carried between the inline view and the overlay, and the view kept across
// a reload. Values only; the rules that change them are in AnalysisRangeRules.h.

// The visible ranges of the four graphs. Time ranges are sample positions (start and length);
// frequency ranges are lowest and highest Hz.
struct AnalysisPlotRanges
{
    double spectrogramStart = 0.0, spectrogramLength = 1.0;
    double spectrogramLowHz = 0.0, spectrogramHighHz = 30000.0;
    bool spectrogramLinearHz = false;
    int spectrogramZoomLock = 0; // 0 both axes, 1 time only, 2 frequency only

    double stereoSideMin = -1.0, stereoSideMax = 1.0;
    double stereoMidMin = -1.0, stereoMidMax = 1.0;
    bool stereoTimeSlice = false;

    double midSideStart = 0.0, midSideLength = 1.0;
    bool midSideDb = false;
    double midSideLinearTop = 1.0;
    double midSideDbFloor = -120.0, midSideDbTop = 0.0;

    double frequencyLowHz = 0.0, frequencyHighHz = 30000.0;
    double frequencyFloorDb = -120.0, frequencyTopDb = 0.0;
    bool frequencyLinearHz = false;
    int frequencyFftOrder = 0; // 0 automatic, 13 or 16
    bool frequencySlice = false;

    bool showMidi = true;
};

// Graph (0 spectrogram, 1 stereo field, 2 mid / side levels, 3 frequencies), the zoom box's
// selected id (0 when nothing is selected), the ranges and the stored report viewport's view position.
struct AnalysisPlotViewState
{
    int graph = 0;
    int zoomId = 1;
    AnalysisPlotRanges ranges;
    juce::Point<int> scrollPosition { -1, -1 };
};

// Which axes of a view were at their full range, so that they follow the next recording.
struct AnalysisRetainedFlags
{
    bool timeAtFull = true;
    bool hzAtFull = true;
    bool midSideTimeAtFull = true;
    bool stereoAtAxisBox = true;
    bool stereoAtPeakBox = false;
    bool midSideLevelAtFit = true;
    bool frequencyHzAtFull = true;
};

// The view kept by the inline plots across a reload.
struct AnalysisRetainedView : AnalysisRetainedFlags
{
    bool valid = false;
    AnalysisPlotViewState view;
};
