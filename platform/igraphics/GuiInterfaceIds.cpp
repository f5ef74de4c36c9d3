// SPDX-License-Identifier: GPL-3.0-or-later
// Interface ids of the SDK's view interfaces, which the SDK subset we build does not define. Weak, so
// that the framework's own definitions (where it has them) win and nothing is defined twice.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg
{
__attribute__ ((weak)) const FUID IPlugView::iid (IPlugView_iid);
__attribute__ ((weak)) const FUID IPlugFrame::iid (IPlugFrame_iid);
namespace Linux
{
__attribute__ ((weak)) const FUID IEventHandler::iid (IEventHandler_iid);
__attribute__ ((weak)) const FUID ITimerHandler::iid (ITimerHandler_iid);
__attribute__ ((weak)) const FUID IRunLoop::iid (IRunLoop_iid);
} // namespace Linux
} // namespace Steinberg
