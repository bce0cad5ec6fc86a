// A built-in processor's saved state, restored from any bytes and saved again. No parameter may be
// left without a finite value.
#include "FuzzSupport.h"

#include "engine/Fixture.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lab::fuzz::initialiseMessageThread();
    if (size > 16 * 1024 * 1024)
        return 0;
    lab::Fixture fixture ("builtin:synth");
    fixture.setStateInformation (data, (int) size);
    for (auto* parameter : fixture.getParameters())
        if (! std::isfinite (parameter->getValue()))
            std::abort();
    juce::MemoryBlock saved;
    fixture.getStateInformation (saved);
    return 0;
}
