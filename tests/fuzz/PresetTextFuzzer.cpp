// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes into the preset text reader.
#include "PresetTextFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string fault = morl3fuzz::runPresetText (data, size);
    if (!fault.empty())
    {
        std::fprintf (stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
