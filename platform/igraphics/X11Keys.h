// SPDX-License-Identifier: GPL-3.0-or-later
// What an X11 key press means to the editor: a virtual key, or the text the key types.
#pragma once

#include "IGraphicsStructs.h"

#include <cstdint>

struct _XCBKeySymbols;

namespace iplug::igraphics
{
/// The key press of keysym with the modifier state of its event; neither key nor text when the editor has
/// no use for it.
IKeyPress KeyPressOf (unsigned long keysym, unsigned state);

/// The keysym a key press types under the keyboard mapping: the first group's first or second keysym
/// (Shift; Num Lock on the keypad; Caps Lock for letters), as the core protocol reads the mapping.
unsigned long KeysymOf (_XCBKeySymbols* symbols, std::uint8_t keycode, unsigned state);
} // namespace iplug::igraphics
