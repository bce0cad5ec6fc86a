// Resolution of discovered targets and instantiation, always delivered later on the message
// thread, with its trace tasks.
#include "FakePluginFormat.h"
#include "TargetTestSupport.h"

#include "engine/PluginDiscovery.h"
#include "engine/TargetInstantiation.h"
#include "engine/TargetNames.h"
#include "model/RunFolderFiles.h"
#include "telemetry/TestTrace.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The same text is expected from a direct resolveTarget call and through the callback of
// instantiateTarget.
constexpr const char* notInstalled = "This plug-in is not installed or unavailable. Refresh plug-ins and try again.";

// Rebuilds what discovery leaves behind: identifier and file path are equal, the name is derived
// from the identifier, and resolved keeps its initial value.
lab::TargetDescription stub (const juce::String& identifier, const juce::String& format)
{
    lab::TargetDescription entry;
    entry.identifier = identifier;
    entry.description.fileOrIdentifier = identifier;
    entry.description.pluginFormatName = format;
    entry.description.name = lab::targetNameFromIdentifier (identifier);
    return entry;
}

// One delivered result, and where and when it arrived.
struct Delivery
{
    bool arrived = false;
    bool onMessageThread = false;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::String error;
};

// The callback keeps a reference, so the Delivery must live until the message loop has run it; the
// tests pump until arrived is set. The processor is moved in and from then on belongs to the
// Delivery.
lab::InstantiationCallback recordInto (Delivery& delivery)
{
    return [&delivery] (std::unique_ptr<juce::AudioProcessor> processor, const juce::String& error)
    {
        delivery.arrived = true;
        // Has to be asked inside the callback, since it is the thread running the callback that
        // matters.
        delivery.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        delivery.processor = std::move (processor);
        delivery.error = error;
    };
}

// Kind counts of the trace's task events by name, e.g. { "plugin_instantiation", { queued, started, completed } }.
std::map<juce::String, std::map<juce::String, int>> taskEvents (lab::telemetry::TestTrace& trace)
{
    // Goes through the exported file, so the counts are those a reader of the trace would see.
    // Exporting also stops a running sampler, so call this once the deliveries are in. If the file
    // has no event list the map stays empty, and at() in the tests then throws.
    const auto folder = lab::test::makeTempFolder ("trace");
    trace.exportFiles (folder);
    std::map<juce::String, std::map<juce::String, int>> events;
    const auto document = juce::JSON::parse (folder.getChildFile (lab::runFiles::testTrace));
    if (auto* list = document["traceEvents"].getArray())
        for (const auto& event : *list)
            ++events[event["name"].toString()][event["args"]["lifecycle"].toString()];
    return events;
}

// The format manager starts out empty, and a test registers what it needs. resolveTarget writes
// its results into descriptions, so the calls within one test build on each other.
class TargetInstantiation : public testing::Test
{
protected:
    juce::AudioPluginFormatManager formats;
    lab::TargetDescriptions descriptions;
};

TEST_F (TargetInstantiation, resolutionScansOnceAndKeepsTheDiscoveryIdentifier)
{
    // The only format registered here, and its scans counter tells whether a file was really
    // looked into. The manager owns it after addFormat.
    auto* vst = new lab::test::FakePluginFormat ("VST", ".so");
    formats.addFormat (vst);
    vst->scanResult.name = "Resolved Name";
    vst->scanResult.pluginFormatName = "VST";
    vst->scanResult.uniqueId = 77;
    descriptions = { stub ("/p/a.so", "VST"), stub ("/p/empty.so", "VST"), stub ("/p/id.so", "VST"),
                     stub ("AudioUnit:aufx,Zgn,ZOLV", "AudioUnit") };
    // A non-zero id marks this stub as already complete, in contrast to the two other VST stubs.
    descriptions[2].description.deprecatedUid = 5;

    juce::PluginDescription out;
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "/p/missing.so", out), notInstalled);
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "/P/A.so", out), notInstalled);  // case-sensitive

    // The first call scans and stores the result; the second must be answered from the stored
    // description, so the counter stays at 1.
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "/p/a.so", out), "");
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "/p/a.so", out), "");
    EXPECT_EQ (vst->scans, 1);
    EXPECT_EQ (out.name, "Resolved Name");
    EXPECT_EQ (out.uniqueId, 77);
    EXPECT_TRUE (descriptions[0].resolved);
    // The scan replaces the description but not the identifier, which remains the key for later
    // lookups.
    EXPECT_EQ (descriptions[0].identifier, "/p/a.so");

    // A description that carries an id, or an Audio Unit one, is final without a scan.
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "/p/id.so", out), "");
    EXPECT_EQ (out.deprecatedUid, 5);
    // Succeeds although no Audio Unit format is registered, so nothing could have scanned it.
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "AudioUnit:aufx,Zgn,ZOLV", out), "");
    EXPECT_EQ (vst->scans, 1);

    vst->scanResult = {};
    // The message uses the label "VST2", not the format's own name "VST". The entry stays
    // unresolved, so the failure is not stored as an answer.
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "/p/empty.so", out), "No supported VST2 plug-in found at /p/empty.so");
    EXPECT_FALSE (descriptions[1].resolved);
}

