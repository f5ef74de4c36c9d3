// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11SharedImage.h"

#include "CairoBackend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace iplug::igraphics
{
namespace
{
// Set by the error handler that is in place while the server attaches the memory.
bool gRefused = false;
int refuse (Display*, XErrorEvent*)
{
    gRefused = true;
    return 0;
}

char* const kNotAttached = reinterpret_cast<char*> (-1); // what shmat returns on failure
} // namespace

struct X11SharedImage::Segment
{
    XShmSegmentInfo info {};
    XImage* image = nullptr;
};

X11SharedImage::X11SharedImage (Display* display)
    : mDisplay (display)
    , mSegment (std::make_unique<Segment>())
{
}

std::unique_ptr<X11SharedImage> X11SharedImage::Create (Display* display, void* visual, int depth, int w, int h)
{
    if (display == nullptr || XShmQueryExtension (display) == 0)
        return nullptr;
    std::unique_ptr<X11SharedImage> s (new X11SharedImage (display));
    Segment& seg = *s->mSegment;
    seg.image = XShmCreateImage (display, static_cast<Visual*> (visual), unsigned (depth), ZPixmap, nullptr,
        &seg.info, unsigned (w), unsigned (h));
    if (seg.image == nullptr)
        return nullptr;
    seg.info.shmid = -1;
    seg.info.shmaddr = kNotAttached;
    if (seg.image->bits_per_pixel == 32 && seg.image->bytes_per_line == CairoBackend::StrideFor (w))
        seg.info.shmid = shmget (IPC_PRIVATE,
            static_cast<std::size_t> (seg.image->bytes_per_line) * static_cast<std::size_t> (h),
            IPC_CREAT | 0600);
    if (seg.info.shmid >= 0)
        seg.info.shmaddr = seg.image->data = static_cast<char*> (shmat (seg.info.shmid, nullptr, 0));
    bool attached = false;
    if (seg.info.shmaddr != kNotAttached)
    {
        seg.info.readOnly = False;
        gRefused = false;
        const auto previous = XSetErrorHandler (refuse);
        attached = XShmAttach (display, &seg.info) != 0;
        XSync (display, False);
        XSetErrorHandler (previous);
        attached = attached && !gRefused;
    }
    if (seg.info.shmid >= 0)
        shmctl (seg.info.shmid, IPC_RMID, nullptr); // freed once both sides have let go
    if (!attached)
    {
        if (seg.info.shmaddr != kNotAttached)
            shmdt (seg.info.shmaddr);
        seg.image->data = nullptr;
        XDestroyImage (seg.image);
        s->mSegment.reset();
        return nullptr;
    }
    s->mNoticeType = XShmGetEventBase (display) + ShmCompletion;
    return s;
}

X11SharedImage::~X11SharedImage()
{
    if (!mSegment)
        return;
    XShmDetach (mDisplay, &mSegment->info);
    XSync (mDisplay, False);
    shmdt (mSegment->info.shmaddr);
    mSegment->image->data = nullptr;
    XDestroyImage (mSegment->image);
}

unsigned char* X11SharedImage::Data() const noexcept
{
    return reinterpret_cast<unsigned char*> (mSegment->info.shmaddr);
}

int X11SharedImage::Stride() const noexcept
{
    return mSegment->image->bytes_per_line;
}

void X11SharedImage::Put (unsigned long window, void* gc, int x, int y, int w, int h, bool notify)
{
    XShmPutImage (mDisplay, window, static_cast<GC> (gc), mSegment->image, x, y, x, y, unsigned (w), unsigned (h),
        notify ? True : False);
    mBeingRead = true;
}

void X11SharedImage::WaitUntilRead()
{
    if (!mBeingRead)
        return;
    XSync (mDisplay, False);
    for (XEvent notice; XCheckTypedEvent (mDisplay, mNoticeType, &notice);)
    {
    }
    mBeingRead = false;
}

bool X11SharedImage::TakeNotice (const XEvent& e) noexcept
{
    if (e.type != mNoticeType)
        return false;
    mBeingRead = false;
    return true;
}
} // namespace iplug::igraphics
