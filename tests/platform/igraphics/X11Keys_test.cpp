// SPDX-License-Identifier: GPL-3.0-or-later
// X11 keysyms as the editor reads them: the keys a menu or text entry uses, and the text others type.
#include "CaseName.h"

#include "igraphics/X11Keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace iplug::igraphics;

namespace
{
// Value-initialized, so it compares equal to whatever the enum's zero value is; every text row,
// and each row that yields neither a key nor text, expects it.
constexpr EVirtualKey kText {}; // no key, only text: Xlib's headers make None a macro

// One row of the table: the keysym fed in and both halves of the expected key press, either an
// editor key with empty text or kText with the UTF-8 it types.
struct KeyCase
{
    const char* name;
    unsigned long keysym;
    EVirtualKey key;
    std::string text;
};

// Lets gtest name a failing row by its label instead of dumping the struct's bytes.
void PrintTo (const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyPressOfKeysym : public ::testing::TestWithParam<KeyCase>
{
};
} // namespace

TEST_P (KeyPressOfKeysym, IsTheEditorsKeyOrTheTextTheKeyTypes)
{
    const auto& c = GetParam();
    // No modifier bits, so only the keysym decides the result.
    const IKeyPress k = KeyPressOf (c.keysym, 0);
    EXPECT_EQ (k.mKey, c.key);
    EXPECT_EQ (k.mUtf8, c.text);
}

// Keysyms from 0x01000000 up carry a Unicode code point in their low bits: the euro gives three
// UTF-8 bytes, the one beyond the BMP four, and a lone surrogate gives no text; Shift alone and F1
// give neither key nor text.
INSTANTIATE_TEST_SUITE_P (Keysyms, KeyPressOfKeysym,
    ::testing::Values (KeyCase { "Escape", XK_Escape, EVirtualKey::Escape, "" },
        KeyCase { "keypad Enter", XK_KP_Enter, EVirtualKey::Return, "" },
        KeyCase { "BackSpace", XK_BackSpace, EVirtualKey::Backspace, "" },
        KeyCase { "Down", XK_Down, EVirtualKey::Down, "" }, KeyCase { "Tab", XK_Tab, EVirtualKey::Tab, "" },
        KeyCase { "letter a", XK_a, kText, "a" }, KeyCase { "space", XK_space, kText, " " },
        KeyCase { "Latin-1 e acute", XK_eacute, kText, "\xC3\xA9" },
        KeyCase { "Unicode euro sign", 0x010020AC, kText, "\xE2\x82\xAC" },
        KeyCase { "Unicode beyond the BMP", 0x0101F600, kText, "\xF0\x9F\x98\x80" },
        KeyCase { "Unicode half surrogate", 0x0100D800, kText, "" },
        KeyCase { "Shift alone", XK_Shift_L, kText, "" }, KeyCase { "F1", XK_F1, kText, "" }),
    morl3test::CaseName {});

TEST (KeyPressOf, CarriesShiftControlAndAltOfTheEvent)
{
    // Mod1Mask is what KeyPressOf reports as Alt; ShiftMask and ControlMask map to S and C.
    const IKeyPress k = KeyPressOf (XK_Return, ShiftMask | ControlMask);
    EXPECT_TRUE (k.S);
    EXPECT_TRUE (k.C);
    EXPECT_FALSE (k.A);
    EXPECT_TRUE (KeyPressOf (XK_a, Mod1Mask).A);
}
