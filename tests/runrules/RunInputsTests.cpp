// Retaining a run's inputs on temporary folders: the size limits on both sides (sparse files),
// every instance setting retained, slot states and their parameters, replays and refusals.
#include "engine/InstanceSlot.h"
#include "model/Json.h"
#include "model/RunConfiguration.h"
#include "runcontrol/RunInputs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using lab::test::keysOf;

namespace
{
// Makes a file of the given length without writing its content: truncate extends the empty file
// and the added range reads as zeros. Limits of many megabytes can thus be tested cheaply.
juce::File sparseFile (const juce::File& file, juce::int64 size)
{
    file.replaceWithText ({});
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
    return file;
}

// Turns the outcome into text: the exception's message, or an empty string on success. The
// configuration is taken by reference because retaining rewrites its paths, which the tests
// inspect afterwards.
juce::String failureOf (juce::var& configuration, const juce::File& inputs, const lab::InstanceSlots* slots)
{
    try
    {
        lab::retainRunInputs (configuration, inputs, slots);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return {};
}

// Sets just the source and the instance settings; the other fields keep their defaults.
juce::var configurationWith (const juce::var& source, const juce::Array<juce::var>& settings)
{
    lab::RunConfigurationFields fields;
    fields.source = source;
    fields.instanceSettings = settings;
    return lab::makeRunConfiguration (fields);
}

} // namespace

TEST (RunInputs, sourceAndStateLimitsOnBothSides)
{
    const auto sources = lab::test::makeTempFolder ("sources");
    // The limit itself is still accepted and one byte more is refused, for sources and for states
    // alike.
    const auto atLimit = sparseFile (sources.getChildFile ("take.wav"), lab::maxRetainedSourceBytes);
    const auto overLimit = sparseFile (sources.getChildFile ("big.mid"), lab::maxRetainedSourceBytes + 1);
    const auto stateAtLimit = sparseFile (sources.getChildFile ("a.state"), lab::maxRetainedStateBytes);
    const auto stateOverLimit = sparseFile (sources.getChildFile ("b.state"), lab::maxRetainedStateBytes + 1);

    {
        const auto inputs = lab::test::makeTempFolder ("inputs-ok");
        auto configuration = configurationWith (lab::makeFileSource ("audio_file", atLimit.getFullPathName()),
                                                { lab::makeInstanceSettings ("builtin:gain", 1.0, 0, {},
                                                                             stateAtLimit.getFullPathName()) });
        EXPECT_EQ (failureOf (configuration, inputs, nullptr), "");
        // The copy is named "source" plus the original's extension, and a state is named after its
        // instance's index, whatever the originals were called.
        EXPECT_EQ (inputs.getChildFile ("source.wav").getSize(), lab::maxRetainedSourceBytes);
        EXPECT_EQ (inputs.getChildFile ("state-0.bin").getSize(), lab::maxRetainedStateBytes);
        // The configuration must point at the copies, so that later changes to the originals
        // cannot alter the run.
        EXPECT_EQ (configuration["source"]["path"].toString(), inputs.getChildFile ("source.wav").getFullPathName());
        EXPECT_EQ (configuration["instance_settings"][0]["preset_path"].toString(),
                   inputs.getChildFile ("state-0.bin").getFullPathName());
        // "source" then "instance_settings" end the manifest.
        const auto keys = keysOf (configuration);
        EXPECT_EQ (keys[keys.size() - 2], "source");
        EXPECT_EQ (keys[keys.size() - 1], "instance_settings");
    }
    {
        const auto inputs = lab::test::makeTempFolder ("inputs-big-source");
        auto configuration = configurationWith (lab::makeFileSource ("midi_file", overLimit.getFullPathName()), {});
        EXPECT_EQ (failureOf (configuration, inputs, nullptr), "Import a source file under 64 MiB first");
        // The size is refused before anything reaches the inputs folder.
        EXPECT_EQ (inputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
    {
        const auto inputs = lab::test::makeTempFolder ("inputs-big-state");
        auto configuration = configurationWith ({}, { lab::makeInstanceSettings ("builtin:gain", 1.0, 0, {},
                                                                                 stateOverLimit.getFullPathName()) });
        EXPECT_EQ (failureOf (configuration, inputs, nullptr), "Cannot retain plug-in state");
        // A file named a.state exists among the sources and is within the limit, but a relative
        // path is refused with the same message as an oversized state.
        auto relative = configurationWith ({}, { lab::makeInstanceSettings ("builtin:gain", 1.0, 0, {}, "a.state") });
        EXPECT_EQ (failureOf (relative, inputs, nullptr), "Cannot retain plug-in state");
    }
}

TEST (RunInputs, everyInstanceSettingIsRetainedAndSlotStatesFollowTheirTarget)
{
    const auto sources = lab::test::makeTempFolder ("sources");
    const auto preset = sources.getChildFile ("preset.bin");
    preset.replaceWithText ("preset");

    lab::InstanceSlots slots;
    // Slot 0 names the same target as instance 0, so its edited state and saved parameters are
    // used for that instance.
    slots[0].stateTarget = "builtin:synth";
    slots[0].editedState.append ("edited", 6);
    slots[0].savedParameters = juce::JSON::parse (R"({"gain":0.5})");
    slots[1].stateTarget = "builtin:synth";   // not this instance's target
    slots[1].editedState.append ("other", 5);

    // Builds a fresh configuration for each call, since retaining changes the one it is given.
    auto make = [&]
    {
        auto c = configurationWith ({}, { lab::makeInstanceSettings ("builtin:synth", 1.0, 0),
                                          lab::makeInstanceSettings ("builtin:gain", 1.0, 0, {}, preset.getFullPathName()),
                                          lab::makeInstanceSettings ("builtin:click", 1.0, 0, {}, preset.getFullPathName()) });
        // One instance is to run, but three settings are listed. All three must be retained, not
        // just the first.
        lab::setJsonProperty (c, "instances", 1);
        return c;
    };

    const auto inputs = lab::test::makeTempFolder ("inputs");
    auto configuration = make();
    EXPECT_EQ (failureOf (configuration, inputs, &slots), "");
    // Instance 0 names no preset, so its file can come only from the slot. Slot 1 has another
    // target than instance 1 and slot 2 was never filled, so those two fall back to their presets.
    EXPECT_EQ (inputs.getChildFile ("state-0.bin").loadFileAsString(), "edited");
    EXPECT_EQ (inputs.getChildFile ("state-1.bin").loadFileAsString(), "preset");
    EXPECT_EQ (inputs.getChildFile ("state-2.bin").loadFileAsString(), "preset");
    const auto first = configuration["instance_settings"][0];
    // The setting gains two keys at its end: the slot's parameters and the path of the retained
    // state.
    EXPECT_EQ (keysOf (first).joinIntoString (","), "target,gain,midi_channel,parameters,preset_path");
    EXPECT_EQ (first["parameters"]["gain"], juce::var (0.5));
    EXPECT_FALSE (lab::hasJsonKey (configuration["instance_settings"][1], "parameters"));
    // The target list, unlike the retained files, follows the instance count of 1 and leaves out
    // the other two settings.
    EXPECT_EQ (lab::instanceTargetsOf (configuration), juce::StringArray ("builtin:synth"));

    // A replay never reads slot states.
    const auto replayInputs = lab::test::makeTempFolder ("replay-inputs");
    auto replay = make();
    // A null slots pointer is what makes this a replay. Instance 0 then has neither a slot nor a
    // preset, so no state file appears for it.
    EXPECT_EQ (failureOf (replay, replayInputs, nullptr), "");
    EXPECT_FALSE (replayInputs.getChildFile ("state-0.bin").exists());
    EXPECT_FALSE (lab::hasJsonKey (replay["instance_settings"][0], "parameters"));
}

TEST (RunInputs, moreThanSixteenInstanceSettingsAreRefusedBeforeAnythingIsCopied)
{
    const auto sources = lab::test::makeTempFolder ("sources");
    const auto source = sources.getChildFile ("take.mid");
    source.replaceWithText ("MThd");
    juce::Array<juce::var> settings;
    // 17 settings are one more than the 16 allowed.
    for (int i = 0; i < 17; ++i)
        settings.add (lab::makeInstanceSettings ("builtin:gain", 1.0, 0));
    // The source is small and readable, so it would be copied if the count were checked too late.
    // The empty folder below proves that it was not.
    auto configuration = configurationWith (lab::makeFileSource ("midi_file", source.getFullPathName()), settings);
    const auto inputs = lab::test::makeTempFolder ("inputs");
    EXPECT_EQ (failureOf (configuration, inputs, nullptr), "A test names at most 16 instance settings");
    EXPECT_EQ (inputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (RunInputs, aPipeInPlaceOfASourceOrAStateIsRefusedWithoutBlocking)
{
    const auto sources = lab::test::makeTempFolder ("piped-sources");
    const auto pipe = sources.getChildFile ("take.wav");
    // Opening a pipe for reading normally waits until a writer appears. None ever does here, so
    // code that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    struct Case
    {
        juce::var configuration;
        const char* failure;
    };
    // The array is not const because retaining takes the configuration by mutable reference.
    Case cases[] = {
        { configurationWith (lab::makeFileSource ("audio_file", pipe.getFullPathName()), {}), "Cannot retain input" },
        { configurationWith ({}, { lab::makeInstanceSettings ("builtin:gain", 1.0, 0, {}, pipe.getFullPathName()) }),
          "Cannot retain plug-in state" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.failure);
        const auto inputs = lab::test::makeTempFolder ("inputs-piped");
        EXPECT_EQ (failureOf (c.configuration, inputs, nullptr), c.failure);
        // No empty or partial copy may be left behind by the refusal.
        EXPECT_EQ (inputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (RunInputs, removingTheRetainedSourceLeavesTheStatesAndOtherFiles)
{
    const auto inputs = lab::test::makeTempFolder ("inputs");
    // sources.txt begins with the same letters as the retained source but has another base name,
    // so it catches a removal that matches by prefix.
    for (const auto* name : { "source.wav", "state-0.bin", "state-1.bin", "sources.txt" })
        inputs.getChildFile (name).replaceWithText ("x");
    EXPECT_TRUE (lab::removeRetainedSource (inputs));
    // Four files were created and one removed, which leaves three.
    EXPECT_EQ (lab::test::fileNamesOf (inputs.findChildFiles (juce::File::findFiles, false, "*")).size(), 3);
    EXPECT_FALSE (inputs.getChildFile ("source.wav").exists());
    EXPECT_TRUE (inputs.getChildFile ("sources.txt").existsAsFile());

    // A source without an extension is "source"; nothing left to remove, or no folder: false.
    inputs.getChildFile ("source").replaceWithText ("x");
    EXPECT_TRUE (lab::removeRetainedSource (inputs));
    EXPECT_FALSE (inputs.getChildFile ("source").exists());
    // The second call finds nothing to remove and reports it with false; a missing folder gives
    // the same answer without throwing.
    EXPECT_FALSE (lab::removeRetainedSource (inputs));
    EXPECT_FALSE (lab::removeRetainedSource (inputs.getChildFile ("missing")));
    // The states outlive every one of the calls above.
    EXPECT_TRUE (inputs.getChildFile ("state-0.bin").existsAsFile());
}
