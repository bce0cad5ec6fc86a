// Extended VST2 declarations: all of them live in the mapping of aeffect.h.
#pragma once
#include "aeffect.h"
