// SPDX-License-Identifier: GPL-3.0-or-later
// Only in the test bundle: a C entry point through which the host tests read how many times the BJT
// circuits of the module have settled their bias point, to see which host calls pay for it.
#include "toolkit/BJTPreamp.h"

extern "C"
{
    __attribute__ ((visibility ("default"))) unsigned long morl3TestBjtSettles()
    {
        return DSPToolkit::bjtSettleCount().load (std::memory_order_relaxed);
    }
}
