/*
 * Finds a bus layout for live playing by trial. An ordered list of main input and output pairs is
 * turned into full layouts, and each is offered to the processor until it accepts one. If it
 * accepts none, the layout it already has decides the result.
 */
#include "engine/LiveBusLayout.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lab
{
namespace
{
using Set = juce::AudioChannelSet;

// Starts from the current layout so the number of buses stays the same; a main input or output the
// processor lacks is left out.
juce::AudioProcessor::BusesLayout candidateLayout (const juce::AudioProcessor::BusesLayout& current,
                                                   const Set& input, const Set& output, bool othersOff)
{
    auto layout = current;
    if (othersOff)
    {
        for (int i = 1; i < layout.inputBuses.size(); ++i)
            layout.inputBuses.getReference (i) = Set::disabled();
        for (int i = 1; i < layout.outputBuses.size(); ++i)
            layout.outputBuses.getReference (i) = Set::disabled();
    }
    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = input;
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = output;
    return layout;
}
} // namespace

bool negotiateLiveBusLayout (juce::AudioProcessor& processor, int deviceOutputs)
{
    if (processor.isMidiEffect())
        return true;
    if (processor.getBusCount (false) == 0)
        return false;

    const auto preferred = deviceOutputs == 1 ? Set::mono() : Set::stereo();
    const auto other = deviceOutputs == 1 ? Set::stereo() : Set::mono();

    std::vector<std::pair<Set, Set>> candidates;
    // A main input that is off now is first kept off, so an instrument isn't given an input it
    // doesn't use.
    if (processor.getBusCount (true) > 0 && processor.getChannelCountOfBus (true, 0) == 0)
    {
        candidates.emplace_back (Set::disabled(), preferred);
        candidates.emplace_back (Set::disabled(), other);
    }
    candidates.emplace_back (preferred, preferred);
    candidates.emplace_back (Set::mono(), preferred);
    candidates.emplace_back (other, other);
    candidates.emplace_back (preferred, other);

    std::vector<juce::AudioProcessor::BusesLayout> tried;
    for (const auto& [input, output] : candidates)
    {
        for (const bool othersOff : { true, false })
        {
            const auto current = processor.getBusesLayout();
            const auto layout = candidateLayout (current, input, output, othersOff);
            // Different candidates can yield one layout: with a mono device the first two pairs
            // below are both mono to mono, and without extra buses both othersOff passes match.
            if (std::find (tried.begin(), tried.end(), layout) != tried.end())
                continue;
            tried.push_back (layout);

            if (layout == current)
            {
                if (layout.getMainOutputChannels() > 0)
                    return true;
                continue;
            }
            if (processor.setBusesLayout (layout))
                return true;
        }
    }
    // Every request was refused, yet a processor with, say, a fixed four-channel output can still
    // play.
    return processor.getTotalNumOutputChannels() > 0;
}
} // namespace lab
