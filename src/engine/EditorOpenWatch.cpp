#include "engine/EditorOpenWatch.h"

#include "platform/XErrorHandlers.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

namespace lab
{
namespace
{
constexpr int vst2Magic = 0x56737450;  // 'VstP'

// The host's calls about the editor, all made on the message thread. A toolkit may start at any of
// them: amsynth's editor starts GTK when it is first asked for its size (effEditGetRect, well
// before effEditOpen), and the host's next X request then meets GDK's handler.
bool isEditorCall (int opcode)
{
    return opcode == effEditGetRect || opcode == effEditOpen || opcode == effEditClose || opcode == effEditIdle;
}

VstIntPtr dispatchAndRestore (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    const auto original = reinterpret_cast<AEffectDispatcherProc> (effect->resvd1);
    const auto result = original (effect, opcode, index, value, ptr, opt);
    if (isEditorCall (opcode))
        xErrors::restoreHostHandlers();
    return result;
}

void restoreAfterVst3EditorAttached()
{
    xErrors::restoreHostHandlers();
}
} // namespace

void watchEditorOpens (juce::AudioProcessor& processor)
{
    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (&processor);
    if (instance == nullptr)
        return;
    const auto format = instance->getPluginDescription().pluginFormatName;
    if (format == juce::VST3PluginFormat::getFormatName())
    {
        juce::VST3PluginFormat::setEditorAttachedCallback (restoreAfterVst3EditorAttached);
        return;
    }
    if (format != "VST")
        return;
    auto* effect = static_cast<AEffect*> (instance->getPlatformSpecificData());
    if (effect == nullptr || effect->magic != vst2Magic || effect->dispatcher == nullptr
        || effect->dispatcher == dispatchAndRestore || effect->resvd1 != 0)
        return;
    effect->resvd1 = reinterpret_cast<VstIntPtr> (effect->dispatcher);
    effect->dispatcher = dispatchAndRestore;
}
} // namespace lab
