/*
 * Renders the built-in test targets as one JUCE processor: a stereo gain effect, or a small
 * polyphonic sine synth that can add a single click or a short dropout at a fixed time. For every
 * sample, processBlock first applies the MIDI events that are due, which change the voices, the
 * per-channel controller state and the MPE zone layout, and then advances and mixes the active
 * voices from that state. prepareToPlay must run first, because it sets the sample rate and clears
 * what an earlier run left behind. Changes in a voice's life are also written to an event list
 * that the engine can link in.
 */
#include "engine/Fixture.h"

#include "engine/TargetNames.h"

#include "model/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lab
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The interval 0 makes the range continuous and the skew 1 makes it linear, so the normalised
// value is a plain proportion of the range.
std::unique_ptr<juce::AudioParameterFloat> makeParameter (const char* id, const char* name, float minimum,
                                                          float maximum, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                        name,
                                                        juce::NormalisableRange<float> (minimum, maximum, 0.0f, 1.0f),
                                                        defaultValue);
}

bool validChannel (int channel) noexcept
{
    return channel >= 1 && channel <= 16;
}
} // namespace

// Called while the base class is being built, so it may use only its argument and no member of the
// object. Only the gain target has an input.
juce::AudioProcessor::BusesProperties Fixture::busesFor (const juce::String& target)
{
    auto buses = BusesProperties();
    if (target == "builtin:gain")
        buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);
    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

// An identifier that matches none of the three flags gets the behaviour and the name of the synth.
// The initialiser of the name reads the flags, so they must be declared before it in the class.
Fixture::Fixture (const juce::String& targetIdentifier)
    : juce::AudioProcessor (busesFor (targetIdentifier)),
      isGain (targetIdentifier == "builtin:gain"),
      isClick (targetIdentifier == "builtin:click"),
      isDropout (targetIdentifier == "builtin:dropout"),
      name (isGain || isClick || isDropout ? builtinTargetName (targetIdentifier) : builtinTargetName ("builtin:synth"))
{
    pitchBendRange.fill (2);

    auto gain = makeParameter ("gain", "Gain", 0.0f, 1.0f, 0.25f);
    auto attack = makeParameter ("attack", "Attack seconds", 0.001f, 2.0f, 0.02f);
    auto decay = makeParameter ("decay", "Decay seconds", 0.001f, 2.0f, 0.12f);
    auto sustain = makeParameter ("sustain", "Sustain", 0.0f, 1.0f, 0.65f);
    auto release = makeParameter ("release", "Release seconds", 0.001f, 4.0f, 0.25f);
    // The plain pointers are taken before release() empties the owners. addParameter then makes
    // the base class the owner, so they stay valid as long as the processor does. The order of
    // these calls fixes the parameter indices.
    gainParameter = gain.get();
    attackParameter = attack.get();
    decayParameter = decay.get();
    sustainParameter = sustain.get();
    releaseParameter = release.get();
    addParameter (gain.release());
    addParameter (attack.release());
    addParameter (decay.release());
    addParameter (sustain.release());
    addParameter (release.release());
}

Fixture::~Fixture() = default;

const juce::String Fixture::getName() const
{
    return name;
}

// Brings voices, controllers, bend ranges and zones back to a fixed start, so a second run does
// not inherit held notes or a zone layout from the first.
void Fixture::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    sampleCounter = 0;
    voices.fill (Voice {});
    sustainDown.fill (false);
    pitchBend.fill (0.0);
    channelPressure.fill (0.0f);
    timbre.fill (0.0f);
    timbreSet.fill (false);
    pitchBendRange.fill (2);
    zoneLayout.clearAllZones();
    rpnDetector.reset();
    // Starting at the current gain avoids a fade from an old value at the beginning of a run.
    smoothedGain = gainParameter->get();
}

void Fixture::releaseResources() {}

// 1.25 seconds into the run, sample 60000 at 48 kHz. Both the click and the dropout begin here.
std::int64_t Fixture::injectionStartSample (double rate) noexcept
{
    return (std::int64_t) (rate * 1.25);
}

