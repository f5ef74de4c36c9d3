// SPDX-License-Identifier: GPL-3.0-or-later
// The test-name maker: what a case's printed text becomes as a gtest name.
#include "CaseName.h"

#include <gtest/gtest.h>

TEST (CaseName, KeepsLettersAndDigitsAndJoinsTheRestWithOneUnderscore)
{
    EXPECT_EQ (morl3test::caseName ("Bell, 1000 Hz"), "Bell_1000_Hz");
    EXPECT_EQ (morl3test::caseName ("  \"upper.MORL3\"  "), "upper_MORL3");
    EXPECT_EQ (morl3test::caseName ("a\xC3\x98"
                                    "b"),
        "a_b"); // bytes of other scripts are gaps
    EXPECT_EQ (morl3test::caseName (""), "empty");
    EXPECT_EQ (morl3test::caseName ("\"\""), "empty");
}

TEST (CaseName, SpellsTheSignOfANumberSoThatNegativeAndPositiveCasesStayApart)
{
    EXPECT_EQ (morl3test::caseName ("-6 dB"), "minus_6_dB");
    EXPECT_EQ (morl3test::caseName ("+6 dB"), "plus_6_dB");
    EXPECT_EQ (morl3test::caseName ("6 dB"), "6_dB");
    EXPECT_EQ (morl3test::caseName ("(-0.5, 2)"), "minus_0_5_2");
    EXPECT_EQ (morl3test::caseName ("1e-300"), "1e_minus_300");
    EXPECT_EQ (morl3test::caseName ("A-B.morl3"), "A_B_morl3"); // a hyphen inside a word is no sign
}
