// Any document as a run configuration: the engine's check, then, when it passes and names only
// built-in targets, configure with the checked rate and block size. Paths are dropped (the
// file readers have targets of their own) and long takes are shortened to keep runs fast.
#include "FuzzSupport.h"

#include "engine/Engine.h"
#include "engine/ProcessorFactory.h"
#include "model/Json.h"

namespace
{
bool namesOnlyBuiltinTargets (const juce::var& config)
{
    if (! lab::isBuiltinTarget (lab::jsonString (config, "target", "builtin:synth")))
        return false;
    for (const auto& settings : lab::jsonArray (lab::jsonProperty (config, "instance_settings", juce::var())))
        if (lab::isJsonObject (settings) && lab::jsonProperty (settings, "target", juce::var()).isString()
            && ! lab::isBuiltinTarget (lab::jsonString (settings, "target", {})))
            return false;
    return true;
}

void dropPaths (juce::var& config)
{
    if (auto* source = lab::jsonProperty (config, "source", juce::var()).getDynamicObject())
        source->removeProperty ("path");
    for (auto& settings : lab::jsonArray (lab::jsonProperty (config, "instance_settings", juce::var())))
        if (auto* object = settings.getDynamicObject())
            object->removeProperty ("preset_path");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lab::fuzz::initialiseMessageThread();

    juce::String error;
    auto config = lab::parseJsonDocument (data, size, error);
    if (! lab::isJsonObject (config))
        return 0;
    dropPaths (config);
    if (auto* telemetry = lab::jsonProperty (config, "telemetry", juce::var()).getDynamicObject())
        telemetry->setProperty ("enabled", false);
    else
        lab::setJsonProperty (config, "telemetry", juce::JSON::parse (R"({"enabled": false})"));

    try
    {
        lab::Engine engine (config, lab::fuzz::scratchFolder(), nullptr);
        engine.checkConfiguration();
        if (! namesOnlyBuiltinTargets (config))
            return 0;

        const auto seconds = lab::jsonNumber (config, "duration", 8.0) + lab::jsonNumber (config, "tail", 1.0);
        if (seconds * engine.sampleRate > 96000.0)
        {
            lab::setJsonProperty (engine.config, "duration", 0.05);
            lab::setJsonProperty (engine.config, "tail", 0.0);
        }
        engine.configure (engine.sampleRate, engine.blockSize, {}, false, false);
        engine.process (nullptr, 0, nullptr, 0, engine.blockSize);
        engine.captureInstanceResults (false);
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
