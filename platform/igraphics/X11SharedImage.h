// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's pixels in memory shared with a local X server (MIT-SHM): Cairo draws into it and the
// server reads the uploaded areas straight from it, so nothing is copied through the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <xcb/xcb.h>

namespace iplug::igraphics
{
class X11SharedImage
{
public:
    /// A w × h image of 32-bit pixels (Cairo's rows) for windows of depth on the screen of root; null when
    /// the server can't share memory with this process (no extension, another machine) or can't be shown
    /// to read the very memory we write (another IPC namespace, where a segment id means another segment).
    /// Memory passed as a file descriptor where the server takes one, else a System V segment whose
    /// attach is checked by reading a few random pixels back through the connection.
    static std::unique_ptr<X11SharedImage> Create (
        xcb_connection_t* connection, unsigned long root, int depth, int w, int h);
    /// Waits until the server has let go of the memory, then frees it.
    ~X11SharedImage();
    X11SharedImage (const X11SharedImage&) = delete;
    X11SharedImage& operator= (const X11SharedImage&) = delete;

    unsigned char* Data() const noexcept { return mData; }
    int Stride() const noexcept { return mStride; }
    /// True when the memory went to the server as a file descriptor (MIT-SHM 1.2).
    bool PassedAsFile() const noexcept { return mPassedAsFile; }
    /// Uploads (x, y, w, h) of the image to the same place in the window; notify: the last upload of a
    /// frame, after which the server says when it is done (it works through requests in order).
    void Put (unsigned long window, unsigned long gc, int x, int y, int w, int h, bool notify);
    /// Returns once the server has read every upload, so the image may be drawn into again.
    void WaitUntilRead();
    /// True (and the image free again) when e is the server's notice that it has read the uploads.
    bool TakeNotice (const xcb_generic_event_t& e) noexcept;

private:
    X11SharedImage (xcb_connection_t* connection, int depth, int w, int h, int stride);
    bool attachFile();
    bool attachSegment (unsigned long root);
    /// Writes random pixels into the memory and reads them back through a pixmap the server fills from it.
    bool serverReadsOurMemory (unsigned long root);

    xcb_connection_t* mConnection;
    int mDepth, mWidth, mHeight, mStride;
    std::size_t mBytes = 0;
    unsigned char* mData = nullptr;
    bool mMapped = false; // mData from mmap (else from shmat)
    bool mPassedAsFile = false;
    std::uint32_t mSegment = 0;
    int mNoticeType = -1;
    bool mBeingRead = false;
};
} // namespace iplug::igraphics
