// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11Keys.h"

#include "Utf8.h"

#include <X11/X.h>
#include <X11/keysym.h>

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
} // namespace iplug::igraphics
