// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Keys.h"

#include "Utf8.h"

#include <X11/X.h>
#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

namespace iplug::igraphics
{
IKeyPress KeyPressOf (unsigned long sym, unsigned state)
{
    IKeyPress k;
    k.S = (state & ShiftMask) != 0;
    k.C = (state & ControlMask) != 0;
    k.A = (state & Mod1Mask) != 0;
    switch (sym)
    {
    case XK_Escape:
        k.mKey = EVirtualKey::Escape;
        break;
    case XK_Return:
    case XK_KP_Enter:
        k.mKey = EVirtualKey::Return;
        break;
    case XK_BackSpace:
        k.mKey = EVirtualKey::Backspace;
        break;
    case XK_Delete:
        k.mKey = EVirtualKey::Delete;
        break;
    case XK_Up:
        k.mKey = EVirtualKey::Up;
        break;
    case XK_Down:
        k.mKey = EVirtualKey::Down;
        break;
    case XK_Left:
        k.mKey = EVirtualKey::Left;
        break;
    case XK_Right:
        k.mKey = EVirtualKey::Right;
        break;
    case XK_Home:
        k.mKey = EVirtualKey::Home;
        break;
    case XK_End:
        k.mKey = EVirtualKey::End;
        break;
    case XK_Tab:
        k.mKey = EVirtualKey::Tab;
        break;
    default:
        // Latin-1 keysyms are their code points; Unicode keysyms carry theirs with 0x01000000.
        if (sym >= 0x20 && sym <= 0xFF)
            k.mUtf8 = EncodeUtf8 (char32_t (sym));
        else if ((sym & 0xFF000000) == 0x01000000)
            k.mUtf8 = EncodeUtf8 (char32_t (sym & 0x00FFFFFF));
        break;
    }
    return k;
}

unsigned long KeysymOf (_XCBKeySymbols* symbols, std::uint8_t keycode, unsigned state)
{
    if (symbols == nullptr)
        return NoSymbol;
    // The second keysym, when missing, is the first's upper case (the library's rule for column 1).
    const unsigned long lower = xcb_key_symbols_get_keysym (symbols, keycode, 0);
    const unsigned long upper = xcb_key_symbols_get_keysym (symbols, keycode, 1);
    const bool shift = (state & ShiftMask) != 0;
    // Num Lock is the modifier that the keypad keys usually hang on; it swaps their two keysyms.
    if ((state & Mod2Mask) != 0 && upper >= XK_KP_Space && upper <= XK_KP_9)
        return shift ? lower : upper;
    if (shift)
        return upper != NoSymbol ? upper : lower;
    if ((state & LockMask) != 0 && lower >= XK_a && lower <= XK_z)
        return lower - XK_a + XK_A;
    return lower;
}
} // namespace iplug::igraphics
