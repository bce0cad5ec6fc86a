#pragma once

#include "viewers/AnalysisPlotView.h"
#include "widgets/TouchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The expanded analysis graphs: a title, a "Done" button and a second plot view on the inline
// view's document, lying over the whole parent and following its size. It never deletes itself:
// "Done" runs onClose, and the owner deletes it. Message thread only; the view's background tile
// jobs are cancelled and waited for before any member goes.
class AnalysisPlotOverlay : public juce::Component, public juce::ComponentListener
{
public:
    // Where the overlay puts its children inside an area.
    struct Layout
    {
        juce::Rectangle<int> title, doneButton, plotCard, view;
    };
    static Layout layoutFor (juce::Rectangle<int> area);

    // Adds itself to parent over its whole area. With a view state the view restores it; without,
    // it shows the graph initialGraph (clamped to the four graphs).
    AnalysisPlotOverlay (juce::Component& parent, std::shared_ptr<AnalysisPlotDocument> document, int initialGraph,
                         std::function<void()> closeHandler, const AnalysisPlotView::ViewState* state);
    ~AnalysisPlotOverlay() override;

    void layOut (juce::Rectangle<int> area);
    void paint (juce::Graphics& g) override;
    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::Component* const parent;
    std::function<void()> onClose;
    juce::Label titleLabel;
    touchScroll::Button<juce::TextButton> doneButton;
    AnalysisPlotView view { false };
    std::shared_ptr<void> safeAreaSubscription;
    juce::Rectangle<int> plotCard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisPlotOverlay)
};