// The dropout ends 20 ms after it starts, about 960 samples at 48 kHz.
std::int64_t Fixture::dropoutEndSample (double rate) noexcept
{
    return (std::int64_t) (rate * 1.27);
}

void Fixture::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers(); // marks the buffer as not clear

    // One-pole smoothing with a time constant of 5 ms: at 48 kHz the gain moves by about 0.4
    // percent of the remaining distance per sample, and a step is 63 percent done after 240
    // samples.
    const float smoothing = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.005)));
    const std::int64_t clickSample = injectionStartSample (sampleRate);
    const std::int64_t dropoutEnd = dropoutEndSample (sampleRate);

    // The iterator lives outside the sample loop, so each event is visited once. This relies on
    // the MIDI buffer being ordered by sample position.
    auto nextEvent = midi.cbegin();
    const auto endEvent = midi.cend();

    for (int s = 0; s < numSamples; ++s)
    {
        // Events for sample s are applied before it is rendered, so a note-on sounds from its own
        // sample onward.
        for (; nextEvent != endEvent; ++nextEvent)
        {
            const auto metadata = *nextEvent;
            if (metadata.samplePosition > s)
                break;
            // Channel messages have at most three bytes. Longer ones such as SysEx are passed over
            // without building a message.
            if (metadata.numBytes < 4)
                handleMidiMessage (metadata.getMessage());
        }

        const float gain = gainParameter->get();
        smoothedGain += smoothing * (gain - smoothedGain);

        float sum = 0.0f;
        if (! isGain)
        {
            const float attack = attackParameter->get();
            const float decay = decayParameter->get();
            const float sustain = sustainParameter->get();
            // Level added per sample. An attack of 0.02 seconds at 48 kHz takes 960 steps from 0
            // to 1.
            const float attackStep = (float) (1.0 / (sampleRate * attack));
            // The decay time covers the whole drop from 1 to the sustain level: at 0.65 and 0.12
            // seconds, 0.35 is spread over 5760 samples. With sustain at 1 the step is 0 and the
            // stage ends on its first sample.
            const float decayStep = (float) (std::max (1.0f - sustain, 0.0f) / (sampleRate * decay));

            for (int v = 0; v < numVoices; ++v)
            {
                auto& voice = voices[(size_t) v];
                if (! voice.active)
                    continue;

                // A voice makes at most one stage change per sample, and the level is pinned to
                // the target at each change so no overshoot carries over.
                switch (voice.stage)
                {
                    case Stage::attack:
                        voice.level += attackStep;
                        if (voice.level >= 1.0f)
                        {
                            voice.level = 1.0f;
                            voice.stage = Stage::decay;
                            recordVoiceEvent ("envelope_decay", v);
                        }
                        break;
                    case Stage::decay:
                        voice.level -= decayStep;
                        if (voice.level <= sustain)
                        {
                            voice.level = sustain;
                            voice.stage = Stage::sustain;
                            recordVoiceEvent ("envelope_sustain", v);
                        }
                        break;
                    case Stage::sustain:
                        // Reading the parameter again lets a held note follow a change of the
                        // sustain level.
                        voice.level = sustain;
                        break;
                    case Stage::release:
                        voice.level -= voice.releaseStep;
                        if (voice.level <= 0.0f)
                        {
                            voice.level = 0.0f;
                            voice.active = false;
                            recordVoiceEvent ("voice_released", v);
                        }
                        break;
                }

                // A voice that just finished its release still renders this sample (at level 0).
                const auto expression = expressionFor (voice);
                const float t = expression.brightness;
                const float p = expression.pressure;

                float x = (float) std::sin (voice.phase);
                // Adds second and third harmonics as brightness rises. Dividing by the sum of the
                // weights, 1.55 at full brightness, keeps the wave within -1 to 1.
                if (t > 0.0f)
                    x = ((float) std::sin (2.0 * voice.phase) * (t * 0.35f) + x
                         + (float) std::sin (3.0 * voice.phase) * (t * 0.2f))
                        / (t * 0.55f + 1.0f);
                x = x * voice.level * voice.velocity;
                // Full pressure raises the voice to 1.6 times its level.
                if (p != 0.0f)
                    x = x * (p * 0.6f + 1.0f);
                // The factor leaves room for several voices: five at full level without pressure
                // add up to at most 0.9.
                sum += x * 0.18f;

                // Twelve semitones double the frequency. Key 69 with a bend of 2 semitones goes
                // from 440 to about 493.9 Hz.
                double frequency = juce::MidiMessage::getMidiNoteInHertz (voice.note, 440.0);
                if (expression.bendSemitones != 0.0)
                    frequency *= std::pow (2.0, expression.bendSemitones / 12.0);
                voice.phase += frequency * twoPi / sampleRate;
                if (voice.phase >= twoPi)
                {
                    // One subtraction covers every step up to a full turn; bends far above the
                    // sample rate need the full reduction.
                    voice.phase -= twoPi;
                    if (voice.phase >= twoPi)
                        voice.phase = std::fmod (voice.phase, twoPi);
                }
            }
        }

        // sampleCounter runs on across blocks, so the click lands on the same sample whatever the
        // block size. It is added before the gain and so comes out at 0.2125 with the default gain
        // of 0.25.
        if (isClick && sampleCounter == clickSample)
            sum += 0.85f;
        // The end is exclusive. Voices keep advancing during the silence, so they come back at the
        // phase and level they would have had without it.
        if (isDropout && sampleCounter >= clickSample && sampleCounter < dropoutEnd)
            sum = 0.0f;

        if (isGain)
        {
            for (int c = 0; c < numChannels; ++c)
                channels[c][s] = channels[c][s] * smoothedGain;
        }
        else
        {
            const float out = sum * smoothedGain;
            for (int c = 0; c < numChannels; ++c)
                channels[c][s] = out;
        }

        // Counts in the gain target too. recordVoiceEvent uses it as the time stamp, so it must
        // move only after the sample is finished.
        ++sampleCounter;
    }
}

