// Capturing a processor's state into a slot: the 16 MiB limit and the saved parameter values.
#include "engine/InstanceSlot.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A processor whose state is a block of the given size, with one identified and one plain parameter.
class StateProcessor : public lab::test::StubProcessor
{
public:
    explicit StateProcessor (size_t bytes) : stateBytes (bytes)
    {
        addParameter (identified = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
        addParameter (plain = new lab::test::PlainParameter());
    }

    void getStateInformation (juce::MemoryBlock& block) override { block.setSize (stateBytes, true); }

    size_t stateBytes;
    juce::AudioParameterFloat* identified = nullptr;
    lab::test::PlainParameter* plain = nullptr;
};

TEST (InstanceSlot, captureKeepsStatesUpTo16MiB)
{
    constexpr size_t limit = 16 * 1024 * 1024;
    lab::InstanceSlot slot;
    slot.editedState.append ("old", 3);

    StateProcessor tooLarge (limit + 1);
    try
    {
        slot.captureState (tooLarge);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Edited plug-in state exceeds 16 MiB");
    }
    EXPECT_EQ (slot.editedState.getSize(), (size_t) 3);

    StateProcessor largest (limit);
    slot.captureState (largest);
    EXPECT_EQ (slot.editedState.getSize(), limit);
}

TEST (InstanceSlot, captureRefreshesOnlyTheSavedParametersItHolds)
{
    StateProcessor processor (8);
    processor.identified->setValueNotifyingHost (0.75f);
    processor.plain->setValue (0.125f);

    lab::InstanceSlot slot;
    slot.captureState (processor);
    EXPECT_TRUE (slot.savedParameters.isVoid());  // no object: nothing is added

    const auto shared = juce::JSON::parse (R"({"level":0.1,"1":0.2,"other":0.3})");
    slot.savedParameters = shared;
    auto copy = slot;  // copies share the object until a capture
    slot.captureState (processor);
    EXPECT_EQ (juce::JSON::toString (slot.savedParameters, true), R"({"level": 0.75, "1": 0.125, "other": 0.3})");
    EXPECT_EQ (juce::JSON::toString (shared, true), R"({"level": 0.1, "1": 0.2, "other": 0.3})");
    EXPECT_EQ (copy.savedParameters.getDynamicObject(), shared.getDynamicObject());
}
} // namespace
