/*
 * Moves plug-in state between a processor and a slot: one method stores the processor's current
 * state and parameter values, the other empties those fields.
 */
#include "engine/InstanceSlot.h"

#include "engine/Engine.h"

#include <stdexcept>

namespace lab
{
void InstanceSlot::captureState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Checked before any member is written, so a throw changes nothing; exactly 16777216 bytes
    // still pass.
    if ((juce::int64) state.getSize() > maxEditedStateBytes)
        throw std::runtime_error ("Edited plug-in state exceeds 16 MiB");

    editedState = std::move (state);

    if (savedParameters.isObject())
    {
        // Copies of a slot share this object, so it is cloned before values are overwritten.
        savedParameters = savedParameters.clone();
        auto* values = savedParameters.getDynamicObject();
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            auto& parameter = *parameters.getUnchecked (i);
            const auto key = parameterKey (parameter, i);
            if (key.isNotEmpty() && values->hasProperty (key))
                values->setProperty (key, parameter.getValue());
        }
    }
}

void InstanceSlot::clearState()
{
    rawStateFile = juce::File();
    editedState.reset();
    stateTarget.clear();
    savedParameters = juce::var();
}
} // namespace lab