// Four seconds match the longest release the parameter allows.
double Fixture::getTailLengthSeconds() const
{
    return isGain ? 0.0 : 4.0;
}

bool Fixture::acceptsMidi() const
{
    return ! isGain;
}

bool Fixture::producesMidi() const
{
    return false;
}

bool Fixture::supportsMPE() const
{
    return acceptsMidi();
}

juce::AudioProcessorEditor* Fixture::createEditor()
{
    return nullptr;
}

bool Fixture::hasEditor() const
{
    return false;
}

int Fixture::getNumPrograms()
{
    return 1;
}

int Fixture::getCurrentProgram()
{
    return 0;
}

void Fixture::setCurrentProgram (int) {}

const juce::String Fixture::getProgramName (int)
{
    return "Diagnostic";
}

void Fixture::changeProgramName (int, const juce::String&) {}

// Stores each parameter's normalised value under its id as JSON text. Fifteen decimals are enough
// to bring back practically the same float.
void Fixture::getStateInformation (juce::MemoryBlock& destData)
{
    auto* object = new juce::DynamicObject();
    juce::var state (object);
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            object->setProperty (withId->getParameterID(), (double) parameter->getValue());

    const auto text = juce::JSON::toString (state, false, 15);
    // The byte count leaves out the terminating zero, so a reader must use the size that comes
    // with the data.
    destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Data that is empty or is not a JSON object changes nothing. Ids missing from the object leave
// their parameters as they are, and ids unknown here are ignored.
void Fixture::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::String error;
    const auto state = parseJsonDocument (data, (size_t) sizeInBytes, error);
    auto* object = state.getDynamicObject();
    if (object == nullptr)
        return;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            const juce::Identifier key (withId->getParameterID());
            if (object->hasProperty (key))
            {
                // A value that reads as no finite number ("nan", "inf", 1e999) is left out: the
                // parameter would render NaN from the first block.
                const auto& value = object->getProperty (key);
                // A JSON null would convert to 0 and silently set the parameter, so it is turned
                // into NaN and skipped by the test below.
                const auto number = value.isVoid() ? std::numeric_limits<double>::quiet_NaN() : (double) value;
                if (std::isfinite (number))
                    parameter->setValue ((float) juce::jlimit (0.0, 1.0, number));
            }
        }
}

