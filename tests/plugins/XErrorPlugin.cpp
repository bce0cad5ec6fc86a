// A VST2 effect without a framework that behaves like a plug-in whose editor is built on GDK: it
// installs an X error handler that ends the process when it is loaded, when its editor is first
// asked for its size (amsynth starts GTK there, before its editor opens) and whenever its editor
// opens. At the first editor call after each of these, before anything else, it causes a harmless
// X error (BadAtom from ChangeProperty) on a connection of its own, standing for the host's own
// requests that raise errors in between (JUCE's window requests do on a display without a window
// manager). A host that did not put its own handler back after the load or after any call to the
// editor (the host may open it again later, for example when the editor's window is shown again)
// ends.
#include "pluginterfaces/vst2.x/aeffectx.h"

#include "ExitingXErrorHandler.h"

#include <cstring>

namespace
{
using zolv::testplugin::causeHarmlessXError;
using zolv::testplugin::installExitingXErrorHandler;

constexpr int editorWidth = 200, editorHeight = 100;

struct Plugin
{
    AEffect effect {};
    ERect rect { 0, 0, (short) editorHeight, (short) editorWidth };
    bool sizeAsked = false;
    bool handlerInstalled = false;
};

// The handler was installed by an earlier call: the host had its chance to put its own back.
void causeErrorAfterAnInstall (Plugin& plugin)
{
    if (! plugin.handlerInstalled)
        return;
    plugin.handlerInstalled = false;
    causeHarmlessXError();
}

void installAtEditorCall (Plugin& plugin)
{
    installExitingXErrorHandler();
    plugin.handlerInstalled = true;
}

Plugin* pluginOf (AEffect* effect)
{
    return static_cast<Plugin*> (effect->object);
}

void copyText (void* destination, const char* text, size_t size)
{
    std::strncpy (static_cast<char*> (destination), text, size - 1);
    static_cast<char*> (destination)[size - 1] = 0;
}

VstIntPtr dispatch (AEffect* effect, int opcode, int, VstIntPtr, void* ptr, float)
{
    auto* plugin = pluginOf (effect);
    switch (opcode)
    {
        case effClose:
            delete plugin;
            return 1;
        case effGetEffectName:
        case effGetProductString:
            copyText (ptr, "ZOLV Test X Error", 32);
            return 1;
        case effGetVendorString:
            copyText (ptr, "ZOLV Test", 32);
            return 1;
        case effGetPlugCategory:
            return kPlugCategEffect;
        case effGetVstVersion:
            return 2400;
        case effEditGetRect:
            causeErrorAfterAnInstall (*plugin);
            *static_cast<ERect**> (ptr) = &plugin->rect;
            if (! plugin->sizeAsked)
            {
                plugin->sizeAsked = true;
                installAtEditorCall (*plugin);
            }
            return 1;
        case effEditOpen:
            causeErrorAfterAnInstall (*plugin);
            installAtEditorCall (*plugin);
            return 1;
        case effEditIdle:
            causeErrorAfterAnInstall (*plugin);
            return 0;
        case effEditClose:
            causeErrorAfterAnInstall (*plugin);
            return 1;
        default:
            return 0;
    }
}

void processReplacing (AEffect*, float** inputs, float** outputs, int frames)
{
    for (int channel = 0; channel < 2; ++channel)
        if (inputs[channel] != outputs[channel])
            std::memcpy (outputs[channel], inputs[channel], sizeof (float) * (size_t) frames);
}

void setParameter (AEffect*, int, float) {}
float getParameter (AEffect*, int) { return 0.0f; }
} // namespace

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback)
{
    installExitingXErrorHandler();  // as a toolkit initialised at load would

    auto* plugin = new Plugin();
    auto& effect = plugin->effect;
    effect.magic = 0x56737450;  // 'VstP'
    effect.dispatcher = dispatch;
    effect.process = processReplacing;
    effect.processReplacing = processReplacing;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.flags = effFlagsHasEditor | effFlagsCanReplacing;
    effect.object = plugin;
    effect.uniqueID = 0x5a747865;  // 'Ztxe'
    effect.version = 1;
    return &effect;
}
