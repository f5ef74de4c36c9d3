// SPDX-License-Identifier: GPL-3.0-or-later
// Interface ids of the SDK's view and Linux run-loop interfaces, which the SDK subset we build declares but
// defines nowhere. The one definition for the editor view and the framework layer, which links this library.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
namespace Linux
{
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
DEF_CLASS_IID (IRunLoop)
} // namespace Linux
} // namespace Steinberg