// The list is borrowed, not owned, so it must outlive the link or be unlinked first. It also needs
// reserved capacity, because without it no event is recorded.
void Fixture::linkEngine (std::vector<FixtureEvent>* events, int index) noexcept
{
    engineEvents = events;
    instanceIndex = index;
}

void Fixture::unlinkEngine() noexcept
{
    engineEvents = nullptr;
    instanceIndex = 0;
}

// Copies the voice's state at the moment of the call, so callers must record before they overwrite
// it. When the list is full the event is dropped, which keeps allocation out of the rendering.
void Fixture::recordVoiceEvent (const char* kind, int voiceIndex) noexcept
{
    if (engineEvents == nullptr || engineEvents->size() >= engineEvents->capacity())
        return;

    const auto& voice = voices[(size_t) voiceIndex];
    FixtureEvent event;
    event.kind = kind;
    event.sample = sampleCounter;
    event.instance = instanceIndex;
    event.voice = voiceIndex;
    event.note = voice.note;
    event.channel = voice.channel;
    event.value = voice.level;
    engineEvents->push_back (event); // within the reserved capacity: never reallocates
}

// Channel 1 is the master and the members count upward from 2. With 15 members they reach channel
// 16.
bool Fixture::isLowerMember (int channel) const noexcept
{
    const auto lower = zoneLayout.getLowerZone();
    return lower.isActive() && channel >= 2 && channel <= lower.numMemberChannels + 1;
}

// The mirror image: channel 16 is the master and the members count down from 15. With 4 members
// they are 12 to 15.
bool Fixture::isUpperMember (int channel) const noexcept
{
    const auto upper = zoneLayout.getUpperZone();
    return upper.isActive() && channel >= 16 - upper.numMemberChannels && channel <= 15;
}

// A note is held by the pedal of its own channel or by that of its zone's master. The arrays are
// indexed directly by channel number, 1 to 16.
bool Fixture::sustainHeld (int channel) const noexcept
{
    if (! validChannel (channel))
        return false;
    if (sustainDown[(size_t) channel])
        return true;
    if (isLowerMember (channel))
        return sustainDown[1];
    if (isUpperMember (channel))
        return sustainDown[16];
    return false;
}

// Combines channel, note and zone values into what one voice sounds like now. It runs for each
// voice on each sample, so a controller change reaches notes that are already sounding.
Fixture::Expression Fixture::expressionFor (const Voice& voice) const noexcept
{
    const int c = validChannel (voice.channel) ? voice.channel : 1;
    const auto index = (size_t) c;

    Expression e;
    // The stronger of channel pressure and the key's own aftertouch counts, so the two do not add
    // up.
    e.pressure = std::max (channelPressure[index], voice.pressure);
    e.brightness = timbreSet[index] ? timbre[index] : 0.0f;

    const auto applyZone = [&] (const juce::MPEZone& zone, size_t master)
    {
        // Note and master bends add in semitones: 7/48 on the member with a range of 48 gives 7,
        // and half of a master range of 2 adds 1, for 8 in total.
        e.bendSemitones = pitchBend[index] * zone.perNotePitchbendRange + zone.masterPitchbendRange * pitchBend[master];
        e.pressure = juce::jlimit (0.0f, 1.0f, e.pressure + channelPressure[master]);
        // If both channels have sent brightness the result is their average, and if only the
        // master has, its value is used alone.
        if (timbreSet[master])
            e.brightness = timbreSet[index] ? juce::jlimit (0.0f, 1.0f, (timbre[master] + timbre[index]) * 0.5f)
                                            : timbre[master];
    };

    const auto lower = zoneLayout.getLowerZone();
    const auto upper = zoneLayout.getUpperZone();

    // Membership is tested before the master channels because a full lower zone also contains
    // channel 16. Channels outside any zone fall through to their own bend range.
    if (isLowerMember (c))
        applyZone (lower, 1);
    else if (isUpperMember (c))
        applyZone (upper, 16);
    else if (lower.isActive() && c == 1)
        e.bendSemitones = lower.masterPitchbendRange * pitchBend[1];
    else if (upper.isActive() && c == 16)
        e.bendSemitones = upper.masterPitchbendRange * pitchBend[16];
    else
        e.bendSemitones = pitchBend[index] * pitchBendRange[index];

    return e;
}

