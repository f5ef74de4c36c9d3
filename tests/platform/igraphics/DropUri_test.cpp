// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding the uri-list of a file drop.
#include "CaseName.h"
#include "igraphics/DropUri.h"

#include <gtest/gtest.h>

using iplug::igraphics::FirstLocalPathOfUriList;

// expect is the decoded path that should come back for the list.
struct UriCase
{
    const char* list;
    const char* expect; // null: refused
};

// PrintToString escapes the list, so its \r\n line ends stay readable in case names.
void PrintTo (const UriCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString (c.list);
}

class DropUri : public ::testing::TestWithParam<UriCase>
{
};

TEST_P (DropUri, GivesTheFirstLocalPathDecoded)
{
    const auto path = FirstLocalPathOfUriList (GetParam().list);
    // The streamed message is built only when the check fails, that is when path holds a value, so
    // *path shows what was wrongly returned.
    if (GetParam().expect == nullptr)
        EXPECT_FALSE (path.has_value()) << *path;
    else
    {
        ASSERT_TRUE (path.has_value());
        EXPECT_EQ (*path, GetParam().expect);
    }
}

// The cases decode percent escapes, including UTF-8 bytes. They take localhost and single-slash
// forms and skip comments, other schemes and other hosts. A %00, bad hex or a cut escape refuses
// that entry, yet a later valid one is still returned.
INSTANTIATE_TEST_SUITE_P (Lists, DropUri,
    ::testing::Values (UriCase { "file:///home/me/My%20Preset.mrl3\r\n", "/home/me/My Preset.mrl3" },
        UriCase { "file://localhost/tmp/a%C3%98.x", "/tmp/aØ.x" }, UriCase { "file:/tmp/b", "/tmp/b" },
        UriCase { "# comment\r\nhttp://x/y\r\nfile:///first\r\nfile:///second\r\n", "/first" },
        UriCase { "file://otherhost/tmp/x\r\nfile:///local", "/local" },
        UriCase { "file:///tmp/evil%00.txt", nullptr }, UriCase { "file:///tmp/bad%zz", nullptr },
        UriCase { "file:///tmp/cut%4", nullptr },
        UriCase { "file:///tmp/bad%00\r\nfile:///tmp/good", "/tmp/good" }, UriCase { "", nullptr },
        UriCase { "file://", nullptr }),
    morl3test::CaseName {});
