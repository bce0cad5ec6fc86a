// Maps the VST2 interface names the host expects onto Debian's clean-room fst header.
// Written for this project; fst itself is installed by the fst-dev package.
#pragma once

#ifndef FST2VST
 #define FST2VST 1
#endif
#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

// fst declares the speaker list as a flexible array and the pin properties without tail room, while
// the host allocates and fills them as fixed-size records: keep fst's under other names and declare
// the fixed-size layouts below.
#define VstSpeakerArrangement fstFlexibleSpeakerArrangement
#define VstPinProperties fstShortPinProperties
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement
#undef VstPinProperties

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

struct VstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char reserved[48];
};