void Fixture::startRelease (int voiceIndex) noexcept
{
    auto& voice = voices[(size_t) voiceIndex];
    voice.stage = Stage::release;
    // The step comes from the current level, so a release takes the full time from wherever the
    // envelope stands: from 0.65 over 0.25 seconds at 48 kHz it spreads over 12000 samples.
    voice.releaseStep = (float) (voice.level / (sampleRate * std::max (releaseParameter->get(), 0.001f)));
    recordVoiceEvent ("envelope_release", voiceIndex);
}

// Called when a pedal goes up, to release the notes whose keys were let go while it was down. The
// first test matters because the other pedal, of the member or the master, may still hold them.
void Fixture::releaseVoices (int channel) noexcept
{
    if (sustainHeld (channel))
        return;
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& voice = voices[(size_t) v];
        if (voice.active && voice.channel == channel && ! voice.keyDown)
            startRelease (v);
    }
}

void Fixture::handleMidiMessage (const juce::MidiMessage& message) noexcept
{
    // JUCE gives channel 0 for messages that have none, so system messages stop at this check.
    const int c = message.getChannel();
    if (! validChannel (c))
        return;
    const auto ci = (size_t) c;

    // The false and true arguments here and below make a note-on with velocity 0 count as a
    // note-off.
    if (message.isNoteOn (false))
    {
        int chosen = -1;
        for (int v = 0; v < numVoices; ++v)
            if (! voices[(size_t) v].active)
            {
                chosen = v;
                break;
            }

        // With no free voice the oldest one is taken, whether or not its key is still down. The
        // ages come from a rising counter, so the smallest is the oldest.
        if (chosen < 0)
        {
            chosen = 0;
            for (int v = 1; v < numVoices; ++v)
                if (voices[(size_t) v].age < voices[(size_t) chosen].age)
                    chosen = v;
            // Recorded before the reset below, so the event still shows the note that was cut off.
            recordVoiceEvent ("voice_stolen", chosen);
        }

        auto& voice = voices[(size_t) chosen];
        // The reset clears phase, level and aftertouch, so the new note carries nothing over from
        // the old one.
        voice = Voice {};
        voice.active = true;
        voice.keyDown = true;
        voice.note = message.getNoteNumber();
        voice.channel = c;
        voice.velocity = (float) message.getVelocity() / 127.0f;
        voice.age = ++allocationCounter;
        recordVoiceEvent ("voice_allocated", chosen);
        return;
    }

    if (message.isNoteOff (true))
    {
        const int note = message.getNoteNumber();
        const bool held = sustainHeld (c);
        // All voices with this key and channel are released, because the same key may have been
        // struck more than once. Under a pedal they are only marked as let go, and releaseVoices
        // finishes the job.
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[(size_t) v];
            if (voice.active && voice.note == note && voice.channel == c)
            {
                voice.keyDown = false;
                if (! held)
                    startRelease (v);
            }
        }
        return;
    }

    if (message.isPitchWheel())
    {
        const int v = message.getPitchWheelValue();
        // The inverse of the sending scale: 16383 gives exactly 1, 8192 gives 0 and 0 gives -1.
        pitchBend[ci] = v >= 8192 ? (v - 8192) / 8191.0 : (v - 8192) / 8192.0;
        return;
    }

    if (message.isChannelPressure())
    {
        channelPressure[ci] = (float) message.getChannelPressureValue() / 127.0f;
        return;
    }

    if (message.isAftertouch())
    {
        const int note = message.getNoteNumber();
        const float value = (float) message.getAfterTouchValue() / 127.0f;
        for (auto& voice : voices)
            if (voice.active && voice.note == note && voice.channel == c)
                voice.pressure = value;
        return;
    }

    if (message.isController())
        handleController (c, message.getControllerNumber(), message.getControllerValue());
}

