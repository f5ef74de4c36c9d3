// SPDX-License-Identifier: GPL-3.0-or-later
// A growable block of bytes for plug-in state: appends little-endian values and reads them back with
// every bound checked before the read.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug
{
class IByteChunk
{
public:
    static_assert (std::endian::native == std::endian::little, "the chunk format is little-endian");

    /// Appends the bytes of a trivially copyable value; returns the new size.
    template <typename T> int Put (const T* value)
    {
        static_assert (std::is_trivially_copyable_v<T>);
        return PutBytes (value, static_cast<int> (sizeof (T)));
    }

    /// Appends `size` bytes; returns the new size (unchanged when size is negative).
    int PutBytes (const void* data, int size)
    {
        if (size > 0 && data != nullptr)
        {
            const auto* bytes = static_cast<const std::uint8_t*> (data);
            mBytes.insert (mBytes.end(), bytes, bytes + size);
        }
        return Size();
    }

    /// Reads a value at `startPos`; returns the position after it, or −1 (value untouched) when the
    /// value does not lie wholly inside the chunk.
    template <typename T> int Get (T* value, int startPos) const
    {
        static_assert (std::is_trivially_copyable_v<T>);
        return GetBytes (value, static_cast<int> (sizeof (T)), startPos);
    }

    /// Copies `size` bytes from `startPos`; −1 when out of bounds (checked in 64-bit arithmetic).
    int GetBytes (void* dest, int size, int startPos) const
    {
        if (!Contains (startPos, size) || (size > 0 && dest == nullptr))
            return -1;
        if (size > 0)
            std::memcpy (dest, mBytes.data() + startPos, static_cast<std::size_t> (size));
        return startPos + size;
    }

    /// True when [startPos, startPos + size) lies inside the chunk.
    bool Contains (std::int64_t startPos, std::int64_t size) const noexcept
    {
        return startPos >= 0 && size >= 0 && startPos + size <= static_cast<std::int64_t> (mBytes.size());
    }

    int Size() const noexcept { return static_cast<int> (mBytes.size()); }
    const std::uint8_t* GetData() const noexcept { return mBytes.data(); }
    void Clear() noexcept { mBytes.clear(); }

private:
    std::vector<std::uint8_t> mBytes;
};
} // namespace iplug
