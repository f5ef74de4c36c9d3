// SPDX-License-Identifier: GPL-3.0-or-later
// Writer and reader of the state block.
#include "StateChunk.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace BrisvaleAudio
{
// Each entry is written as a 4-byte length, the name bytes without their terminating NUL, then the
// 8-byte value; the reader below walks this same layout.
void writeStateChunk (iplug::IByteChunk& chunk, const iplug::IParam* params, int nParams)
{
    const std::int32_t magic = kStateMagic;
    const std::int32_t count = nParams;
    chunk.Put (&magic);
    chunk.Put (&count);
    for (int i = 0; i < nParams; ++i)
    {
        const char* name = params[i].GetName();
        const auto length = static_cast<std::int32_t> (std::strlen (name));
        const double value = params[i].Value();
        chunk.Put (&length);
        chunk.PutBytes (name, length);
        chunk.Put (&value);
    }
}

int readStateChunk (const iplug::IByteChunk& chunk, int startPos, iplug::IParam* params, int nParams)
{
    // All positions in 64 bits: a crafted length must neither overflow nor reach past the block.
    std::int32_t magic = 0, count = 0;
    if (chunk.Get (&magic, startPos) < 0 || magic != kStateMagic)
        return -1;
    if (chunk.Get (&count, startPos + 4) < 0)
        return -1;

    // A later entry with the same name replaces an earlier one. std::less<> lets the lookup below
    // search by string_view without building a string.
    std::map<std::string, double, std::less<>> table;
    std::int64_t pos = static_cast<std::int64_t> (startPos) + 8;
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::int32_t length = 0;
        if (!chunk.Contains (pos, 4))
            return -1;
        chunk.Get (&length, static_cast<int> (pos));
        // Never written by us; taking the value from before the name's place would misread the block.
        if (length < 0)
            return -1;
        const std::int64_t nameStart = pos + 4;
        const std::int64_t end = nameStart + length;
        // This one check covers the name and the value after it. For example, with "gain" at pos
        // 8, nameStart is 12, the value sits at 16 to 23, and the next pos is 24.
        if (!chunk.Contains (nameStart, static_cast<std::int64_t> (length) + 8))
            return -1;
        const char* nameBytes = reinterpret_cast<const char*> (chunk.GetData()) + nameStart;
        // The name ends at its first NUL within the length bytes.
        const std::string name (nameBytes, ::strnlen (nameBytes, static_cast<std::size_t> (length)));
        double value = 0.0;
        chunk.Get (&value, static_cast<int> (end));
        pos = end + 8;
        if (std::isfinite (value))
            table.insert_or_assign (name, value);
    }

    // Parameters are set only after every entry has been read, so each earlier return of −1 leaves
    // them unchanged.
    for (int p = 0; p < nParams; ++p)
        if (const auto it = table.find (std::string_view (params[p].GetName())); it != table.end())
            params[p].Set (it->second);
    return static_cast<int> (pos);
}
} // namespace BrisvaleAudio
