// The file-name sanitiser on any bytes (a Linux file name need not be UTF-8); the first byte
// picks the length limit.
#include "FuzzSupport.h"

#include "runcontrol/FileNames.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const int limit = size > 0 ? (int) data[0] - 8 : 0;
    const auto name = lab::sanitiseFileName (lab::fuzz::rawText (data, size), limit);
    if (name.isEmpty() || ! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"))
        __builtin_trap();
    return 0;
}
