// SPDX-License-Identifier: GPL-3.0-or-later
// The first local file path of a dropped text/uri-list.
#pragma once

#include <optional>
#include <string>

namespace iplug::igraphics
{
/// Decodes "file:///a%20b" (also with host "localhost", or "file:/a") lines; comments and other
/// schemes or hosts are skipped. A line with a bad or NUL (%00) escape is refused.
std::optional<std::string> FirstLocalPathOfUriList (const std::string& uriList);
} // namespace iplug::igraphics