TEST_F (TargetInstantiation, aFinderReplacesTheScanAndMayRewriteThePath)
{
    descriptions = { stub ("/p/Old Name.vst3", "VST3"), stub ("AudioUnit:aumu,Zsy,ZOLV", "AudioUnit") };
    int calls = 0;
    // Receives the stored description and adds its finds to the list, which owns them. This one
    // reports a new path and a blank name, to show which of the two reaches the caller.
    const lab::TargetFinder finder = [&calls] (const juce::PluginDescription& stored, juce::OwnedArray<juce::PluginDescription>& list)
    {
        ++calls;
        auto* found = list.add (new juce::PluginDescription (stored));
        found->fileOrIdentifier = "/moved/New.vst3";
        found->name = "";
    };
    juce::PluginDescription out;
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "/p/Old Name.vst3", out, finder), "");
    // The caller gets the new path to load from, while the entry is still found under the old one.
    EXPECT_EQ (out.fileOrIdentifier, "/moved/New.vst3");
    EXPECT_EQ (descriptions[0].identifier, "/p/Old Name.vst3");
    // There are no rows here, and the blank name from the finder must not show. The result comes
    // from the old path; the new one would have given "New".
    EXPECT_EQ (lab::targetDisplayName ({}, descriptions, "/p/Old Name.vst3"), "Old Name");

    // With a finder, even an Audio Unit description is looked up.
    EXPECT_EQ (lab::resolveTarget (descriptions, formats, "AudioUnit:aumu,Zsy,ZOLV", out, finder), "");
    // One call for each of the two entries. No format is registered in this test, so a scan could
    // not have answered instead.
    EXPECT_EQ (calls, 2);
}

TEST_F (TargetInstantiation, builtinsAndErrorsArriveLaterOnTheMessageThread)
{
    auto trace = std::make_shared<lab::telemetry::TestTrace>();
    trace->start();
    struct Case
    {
        const char* identifier;
        const char* error;
        const char* processorName;
    };
    // Two cases that succeed and two that fail, none of which needs a registered format or a
    // description. A null processorName means that no processor may be delivered.
    const Case cases[] = {
        { "builtin:synth", "", "Diagnostic Synth" },
        { "builtin:gain", "", "Diagnostic Gain" },
        { "builtin:nope", "Unknown built-in target", nullptr },
        { "/p/never-discovered.vst3", notInstalled, nullptr },
    };
    for (const auto& c : cases)
    {
        Delivery delivery;
        lab::instantiateTarget (c.identifier, descriptions, formats, trace, 48000.0, 256, recordInto (delivery));
        // Nothing may arrive before instantiateTarget returns, not even an error that is known at
        // once. A caller can therefore finish its own setup after the call.
        EXPECT_FALSE (delivery.arrived) << c.identifier;
        // The callback runs from the message loop, so without pumping it would never come.
        ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return delivery.arrived; }, 5000)) << c.identifier;
        EXPECT_TRUE (delivery.onMessageThread);
        EXPECT_EQ (delivery.error, c.error);
        if (c.processorName == nullptr)
            EXPECT_EQ (delivery.processor, nullptr);
        else
            ASSERT_NE (delivery.processor, nullptr) << c.identifier;
        if (c.processorName != nullptr)
            EXPECT_EQ (delivery.processor->getName(), c.processorName);
    }

    const auto events = taskEvents (*trace);
    // Four cases give four tasks of each name. Failed loads end as completed too, and since the
    // whole map is compared, a cancelled task would show up as an extra key.
    const std::map<juce::String, int> everyStep { { "queued", 4 }, { "started", 4 }, { "completed", 4 } };
    EXPECT_EQ (events.at ("plugin_instantiation"), everyStep);
    EXPECT_EQ (events.at ("plugin_load_delivery"), everyStep);
}

