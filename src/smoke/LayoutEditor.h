#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A plug-in editor of a fixed 1200 x 900 with no children and no size limits: it stands in for a
// native editor that does not resize itself.
class LayoutEditor : public juce::AudioProcessorEditor
{
public:
    explicit LayoutEditor (juce::AudioProcessor& processor)
        : juce::AudioProcessorEditor (processor)
    {
        setSize (1200, 900);
    }
};
