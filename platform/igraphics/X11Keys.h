// SPDX-License-Identifier: GPL-3.0-or-later
// What an X11 key press means to the editor: a virtual key, or the text the key types.
#pragma once

#include "IGraphicsStructs.h"

namespace iplug::igraphics
{
/// The key press of keysym with the modifier state of its event; neither key nor text when the editor has
/// no use for it.
IKeyPress KeyPressOf (unsigned long keysym, unsigned state);
} // namespace iplug::igraphics
