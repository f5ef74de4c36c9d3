// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11SharedImage.h"

#include "CairoBackend.h"
#include "X11Util.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <random>

namespace iplug::igraphics
{
namespace
{
void* const kNotAttached = reinterpret_cast<void*> (-1); // what shmat returns on failure

bool succeeded (xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check (c, cookie);
    std::free (error);
    return error == nullptr;
}
} // namespace

// mBytes is computed in size_t so that stride times height cannot overflow int for a large image.
X11SharedImage::X11SharedImage (xcb_connection_t* connection, int depth, int w, int h, int stride)
    : mConnection (connection)
    , mDepth (depth)
    , mWidth (w)
    , mHeight (h)
    , mStride (stride)
    , mBytes (std::size_t (stride) * std::size_t (h))
{
}

std::unique_ptr<X11SharedImage> X11SharedImage::Create (
    xcb_connection_t* connection, unsigned long root, int depth, int w, int h)
{
    // Zero or negative sizes are refused before anything is queried or allocated.
    if (connection == nullptr || w <= 0 || h <= 0)
        return nullptr;
    const auto* ext = xcb_get_extension_data (connection, &xcb_shm_id);
    if (ext == nullptr || !ext->present)
        return nullptr;
    xcb_generic_error_t* error = nullptr;
    // The version reply chooses between passing a file descriptor and using a System V segment. If
    // the query fails, the reply is null and Create gives up.
    auto version
        = Owned (xcb_shm_query_version_reply (connection, xcb_shm_query_version (connection), &error));
    std::free (error);
    if (!version)
        return nullptr;
    std::unique_ptr<X11SharedImage> s (
        new X11SharedImage (connection, depth, w, h, CairoBackend::StrideFor (w)));
    s->mSegment = xcb_generate_id (connection);
    // Only MIT-SHM 1.2 and later accept a file descriptor. For example, 1.1 gives false, while 1.2
    // and 2.0 give true.
    const bool takesFiles
        = version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
    const bool attached = takesFiles ? s->attachFile() : s->attachSegment (root);
    if (!attached)
        return nullptr; // the destructor frees what was made
    // Completion events are numbered from the extension's first event. TakeNotice compares
    // incoming event types against this value.
    s->mNoticeType = ext->first_event + XCB_SHM_COMPLETION;
    return s;
}

bool X11SharedImage::attachFile()
{
    // Memory known by its file alone: the server maps exactly these pages, in whatever namespace it runs.
    const int fd = memfd_create ("morl3-editor", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // The anonymous file is sized to the whole image, so the mapping of mBytes below is fully
    // backed.
    if (ftruncate (fd, off_t (mBytes)) != 0)
    {
        close (fd);
        return false;
    }
    void* p = mmap (nullptr, mBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
    {
        close (fd);
        return false;
    }
    mData = static_cast<unsigned char*> (p);
    // Set before the server is asked, so the destructor still unmaps these pages if the attach
    // below fails.
    mMapped = true;
    // XCB closes the descriptor once it has been sent.
    mPassedAsFile = succeeded (mConnection, xcb_shm_attach_fd_checked (mConnection, mSegment, fd, 0));
    return mPassedAsFile;
}

bool X11SharedImage::attachSegment (unsigned long root)
{
    // IPC_PRIVATE makes a new segment of exactly the image's size on each call.
    const int id = shmget (IPC_PRIVATE, mBytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* p = shmat (id, nullptr, 0);
    bool attached = false;
    if (p != kNotAttached)
    {
        mData = static_cast<unsigned char*> (p);
        attached
            = succeeded (mConnection, xcb_shm_attach_checked (mConnection, mSegment, std::uint32_t (id), 0));
    }
    // This comes before any check below, so every failure path, as well as the success path,
    // leaves no segment behind once both sides detach.
    shmctl (id, IPC_RMID, nullptr); // freed once both sides have let go
    if (!attached)
    {
        if (mData != nullptr)
            shmdt (mData);
        mData = nullptr;
        return false;
    }
    // An accepted attach is not enough; the probe confirms the server sees the very bytes written
    // here. On failure the attach is undone, and the round trip lets the server detach before
    // shmdt.
    if (!serverReadsOurMemory (root))
    {
        xcb_shm_detach (mConnection, mSegment);
        SyncWithServer (mConnection);
        shmdt (mData);
        mData = nullptr;
        return false;
    }
    return true;
}

bool X11SharedImage::serverReadsOurMemory (unsigned long root)
{
    constexpr int kProbe = 4;
    // The probe fills the first four pixels of row 0, so an image narrower than that cannot be
    // checked and is refused.
    if (mWidth < kProbe)
        return false;
    std::random_device entropy;
    std::uint32_t written[kProbe];
    // Mask of the bits a pixel of this depth holds; depth 24 gives 0xFFFFFF. Random values are cut
    // to it so they can survive the round trip.
    const std::uint32_t planes = mDepth >= 32 ? 0xFFFFFFFFu : (1u << mDepth) - 1u;
    for (auto& v : written)
        v = std::uint32_t (entropy()) & planes;
    std::memcpy (mData, written, sizeof (written));
    const xcb_pixmap_t pixmap = xcb_generate_id (mConnection);
    const xcb_gcontext_t gc = xcb_generate_id (mConnection);
    // A 4 × 1 pixmap of the image's depth on the root's screen receives the probe.
    xcb_create_pixmap (mConnection, std::uint8_t (mDepth), pixmap, xcb_window_t (root), kProbe, 1);
    xcb_create_gc (mConnection, gc, pixmap, 0, nullptr);
    // Passing the whole image's width and height lets the server read row 0 with the image's own
    // layout.
    const bool put = succeeded (mConnection,
        xcb_shm_put_image_checked (mConnection, pixmap, gc, std::uint16_t (mWidth), std::uint16_t (mHeight),
            0, 0, kProbe, 1, 0, 0, std::uint8_t (mDepth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0, mSegment, 0));
    bool same = false;
    if (put)
    {
        xcb_generic_error_t* error = nullptr;
        auto image = Owned (xcb_get_image_reply (mConnection,
            xcb_get_image (mConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, kProbe, 1, planes), &error));
        std::free (error);
        // The length is checked before copying, so a short reply is never overread.
        if (image && xcb_get_image_data_length (image.get()) >= int (sizeof (written)))
        {
            std::uint32_t read[kProbe];
            std::memcpy (read, xcb_get_image_data (image.get()), sizeof (read));
            same = true;
            // Each pixel read back is compared only within the plane mask.
            for (int i = 0; i < kProbe; ++i)
                same = same && (read[i] & planes) == written[i];
        }
    }
    xcb_free_gc (mConnection, gc);
    xcb_free_pixmap (mConnection, pixmap);
    return same;
}

X11SharedImage::~X11SharedImage()
{
    // mData is null when no attach path kept memory, so there is nothing to release.
    if (mData == nullptr)
        return;
    // A descriptor that was mapped but not accepted leaves the server holding nothing. Memory from
    // shmat is kept only after a successful attach.
    const bool attached = mPassedAsFile || !mMapped;
    if (attached)
    {
        // The round trip ensures the server has handled the detach before the pages are unmapped
        // below.
        xcb_shm_detach (mConnection, mSegment);
        SyncWithServer (mConnection); // a broken connection answers at once
    }
    if (mMapped)
        munmap (mData, mBytes);
    else
        shmdt (mData);
}

// Source and destination share x and y, so an area lands at the same place in the window. Tick
// sets notify only on a frame's last upload.
void X11SharedImage::Put (unsigned long window, unsigned long gc, int x, int y, int w, int h, bool notify)
{
    xcb_shm_put_image (mConnection, xcb_drawable_t (window), xcb_gcontext_t (gc), std::uint16_t (mWidth),
        std::uint16_t (mHeight), std::uint16_t (x), std::uint16_t (y), std::uint16_t (w), std::uint16_t (h),
        std::int16_t (x), std::int16_t (y), std::uint8_t (mDepth), XCB_IMAGE_FORMAT_Z_PIXMAP, notify ? 1 : 0,
        mSegment, 0);
    // The memory stays busy until WaitUntilRead's round trip or a completion notice clears this
    // flag.
    mBeingRead = true;
}

void X11SharedImage::WaitUntilRead()
{
    if (!mBeingRead)
        return;
    // Requests are handled in order: once the round trip returns, every upload has been read. The
    // completion notices that follow are taken as events.
    SyncWithServer (mConnection);
    mBeingRead = false;
}

bool X11SharedImage::TakeNotice (const xcb_generic_event_t& e) noexcept
{
    // The top bit marks events sent by another client; masking it off compares only the type.
    // Because mNoticeType stays -1 until Create finishes, no event matches before then.
    if ((e.response_type & 0x7F) != mNoticeType)
        return false;
    mBeingRead = false;
    return true;
}
} // namespace iplug::igraphics
