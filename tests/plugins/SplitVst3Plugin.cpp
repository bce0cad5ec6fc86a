// A stereo VST3 effect (it passes its input through) written straight against the VST3 interfaces,
// whose component, audio processor and connection point are three objects, and whose edit
// controller is a class of its own, as in plug-in frameworks other than JUCE. The component owns
// the other two, which count the references the host holds on them. The plug-in ends the process
// with a message on stderr when the host breaks the call order: the component terminated while
// it is active, the component's last reference released while the host still holds its audio
// processor or connection point (they would be left pointing at a deleted component), the
// processor called after its component was terminated, processing switched on while inactive,
// processing without being switched on, or deactivation while processing.
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
constexpr const char* pluginName = "ZOLV Test Split";
// Reported by getBusInfo; it has to agree with the stereo arrangement that the processor accepts.
constexpr int channels = 2;

// The factory lists and creates the two classes by these ids, and the component hands out
// controllerId so that the host can find the matching controller. They must differ, or
// createInstance could not tell the classes apart.
const TUID componentId = INLINE_UID (0x5a4f4c56, 0x54657374, 0x53706c69, 0x74436f6d);
const TUID controllerId = INLINE_UID (0x5a4f4c56, 0x54657374, 0x53706c69, 0x74437472);

// Being noreturn, it lets the callers go on without a return after it. The flush comes first
// because abort need not write out buffered text.
[[noreturn]] void protocolBroken (const char* what)
{
    std::fprintf (stderr, "%s: the host broke the plug-in call order: %s\n", pluginName, what);
    std::fflush (stderr);
    std::abort();
}

// Compares the full 16 bytes of two ids; createInstance uses it for class ids as well as interface
// ids.
bool is (const TUID asked, const TUID interfaceId)
{
    return FUnknownPrivate::iidEqual (asked, interfaceId);
}

// Widens one char at a time, which is right for the plain ASCII names used here. A String128 holds
// 128 units, so copying stops after 127 and the last one is left for the closing zero.
void copyName (String128 destination, const char* text)
{
    int i = 0;
    for (; text[i] != 0 && i < 127; ++i)
        destination[i] = (char16) text[i];
    destination[i] = 0;
}

// The parts refer to the component, and the component holds them by value. Their methods that look
// inside it are therefore defined after its class.
class Component;

