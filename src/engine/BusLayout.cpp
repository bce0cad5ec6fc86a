/*
 * Narrows a processor to its main buses by offering it a stereo layout and then its own main
 * channel sets. Each accepted layout is also judged by the side inputs still enabled, through the
 * same query that callers use. When neither attempt passes, nothing is reported.
 */
#include "engine/BusLayout.h"

namespace lab
{
namespace
{
juce::AudioProcessor::BusesLayout onlyMainBuses (juce::AudioProcessor::BusesLayout layout, bool stereoMain)
{
    for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
        for (int b = 0; b < buses->size(); ++b)
            if (b > 0)
                buses->getReference (b) = juce::AudioChannelSet::disabled();
            else if (stereoMain)
                buses->getReference (b) = juce::AudioChannelSet::stereo();
    return layout;
}
} // namespace

void requestMainBusLayout (juce::AudioProcessor& processor)
{
    // Comes before `current` is read, so a main bus that starts out disabled can have a channel
    // set for the second attempt to keep.
    processor.enableAllBuses();
    const auto current = processor.getBusesLayout();
    for (const bool stereoMain : { true, false })
        if (processor.setBusesLayout (onlyMainBuses (current, stereoMain))
            && silencedInputBusNames (processor).isEmpty())
            return;
}

int mainInputChannelCount (const juce::AudioProcessor& processor)
{
    const auto* bus = processor.getBus (true, 0);
    return bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
}

juce::StringArray silencedInputBusNames (const juce::AudioProcessor& processor)
{
    juce::StringArray names;
    for (int b = 1; b < processor.getBusCount (true); ++b)
        if (const auto* bus = processor.getBus (true, b); bus != nullptr && bus->isEnabled()
                                                          && bus->getNumberOfChannels() > 0)
            names.add (bus->getName());
    return names;
}
} // namespace lab
