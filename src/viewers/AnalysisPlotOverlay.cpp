/*
 * Lays a titled card with its own plot view over a parent component and keeps it matched to that
 * parent's size. The constructor loads the document or a saved view state, then joins the parent
 * and subscribes to safe area changes. A parent resize arrives in componentMovedOrResized, which
 * sets the bounds and so leads through resized to layOut, while a safe area change calls layOut
 * directly. layOut applies the rectangles of layoutFor and keeps the card's rectangle for paint.
 */
#include "viewers/AnalysisPlotOverlay.h"

#include "platform/MobilePlatform.h"
#include "widgets/LabColourScheme.h"

#include <algorithm>

// A 400 x 700 area gives an inner area of 376 x 684, a 92 x 44 button, a 276 px title, a 376 x 630
// card and a 352 x 606 view. Each size is limited by what remains, so a tiny area gives zero sizes
// and not negative ones.
AnalysisPlotOverlay::Layout AnalysisPlotOverlay::layoutFor (juce::Rectangle<int> area)
{
    const int innerWidth = std::max (0, area.getWidth() - 24);
    const int innerHeight = std::max (0, area.getHeight() - 16);
    const juce::Rectangle<int> inner (area.getX() + 12, area.getY() + 8, innerWidth, innerHeight);

    Layout layout;
    const int rowHeight = std::min (44, innerHeight);
    const int doneWidth = std::min (92, innerWidth);
    layout.doneButton = { inner.getRight() - doneWidth, inner.getY(), doneWidth, rowHeight };
    const int rest = innerWidth - doneWidth;
    layout.title = { inner.getX(), inner.getY(), rest - std::min (8, rest), rowHeight };
    const int gap = std::min (10, innerHeight - rowHeight);
    layout.plotCard = { inner.getX(), inner.getY() + rowHeight + gap, innerWidth, innerHeight - rowHeight - gap };
    layout.view = { layout.plotCard.getX() + 12, layout.plotCard.getY() + 12, std::max (0, layout.plotCard.getWidth() - 24),
                    std::max (0, layout.plotCard.getHeight() - 24) };
    return layout;
}

AnalysisPlotOverlay::AnalysisPlotOverlay (juce::Component& parentComponent, std::shared_ptr<AnalysisPlotDocument> document,
                                          int initialGraph, std::function<void()> closeHandler,
                                          const AnalysisPlotView::ViewState* state)
    : parent (&parentComponent), onClose (std::move (closeHandler))
{
    setMouseClickGrabsKeyboardFocus (false);
    titleLabel.setText ("Analysis graphs", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    doneButton.setButtonText ("Done");
    doneButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (doneButton);
    addAndMakeVisible (view);
    // Laid out before the document arrives, so that a stored report's restored scroll position is kept.
    setBounds (parentComponent.getLocalBounds());

    if (state != nullptr)
    {
        view.setDocument (std::move (document), *state);
    }
    else
    {
        view.setDocument (std::move (document));
        // Combo ids are the graph index plus one, so graph 2 selects id 3. The selection is
        // silent, which is why graphChanged is called by hand.
        view.graphBox.setSelectedId (std::clamp (initialGraph + 1, 1, 4), juce::dontSendNotification);
        view.graphChanged();
    }

    parent->addAndMakeVisible (this);
    parent->addComponentListener (this);

    // The SafePointer turns null when the overlay is deleted, so a late callback does nothing.
    // layOut is called directly because unchanged bounds would not trigger resized.
    juce::Component::SafePointer<AnalysisPlotOverlay> self (this);
    safeAreaSubscription = lab::mobilePlatform::subscribeSafeArea ([self]
    {
        if (self != nullptr)
            self->layOut (self->getLocalBounds());
    });

    setBounds (parent->getLocalBounds());
    toFront (true);
}

// Rendering stops while all members still exist, and the listener is removed so that the parent
// keeps no pointer to a deleted overlay. The parent is used here, so it must outlive the overlay.
AnalysisPlotOverlay::~AnalysisPlotOverlay()
{
    view.stopRendering();
    parent->removeComponentListener (this);
    if (auto* owner = getParentComponent())
        owner->removeChildComponent (this);
    safeAreaSubscription.reset();
}

void AnalysisPlotOverlay::layOut (juce::Rectangle<int> area)
{
    const auto layout = layoutFor (area);
    titleLabel.setBounds (layout.title);
    doneButton.setBounds (layout.doneButton);
    plotCard = layout.plotCard;
    view.setBounds (layout.view);
}

void AnalysisPlotOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (lab::colours::screenBackground));
    g.setColour (juce::Colour (lab::colours::widgetBackground));
    g.fillRoundedRectangle (plotCard.toFloat(), 12.0f);
}

void AnalysisPlotOverlay::resized()
{
    layOut (getLocalBounds());
}

void AnalysisPlotOverlay::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // Only the parent's local bounds matter, so the moved and resized flags need no check.
    if (&component == parent)
        setBounds (parent->getLocalBounds());
}