// An interface object owned by the component: it counts the host's references and never deletes
// itself; interfaces it does not have are asked of the component.
class ProcessorPart : public IAudioProcessor
{
public:
    explicit ProcessorPart (Component& ownerIn) : owner (ownerIn) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    // The count starts at 0, since the host holds nothing until it asks for the interface.
    // Reaching 0 again deletes nothing; the count is there for Component::release to check.
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                           int32 numOuts) override
    {
        checkAlive();
        // The bus counts are tested first, so the arrays are not read when the host passes no bus.
        // Anything but one stereo input and one stereo output is refused.
        const bool stereo = numIns == 1 && numOuts == 1 && inputs[0] == SpeakerArr::kStereo
                            && outputs[0] == SpeakerArr::kStereo;
        return stereo ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API getBusArrangement (BusDirection, int32 index, SpeakerArrangement& arrangement) override
    {
        checkAlive();
        // Input and output each have one stereo bus, so the direction makes no difference.
        if (index != 0)
            return kInvalidArgument;
        arrangement = SpeakerArr::kStereo;
        return kResultTrue;
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override
    {
        // Only 32-bit samples are offered, and process refuses other sizes as well.
        return size == kSample32 ? kResultTrue : kResultFalse;
    }

    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing (ProcessSetup&) override
    {
        // There is nothing to prepare, because process keeps no state between blocks; the call
        // only has to come while the component is initialised.
        checkAlive();
        return kResultOk;
    }

    tresult PLUGIN_API setProcessing (TBool state) override;
    tresult PLUGIN_API process (ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    std::atomic<int> references { 0 };
    // Set by setProcessing and read by process and by Component::setActive. It is atomic because
    // hosts make these calls from different threads.
    std::atomic<bool> processing { false };

private:
    void checkAlive() const;

    // Takes no reference count: the part is a member of its owner and cannot outlive it.
    Component& owner;
};

// The component's second part, counted and owned like the processor. It remembers its peer but
// sends it nothing.
class ConnectionPart : public IConnectionPoint
{
public:
    explicit ConnectionPart (Component& ownerIn) : owner (ownerIn) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API connect (IConnectionPoint* other) override
    {
        peer = other;
        return kResultOk;
    }

    tresult PLUGIN_API disconnect (IConnectionPoint* other) override
    {
        // Only the peer now connected can be disconnected; another one leaves the connection as it
        // is.
        if (other != peer)
            return kInvalidArgument;
        peer = nullptr;
        return kResultOk;
    }

    tresult PLUGIN_API notify (IMessage*) override { return kResultOk; }

    std::atomic<int> references { 0 };

private:
    Component& owner;
    // Only compared in disconnect, never called through.
    IConnectionPoint* peer = nullptr;
};

// The object the host creates first and the owner of the other two. It holds the state that the
// order checks rely on. The order that passes them is initialize, setActive (true), setProcessing
// (true), process, setProcessing (false), setActive (false), terminate, and then the releases,
// with the component's own last.
class Component : public IComponent
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // The parts pass on a request for FUnknown, so all three objects answer it with this same
        // pointer, as COM-style identity requires.
        if (is (iid, FUnknown_iid) || is (iid, IPluginBase_iid) || is (iid, IComponent_iid))
        {
            addRef();
            *obj = static_cast<IComponent*> (this);
            return kResultOk;
        }
        if (is (iid, IAudioProcessor_iid))
        {
            // The reference is counted on the part and not on the component. Holding the processor
            // therefore does not keep the component alive, which is the situation release looks
            // for.
            processor.addRef();
            *obj = static_cast<IAudioProcessor*> (&processor);
            return kResultOk;
        }
        if (is (iid, IConnectionPoint_iid))
        {
            connection.addRef();
            *obj = static_cast<IConnectionPoint*> (&connection);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override
    {
        // The result of the atomic decrement is kept, so that only the caller that brings the
        // count to 0 goes on to the checks and the delete.
        const auto left = --references;
        if (left > 0)
            return (uint32) left;
        // Both parts are destroyed with the component, so their counts must be read before the
        // delete.
        if (processor.references.load() > 0)
            protocolBroken ("component released while its audio processor is still held");
        if (connection.references.load() > 0)
            protocolBroken ("component released while its connection point is still held");
        delete this;
        return 0;
    }

    tresult PLUGIN_API initialize (FUnknown*) override
    {
        // Tests and sets the flag in one step. A second initialize without a terminate between
        // them returns kResultFalse and changes nothing.
        if (initialised.exchange (true))
            return kResultFalse;
        return kResultOk;
    }

    tresult PLUGIN_API terminate() override
    {
        if (active.load())
            protocolBroken ("component terminated while it is active (no setActive (false) first)");
        // From here on checkAlive and setActive end the process, until a new initialize sets the
        // flag again.
        initialised = false;
        return kResultOk;
    }

    tresult PLUGIN_API getControllerClassId (TUID classId) override
    {
        // The size is taken from the type, because classId as a parameter is only a pointer and
        // its own sizeof would be too small.
        std::memcpy (classId, controllerId, sizeof (TUID));
        return kResultTrue;
    }

    tresult PLUGIN_API setIoMode (IoMode) override { return kResultOk; }

    // One audio bus in each direction and no event buses.
    int32 PLUGIN_API getBusCount (MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }

    tresult PLUGIN_API getBusInfo (MediaType type, BusDirection direction, int32 index, BusInfo& bus) override
    {
        if (type != kAudio || index != 0)
            return kInvalidArgument;
        bus.mediaType = kAudio;
        bus.direction = direction;
        bus.channelCount = channels;
        copyName (bus.name, direction == kInput ? "Input" : "Output");
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultTrue;
    }

    tresult PLUGIN_API getRoutingInfo (RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus (MediaType type, BusDirection, int32 index, TBool) override
    {
        return type == kAudio && index == 0 ? kResultTrue : kInvalidArgument;
    }

    tresult PLUGIN_API setActive (TBool state) override
    {
        if (! initialised)
            protocolBroken ("setActive on a component that is not initialised");
        // Only switching off is checked against processing. The processor's flag has to be cleared
        // by setProcessing (false) first.
        if (! state && processor.processing.load())
            protocolBroken ("setActive (false) while processing (no setProcessing (false) first)");
        active = state != 0;
        return kResultOk;
    }

    tresult PLUGIN_API setState (IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState (IBStream*) override { return kResultOk; }

    // Public because the processor reads both flags through its owner.
    std::atomic<bool> active { false };
    std::atomic<bool> initialised { false };

private:
    // Starts at 1 for the code that creates the object; createInstance gives that reference back.
    std::atomic<int> references { 1 };
    // The parts only store the reference while the component is still being built, and call
    // nothing on it.
    ProcessorPart processor { *this };
    ConnectionPart connection { *this };
};

tresult PLUGIN_API ProcessorPart::queryInterface (const TUID iid, void** obj)
{
    // Only the part's own interface is answered and counted here. For the others the owner
    // decides, and the reference then counts on the object that provides the interface.
    if (is (iid, IAudioProcessor_iid))
    {
        addRef();
        *obj = static_cast<IAudioProcessor*> (this);
        return kResultOk;
    }
    return owner.queryInterface (iid, obj);
}

void ProcessorPart::checkAlive() const
{
    // The flag starts as false, so a call before the first initialize ends the process too.
    if (! owner.initialised)
        protocolBroken ("audio processor called after its component was terminated");
}

tresult PLUGIN_API ProcessorPart::setProcessing (TBool state)
{
    checkAlive();
    // Only switching on needs an active component; switching off is accepted in either state.
    if (state && ! owner.active.load())
        protocolBroken ("setProcessing (true) while the component is not active");
    processing = state != 0;
    return kResultOk;
}

tresult PLUGIN_API ProcessorPart::process (ProcessData& data)
{
    checkAlive();
    // This comes before the active check, so a host may send parameter changes while the plug-in
    // is inactive or not processing. An initialised component is still required.
    if (data.numSamples == 0 || data.numOutputs == 0)
        return kResultOk;  // a parameter flush
    if (! owner.active.load() || ! processing.load())
        protocolBroken ("process while not active and processing");
    if (data.symbolicSampleSize != kSample32)
        return kResultFalse;
    auto& out = data.outputs[0];
    // Null when there is no input bus, which makes the loop below write silence.
    const auto* in = data.numInputs > 0 ? &data.inputs[0] : nullptr;
    for (int32 channel = 0; channel < out.numChannels; ++channel)
    {
        // Each output channel is copied from the input channel of the same number, left alone if
        // both share one buffer, or cleared if there is no such input. With one input and two
        // output channels, channel 0 is copied and channel 1 becomes zeros.
        auto* destination = out.channelBuffers32[channel];
        // Hosts may process in place. The pointers are compared because memcpy must not be given
        // overlapping memory.
        if (in != nullptr && channel < in->numChannels && in->channelBuffers32[channel] != destination)
            std::memcpy (destination, in->channelBuffers32[channel], sizeof (float) * (size_t) data.numSamples);
        else if (in == nullptr || channel >= in->numChannels)
            std::memset (destination, 0, sizeof (float) * (size_t) data.numSamples);
    }
    // Each bit marks a silent channel. Without an input all outputs were cleared, so all bits are
    // set.
    out.silenceFlags = in != nullptr ? in->silenceFlags : ~(uint64) 0;
    return kResultOk;
}

tresult PLUGIN_API ConnectionPart::queryInterface (const TUID iid, void** obj)
{
    // Same scheme as the processor: its own interface here, the rest from the owner.
    if (is (iid, IConnectionPoint_iid))
    {
        addRef();
        *obj = static_cast<IConnectionPoint*> (this);
        return kResultOk;
    }
    return owner.queryInterface (iid, obj);
}

// The edit controller, a class of its own with no parameters; it is its own connection point.
class Controller : public IEditController, public IConnectionPoint
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // Both bases derive from FUnknown, so the cast decides which one is meant. FUnknown goes
        // through IEditController each time, which keeps the object's identity the same.
        if (is (iid, FUnknown_iid) || is (iid, IPluginBase_iid) || is (iid, IEditController_iid))
            *obj = static_cast<IEditController*> (this);
        else if (is (iid, IConnectionPoint_iid))
            *obj = static_cast<IConnectionPoint*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // Reached only when an interface was found, so a refused request leaves the count
        // unchanged.
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override
    {
        // Kept in a local, because no member may be touched once the object has deleted itself.
        const auto left = --references;
        if (left == 0)
            delete this;
        return (uint32) left;
    }

    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API setComponentState (IBStream*) override { return kResultOk; }
    tresult PLUGIN_API setState (IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState (IBStream*) override { return kResultOk; }
    // With no parameters, the calls that look one up by index or id return kInvalidArgument.
    int32 PLUGIN_API getParameterCount() override { return 0; }
    tresult PLUGIN_API getParameterInfo (int32, ParameterInfo&) override { return kInvalidArgument; }
    tresult PLUGIN_API getParamStringByValue (ParamID, ParamValue, String128) override { return kInvalidArgument; }
    tresult PLUGIN_API getParamValueByString (ParamID, TChar*, ParamValue&) override { return kInvalidArgument; }
    // There is no parameter range to scale by, so both conversions return the value as it came.
    ParamValue PLUGIN_API normalizedParamToPlain (ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API plainParamToNormalized (ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API getParamNormalized (ParamID) override { return 0.0; }
    tresult PLUGIN_API setParamNormalized (ParamID, ParamValue) override { return kInvalidArgument; }
    tresult PLUGIN_API setComponentHandler (IComponentHandler*) override { return kResultOk; }
    // Null tells the host that there is no editor.
    IPlugView* PLUGIN_API createView (FIDString) override { return nullptr; }

    tresult PLUGIN_API connect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (IMessage*) override { return kResultOk; }

private:
    std::atomic<int> references { 1 };
};

// Lists the two classes and creates them by id. Its single object is a static in GetPluginFactory.
class Factory : public IPluginFactory
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (is (iid, FUnknown_iid) || is (iid, IPluginFactory_iid))
        {
            addRef();
            *obj = static_cast<IPluginFactory*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    // One factory for the life of the library.
    uint32 PLUGIN_API addRef() override { return 1; }
    // Both counts stay at 1, since the static object must not be deleted through a release.
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        *info = PFactoryInfo ("ZOLV Test", "", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }

    // Has to match the indices that getClassInfo answers, 0 and 1.
    int32 PLUGIN_API countClasses() override { return 2; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (index == 0)
            *info = PClassInfo (componentId, PClassInfo::kManyInstances, kVstAudioEffectClass, pluginName);
        else if (index == 1)
            *info = PClassInfo (controllerId, PClassInfo::kManyInstances, kVstComponentControllerClass, pluginName);
        else
            return kInvalidArgument;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** obj) override
    {
        FUnknown* made = nullptr;
        if (is (cid, componentId))
            made = static_cast<IComponent*> (new Component());
        else if (is (cid, controllerId))
            made = static_cast<IEditController*> (new Controller());
        if (made == nullptr)
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // A new object starts with one reference. A successful query adds the host's, making two,
        // and the release leaves one. If the interface is unknown, the release drops the only
        // reference and the object deletes itself.
        const auto result = made->queryInterface (iid, obj);
        made->release();
        return result;
    }
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) bool ModuleEntry (void*)
{
    // The library needs no setup, so the module handle is ignored.
    return true;
}

extern "C" __attribute__ ((visibility ("default"))) bool ModuleExit()
{
    return true;
}

extern "C" __attribute__ ((visibility ("default"))) IPluginFactory* GetPluginFactory()
{
    // Built on the first call; later calls return the same object.
    static Factory factory;
    return &factory;
}
