// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's pixels in memory shared with a local X server (MIT-SHM): Cairo draws into it and the
// server reads the uploaded areas straight from it, so nothing is copied through the connection.
#pragma once

#include <memory>

typedef struct _XDisplay Display;
union _XEvent;

namespace iplug::igraphics
{
class X11SharedImage
{
public:
    /// A w × h image of 32-bit pixels; null when the server can't share memory with this process (no
    /// extension, another machine or another IPC namespace) or the image would not match Cairo's rows.
    static std::unique_ptr<X11SharedImage> Create (Display* display, void* visual, int depth, int w, int h);
    /// Waits until the server has let go of the memory, then frees it.
    ~X11SharedImage();
    X11SharedImage (const X11SharedImage&) = delete;
    X11SharedImage& operator= (const X11SharedImage&) = delete;

    unsigned char* Data() const noexcept;
    int Stride() const noexcept;
    /// Uploads (x, y, w, h) of the image to the same place in the window; notify: the last upload of a
    /// frame, after which the server says when it is done (it works through requests in order).
    void Put (unsigned long window, void* gc, int x, int y, int w, int h, bool notify);
    /// Returns once the server has read every upload, so the image may be drawn into again.
    void WaitUntilRead();
    /// True (and the image free again) when e is the server's notice that it has read the uploads.
    bool TakeNotice (const _XEvent& e) noexcept;

private:
    struct Segment;
    explicit X11SharedImage (Display* display);

    Display* mDisplay;
    std::unique_ptr<Segment> mSegment;
    int mNoticeType = -1;
    bool mBeingRead = false;
};
} // namespace iplug::igraphics
