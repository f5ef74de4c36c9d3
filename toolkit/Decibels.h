// SPDX-License-Identifier: GPL-3.0-or-later
// The decibel-to-gain rule the chain and its meters share.
#pragma once

#include <cmath>

namespace DSPToolkit
{
/// 10^(0.05 · dB); below −72 dB counts as silence (0).
inline double gainFromDb (double db) noexcept
{
    return db < -72.0 ? 0.0 : std::pow (10.0, 0.05 * db);
}
} // namespace DSPToolkit
