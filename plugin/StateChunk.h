// SPDX-License-Identifier: GPL-3.0-or-later
// The state block the host keeps in its project: every parameter by name, read back by name.
#pragma once

#include "iplug/IByteChunk.h"
#include "iplug/IParam.h"

#include <cstdint>

namespace BrisvaleAudio
{
/// 'MORL': the first four bytes read 4C 52 4F 4D.
constexpr std::int32_t kStateMagic = 0x4D4F524C;

/// [ui] Appends magic, count and one (name length, name, value) entry per parameter in index order.
void writeStateChunk (iplug::IByteChunk& chunk, const iplug::IParam* params, int nParams);

/// [ui] Reads a block written by writeStateChunk from `startPos` and sets each parameter whose name it
/// holds; unknown names are ignored, missing ones keep their values, non-finite values are skipped.
/// Returns the position after the last entry, or −1 (nothing changed) for a block that is too short,
/// has another magic, ends inside an entry or holds a negative name length.
int readStateChunk (const iplug::IByteChunk& chunk, int startPos, iplug::IParam* params, int nParams);
} // namespace BrisvaleAudio
