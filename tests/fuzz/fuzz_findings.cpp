// The analysis findings reader on any analysis.json beside a recording.
#include "FuzzSupport.h"

#include "analysis/RecordingDecode.h"
#include "model/RunFolderFiles.h"

// Stores the input as analysis.json, reads it back through the recording's path, and traps on a
// marker with a negative sample, a channel below 1 or a non-finite time.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lab::fuzz::writeInput ("analysis.json", data, size);
    const auto markers = lab::evidence::readAnalysisFindings (lab::fuzz::scratchFolder().getChildFile (lab::runFiles::output));
    for (const auto& marker : markers)
        if (marker.sample < 0 || marker.channel < 1 || ! std::isfinite (marker.timeSeconds))
            __builtin_trap();
    return 0;
}
