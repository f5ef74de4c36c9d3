// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as the update server's answer.
#include "UpdateAnswerFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string fault = morl3fuzz::runUpdateAnswer (data, size);
    if (!fault.empty())
    {
        std::fprintf (stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
