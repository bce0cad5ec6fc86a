/*
 * Builds the timing reference of a pass from its result and an optional device record. Each
 * measured number goes through sanitisedNumber before it is stored or converted, and void marks an
 * unusable one from there on. samplesInMs passes void along, so a bad rate blanks the derived
 * times but leaves the sample counts standing.
 */
#include "runcontrol/DeviceContext.h"

#include "model/Json.h"

#include <cmath>

namespace lab
{
namespace
{
// Expects arguments that are already sanitised, with a rate above zero. 512 samples at 48000 give
// 512 * (1000 / 48000), about 10.67 ms. A rate so small that the division overflows gives void.
juce::var samplesInMs (const juce::var& samples, const juce::var& rate)
{
    if (samples.isVoid() || rate.isVoid())
        return {};
    const double msPerSample = 1000.0 / static_cast<double> (rate);
    if (! std::isfinite (msPerSample))
        return {};
    return sanitisedNumber (static_cast<double> (samples) * msPerSample, false, false);
}
} // namespace

juce::var sanitisedNumber (const juce::var& value, bool rejectZero, bool requireIntegral)
{
    if (! isJsonNumber (value))
        return {};
    const double number = value;
    if (! std::isfinite (number) || number < 0.0 || (rejectZero && number == 0.0)
        || (requireIntegral && std::floor (number) != number))
        return {};
    // Handing back the var instead of the double keeps an integer an integer in the document.
    return value;
}

juce::var deviceContext (const juce::var& passResult, const juce::var& deviceRecord)
{
    const auto& result = passResult;
    const auto& device = deviceRecord;
    const bool live = jsonString (result, "mode", {}) == "live";
    const auto timing = jsonProperty (result, "timing", juce::var());

    const auto blockSize = sanitisedNumber (jsonProperty (result, "block_size", juce::var()), true, true);
    const auto rate = sanitisedNumber (jsonProperty (result, "sample_rate", juce::var()), true, false);
    const auto requestedBlock = firstHeldJsonValue ({ { &device, "requested_block_size" },
                                             { &result, "requested_block_size" },
                                             { &result, "block_size" } });

    // These stay void for a pass that is not live, so their keys are still written, as null.
    juce::var backendBuffer, ioDuration, framesMin, framesMax, inputLatency, outputLatency;
    if (live)
    {
        // The block size stands in only when the device record lacks the key. A key that is
        // present but unusable, such as 0, gives null instead.
        backendBuffer = hasJsonKey (device, "actual_buffer_size")
                            ? sanitisedNumber (jsonProperty (device, "actual_buffer_size", juce::var()), true, true)
                            : blockSize;
        const auto seconds = sanitisedNumber (jsonProperty (device, "io_buffer_duration_seconds", juce::var()), true, false);
        // A void cast to double reads as 0 and would be reported as a duration of 0 ms. A usable
        // 0.01 seconds becomes 10 ms.
        if (! seconds.isVoid())
            ioDuration = sanitisedNumber (static_cast<double> (seconds) * 1000.0, false, false);
        framesMin = sanitisedNumber (jsonProperty (timing, "callback_frames_min", juce::var()), true, true);
        framesMax = sanitisedNumber (jsonProperty (timing, "callback_frames_max", juce::var()), true, true);
        // Zero is accepted as a latency, unlike for buffer sizes, and then counts as reported in
        // the status below.
        inputLatency = sanitisedNumber (firstHeldJsonValue ({ { &device, "input_latency_samples" },
                                                     { &result, "input_latency_samples" } }),
                                        false, true);
        outputLatency = sanitisedNumber (firstHeldJsonValue ({ { &device, "output_latency_samples" },
                                                      { &result, "output_latency_samples" } }),
                                         false, true);
    }

    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the object at once; the raw pointer is valid only while a
    // var still holds it.
    juce::var reference (object);
    object->setProperty ("midi_reference", "scheduled_host_input_samples");
    object->setProperty ("audio_reference", "master_output_pre_device");
    object->setProperty ("device_output_in_waveform_offset", false);
    object->setProperty ("physical_keypress_timestamp_recorded", false);
    object->setProperty ("physical_round_trip_latency_ms", juce::var());
    object->setProperty ("requested_block_size_samples", sanitisedNumber (requestedBlock, true, true));
    object->setProperty ("processing_block_size_samples", blockSize);
    object->setProperty ("processing_block_period_ms", samplesInMs (blockSize, rate));
    object->setProperty ("backend_buffer_size_samples", backendBuffer);
    object->setProperty ("session_io_buffer_duration_ms", ioDuration);
    object->setProperty ("observed_callback_frames_min", framesMin);
    object->setProperty ("observed_callback_frames_max", framesMax);
    object->setProperty ("reported_input_latency_samples", inputLatency);
    object->setProperty ("reported_output_latency_samples", outputLatency);
    object->setProperty ("reported_input_latency_ms", samplesInMs (inputLatency, rate));
    object->setProperty ("reported_output_latency_ms", samplesInMs (outputLatency, rate));
    // One usable latency, input or output, is enough for "backend_reported".
    object->setProperty ("device_latency_status",
                         ! live ? "not_applicable_offline"
                                : (inputLatency.isVoid() && outputLatency.isVoid() ? "unavailable" : "backend_reported"));
    return reference;
}
} // namespace lab