void Fixture::handleController (int c, int controller, int value) noexcept
{
    const auto ci = (size_t) c;

    switch (controller)
    {
        // Silences the voices at once, without a release stage.
        case 120: // all sound off
            sustainDown[ci] = false;
            for (int v = 0; v < numVoices; ++v)
            {
                auto& voice = voices[(size_t) v];
                if (voice.active && voice.channel == c)
                {
                    voice.level = 0.0f;
                    voice.active = false;
                    recordVoiceEvent ("voice_released", v);
                }
            }
            return;

        // Releases the voices even if a pedal is down, because startRelease does not ask
        // sustainHeld.
        case 123: // all notes off
            sustainDown[ci] = false;
            for (int v = 0; v < numVoices; ++v)
                if (voices[(size_t) v].active && voices[(size_t) v].channel == c)
                    startRelease (v);
            return;

        case 64: // sustain pedal
            // Values from 64 up mean pedal down. The new state has to be stored before
            // releaseVoices runs, as that reads it through sustainHeld.
            sustainDown[ci] = value >= 64;
            if (value < 64)
            {
                releaseVoices (c);
                // Lifting a master's pedal also frees the notes on its member channels, except
                // where a member's own pedal is still down.
                if (c == 1 && zoneLayout.getLowerZone().isActive())
                    for (int m = 2; m <= zoneLayout.getLowerZone().numMemberChannels + 1; ++m)
                        releaseVoices (m);
                if (c == 16 && zoneLayout.getUpperZone().isActive())
                    for (int m = 16 - zoneLayout.getUpperZone().numMemberChannels; m <= 15; ++m)
                        releaseVoices (m);
            }
            return;

        case 74: // brightness
            timbre[ci] = (float) value / 127.0f;
            // The flag tells a received brightness of 0 from none received, which decides whether
            // the master's value is averaged or used alone.
            timbreSet[ci] = true;
            return;

        case 121: // reset all controllers
            pitchBend[ci] = 0.0;
            channelPressure[ci] = 0.0f;
            timbre[ci] = 0.0f;
            timbreSet[ci] = false;
            return;

        default:
            break;
    }

    juce::MidiRPNMessage rpn {};
    // An RPN arrives as several controller messages. The detector collects them per channel and
    // returns true only when a value is complete.
    if (rpnDetector.parseControllerMessage (c, controller, value, rpn) && ! rpn.isNRPN)
        applyRpn (rpn);
}

void Fixture::applyRpn (const juce::MidiRPNMessage& rpn) noexcept
{
    const int c = rpn.channel;

    // Parameter 6 sets up an MPE zone, and the value is its number of member channels, where 0
    // switches the zone off. Only the two master channels can do this, and the bend ranges return
    // to 48 and 2.
    if (rpn.parameterNumber == 6)
    {
        if (rpn.is14BitValue || rpn.value > 15)
            return;
        if (c == 1)
            zoneLayout.setLowerZone (rpn.value, 48, 2);
        else if (c == 16)
            zoneLayout.setUpperZone (rpn.value, 48, 2);
        return;
    }

    if (rpn.parameterNumber != 0 || ! validChannel (c))
        return;

    // A 14-bit value holds semitones in its upper seven bits, so 306 (2 x 128 + 50) gives 2 and
    // the fraction is dropped.
    const int semitones = juce::jlimit (0, 96, rpn.is14BitValue ? rpn.value / 128 : rpn.value);
    pitchBendRange[(size_t) c] = semitones;

    // The zone can only be set as a whole, so the values that do not change are passed back in.
    // The master sets its own range, and any one member sets the per-note range for all members.
    const auto lower = zoneLayout.getLowerZone();
    if (lower.isActive())
    {
        if (c == 1)
            zoneLayout.setLowerZone (lower.numMemberChannels, lower.perNotePitchbendRange, semitones);
        else if (isLowerMember (c))
            zoneLayout.setLowerZone (lower.numMemberChannels, semitones, lower.masterPitchbendRange);
    }

    // Read after the lower zone has been set, because JUCE may shrink one zone when the other
    // would overlap it.
    const auto upper = zoneLayout.getUpperZone();
    if (upper.isActive())
    {
        if (c == 16)
            zoneLayout.setUpperZone (upper.numMemberChannels, upper.perNotePitchbendRange, semitones);
        else if (isUpperMember (c))
            zoneLayout.setUpperZone (upper.numMemberChannels, semitones, upper.masterPitchbendRange);
    }
}
} // namespace lab