TEST_F (TargetInstantiation, aThrowingCallbackCancelsItsDeliveryTask)
{
    auto trace = std::make_shared<lab::telemetry::TestTrace>();
    trace->start();
    bool called = false;
    lab::instantiateTarget ("builtin:gain", descriptions, formats, trace, 48000.0, 256,
                            [&called] (std::unique_ptr<juce::AudioProcessor>, const juce::String&)
                            {
                                // Set before the throw, as nothing after it would run and the wait
                                // below depends on it.
                                called = true;
                                throw std::runtime_error ("the caller gave up");
                            });
    ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return called; }, 5000));
    // A few more turns of the loop, so that anything still queued runs before the trace is
    // exported.
    lab::test::pumpMessages (20);

    const auto events = taskEvents (*trace);
    // Cancelled takes the place of completed. Loading the processor is a task of its own and still
    // counts as completed, because the exception came only with the delivery.
    EXPECT_EQ (events.at ("plugin_load_delivery"), (std::map<juce::String, int> { { "queued", 1 }, { "started", 1 }, { "cancelled", 1 } }));
    EXPECT_EQ (events.at ("plugin_instantiation").at ("completed"), 1);
}

TEST_F (TargetInstantiation, discoveredPluginsOfBothFormatsInstantiate)
{
    const auto home = lab::test::makeTempFolder ("home");
    const lab::test::ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
    const auto vst3 = lab::test::copyPlugin (ZOLV_TEST_VST3_SYNTH, home.getChildFile (".vst3/ZOLV Test Synth.vst3"));
    const auto vst2 = lab::test::copyPlugin (ZOLV_TEST_VST2_GAIN, home.getChildFile (".vst/ZOLV Test Gain.so"));
    lab::test::addProgramFormats (formats);
    lab::TargetRows rows;
    // Only the home folder's plug-ins: those installed on the machine are not this test's.
    const auto homeFolders = [&home] (juce::AudioPluginFormat& format)
    { return juce::FileSearchPath (home.getChildFile (format.getName() == "VST3" ? ".vst3" : ".vst").getFullPathName()); };
    // The folder function gives each format one folder inside the temporary home, so an exact
    // count can be expected here, unlike in a search of the default folders.
    ASSERT_EQ (lab::discoverTargets (formats, {}, rows, descriptions, homeFolders),
               "2 plug-ins found / fixtures are always available");

    // The second value is the label expected from targetFormatName, so the .so file goes with
    // "VST2".
    for (const auto& [file, format] : { std::pair { vst3, "VST3" }, std::pair { vst2, "VST2" } })
    {
        Delivery delivery;
        // The trace is optional: with a null one the plug-in is still loaded and delivered.
        lab::instantiateTarget (file.getFullPathName(), descriptions, formats, nullptr, 44100.0, 512, recordInto (delivery));
        EXPECT_FALSE (delivery.arrived);
        ASSERT_TRUE (lab::test::pumpMessagesUntil ([&] { return delivery.arrived; }, 20000)) << format;
        EXPECT_TRUE (delivery.onMessageThread);
        ASSERT_NE (delivery.processor, nullptr) << delivery.error;
        EXPECT_EQ (delivery.error, "");
        EXPECT_EQ (lab::targetFormatName (*delivery.processor, file.getFullPathName()), format);
        // Instantiation resolves the entry in the caller's own list, so a later request finds it
        // already resolved.
        EXPECT_TRUE (lab::findTargetDescription (descriptions, file.getFullPathName())->resolved);
    }
    EXPECT_EQ (lab::findTargetDescription (descriptions, vst3.getFullPathName())->description.name, "ZOLV Test Synth");
}
} // namespace
