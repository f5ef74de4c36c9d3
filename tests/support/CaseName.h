// SPDX-License-Identifier: GPL-3.0-or-later
// Names for the cases of parameterised tests, made from the text PrintTo writes for each case.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace morl3test
{
/** The text as a test name: letters and digits stay, a sign that starts a number becomes the word
    "minus" or "plus", and every other run of characters one underscore ("-6 dB, Q 0.7" gives
    "minus_6_dB_Q_0_7"). */
inline std::string caseName (std::string_view text)
{
    std::string name;
    bool gap = false;
    auto append = [&] (std::string_view part)
    {
        if (gap && !name.empty())
            name += '_';
        name += part;
        gap = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char> (text[i]);
        const auto at = [&] (std::size_t k) { return static_cast<unsigned char> (text[k]); };
        const bool startsNumber = (c == '-' || c == '+') && i + 1 < text.size() && std::isdigit (at (i + 1))
            && (i == 0 || !std::isalnum (at (i - 1)) || at (i - 1) == 'e');
        if (std::isalnum (c))
            append (text.substr (i, 1));
        else if (startsNumber)
        {
            gap = true;
            append (c == '-' ? "minus" : "plus");
            gap = true;
        }
        else
            gap = true;
    }
    return name.empty() ? "empty" : name;
}

/** Name generator for INSTANTIATE_TEST_SUITE_P: each case is named after what PrintTo writes for it, so
    the case's PrintTo (or the printer of its type) has to say in words what sets it apart. */
struct CaseName
{
    template <typename T> std::string operator() (const ::testing::TestParamInfo<T>& info) const
    {
        return caseName (::testing::PrintToString (info.param));
    }
};

/** The same with the case's place in the table in front ("3_Input_Gain_0_5"), for tables whose cases
    differ in punctuation or digits that the name cannot keep. */
struct NumberedCaseName
{
    template <typename T> std::string operator() (const ::testing::TestParamInfo<T>& info) const
    {
        return std::to_string (info.index) + "_" + CaseName {}(info);
    }
};
} // namespace morl3test
