// SPDX-License-Identifier: GPL-3.0-or-later
// Failure messages for the framework's scoped enums: their value, where gtest would print their bytes.
#pragma once

#include "iplug/IEditorDelegate.h"
#include "iplug/IParam.h"

#include <ostream>

namespace iplug
{
inline void PrintTo (EParamSource source, std::ostream* os)
{
    *os << "EParamSource " << static_cast<int> (source);
}

inline void PrintTo (IParam::EParamType type, std::ostream* os)
{
    *os << "EParamType " << static_cast<int> (type);
}
} // namespace iplug
