// SPDX-License-Identifier: GPL-3.0-or-later
// Small XCB helpers shared by the editor's window and the protocols it speaks. Requests on the editor's
// own connection report their errors to it alone: a request that fails is an answer, never an exit.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace iplug::igraphics
{
/// A reply or event from XCB, freed with free().
template <typename T> using XcbPtr = std::unique_ptr<T, decltype (&std::free)>;

template <typename T> XcbPtr<T> Owned (T* p) noexcept
{
    return XcbPtr<T> (p, &std::free);
}

/// Interns the names (created when missing) into the targets, in one round trip to the server; a name the
/// server refuses stays 0.
template <std::size_t N>
void InternAtoms (xcb_connection_t* c, const char* const (&names)[N], unsigned long* const (&targets)[N])
{
    xcb_intern_atom_cookie_t cookies[N];
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom (c, 0, std::uint16_t (std::strlen (names[i])), names[i]);
    for (std::size_t i = 0; i < N; ++i)
    {
        xcb_generic_error_t* error = nullptr;
        auto reply = Owned (xcb_intern_atom_reply (c, cookies[i], &error));
        std::free (error);
        *targets[i] = reply ? reply->atom : 0;
    }
}

/// A 32-bit ClientMessage from us to another client's window (drag source, embedder); flushed at once
/// since the other side waits on it. A window that is gone only earns an error event, which is ignored.
inline void SendClientMessage (
    xcb_connection_t* c, unsigned long window, unsigned long type, const std::array<long, 5>& data)
{
    xcb_client_message_event_t m {};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = xcb_window_t (window);
    m.type = xcb_atom_t (type);
    for (std::size_t i = 0; i < data.size(); ++i)
        m.data.data32[i] = std::uint32_t (data[i]);
    // The event goes out as 32 bytes, whatever the struct's size.
    char wire[32] {};
    static_assert (sizeof (m) == sizeof (wire));
    std::memcpy (wire, &m, sizeof (wire));
    xcb_send_event (c, 0, xcb_window_t (window), XCB_EVENT_MASK_NO_EVENT, wire);
    xcb_flush (c);
}

/// Another client's property, read only when it is what it claims: the expected type (0: any), the
/// format, and a value as long as the reply says. Null otherwise, or when the window is gone.
inline XcbPtr<xcb_get_property_reply_t> GetCheckedProperty (xcb_connection_t* c, unsigned long window,
    unsigned long property, unsigned long type, int format, std::uint32_t maxLength32, bool remove = false)
{
    xcb_generic_error_t* error = nullptr;
    auto reply = Owned (xcb_get_property_reply (c,
        xcb_get_property (c, remove ? 1 : 0, xcb_window_t (window), xcb_atom_t (property), xcb_atom_t (type),
            0, maxLength32),
        &error));
    std::free (error);
    if (!reply || reply->format != format || (type != 0 && reply->type != type))
        return Owned<xcb_get_property_reply_t> (nullptr);
    const auto bytes = std::size_t (xcb_get_property_value_length (reply.get()));
    if (std::size_t (reply->value_len) * std::size_t (format / 8) != bytes)
        return Owned<xcb_get_property_reply_t> (nullptr);
    return reply;
}

/// A round trip: when it returns, the server has handled every request sent before.
inline void SyncWithServer (xcb_connection_t* c)
{
    std::free (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), nullptr));
}
} // namespace iplug::igraphics
