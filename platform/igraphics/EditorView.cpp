// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorView.h"

#include "EditorSession.h"
#include "Utf8.h"
#include "X11Window.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace iplug::igraphics
{
namespace
{
using namespace Steinberg;

// The SDK's virtual key codes (keycodes.h) that the editor uses.
enum VstKey : int16
{
    kVstKeyBack = 1,
    kVstKeyTab = 2,
    kVstKeyReturn = 4,
    kVstKeyEscape = 6,
    kVstKeyEnd = 9,
    kVstKeyHome = 10,
    kVstKeyLeft = 11,
    kVstKeyUp = 12,
    kVstKeyRight = 13,
    kVstKeyDown = 14,
    kVstKeyEnter = 19,
    kVstKeyDelete = 22
};

template <typename Interface> class Handler : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
        {
            this->addRef();
            *obj = static_cast<Interface*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mRefs; }
    uint32 PLUGIN_API release() override
    {
        const uint32 r = --mRefs;
        if (r == 0)
            delete this;
        return r;
    }

protected:
    virtual ~Handler() = default;
    std::atomic<uint32> mRefs { 1 };
};

class EventHandler : public Handler<Linux::IEventHandler>
{
public:
    explicit EventHandler (std::function<void()> f)
        : mF (std::move (f))
    {
    }
    void PLUGIN_API onFDIsSet (Linux::FileDescriptor) override
    {
        if (mF)
            mF();
    }
    std::function<void()> mF;
};

class TimerHandler : public Handler<Linux::ITimerHandler>
{
public:
    explicit TimerHandler (std::function<void()> f)
        : mF (std::move (f))
    {
    }
    void PLUGIN_API onTimer() override
    {
        if (mF)
            mF();
    }
    std::function<void()> mF;
};

class EditorView : public CPluginView, public IPlugViewContentScaleSupport
{
public:
    explicit EditorView (IEditorDelegate& dlg)
        : mDelegate (dlg)
    {
        updateRect();
    }
    ~EditorView() override { close(); }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugViewContentScaleSupport_iid))
        {
            addRef();
            *obj = static_cast<IPlugViewContentScaleSupport*> (this);
            return kResultOk;
        }
        return CPluginView::queryInterface (iid, obj);
    }
    REFCOUNT_METHODS (CPluginView)

    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override
    {
        return type != nullptr && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                                         : kResultFalse;
    }

    tresult PLUGIN_API attached (void* parent, FIDString type) override
    {
        if (parent == nullptr || isPlatformTypeSupported (type) != kResultTrue || mGraphics)
            return kResultFalse;
        mGraphics = OpenEditor (mDelegate);
        if (!mGraphics)
            return kResultFalse;
        mGraphics->SetContentScale (mContentScale);
        mWindow = std::make_unique<X11Window> (*mGraphics, reinterpret_cast<unsigned long> (parent));
        if (!mWindow->IsOpen())
        {
            close();
            return kResultFalse;
        }
        mGraphics->mResizeRequest = [this] (int w, int h) { return requestResize (w, h); };
        updateRect();
        systemWindow = parent;
        connectRunLoop();
        if (mRunLoop == nullptr)
            mWindow->EnsureMapped(); // no frames will follow to do it later
        mWindow->Tick();
        return kResultOk;
    }

    tresult PLUGIN_API removed() override
    {
        close();
        systemWindow = nullptr;
        return kResultOk;
    }

    tresult PLUGIN_API getSize (ViewRect* size) override
    {
        if (size == nullptr)
            return kInvalidArgument;
        *size = rect;
        return kResultOk;
    }

    tresult PLUGIN_API onSize (ViewRect* newSize) override
    {
        if (newSize == nullptr)
            return kInvalidArgument;
        // The size checkSizeConstraint answers for this request, and its width decides the scale.
        const ViewSize size = constrained (newSize->getWidth(), newSize->getHeight());
        const float scale = float (scaleForWidth (editorWidth(), size.w));
        if (mGraphics && size == mGraphics->GetPixelSize())
            return kResultOk; // the host confirms the size the view has (and asked for)
        if (mGraphics)
        {
            mGraphics->SetScale (scale);
            if (mWindow)
            {
                mWindow->SyncSize();
                mWindow->Tick();
            }
        }
        else
            mDelegate.SetLastScale (scale / mContentScale); // the size the editor opens at
        updateRect();
        return kResultOk;
    }

    tresult PLUGIN_API canResize() override { return kResultFalse; }

    tresult PLUGIN_API checkSizeConstraint (ViewRect* r) override
    {
        if (r == nullptr)
            return kInvalidArgument;
        const ViewSize size = constrained (r->getWidth(), r->getHeight());
        r->right = r->left + size.w;
        r->bottom = r->top + size.h;
        return kResultTrue;
    }

    tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override
    {
        if (!std::isfinite (factor) || factor <= 0.f)
            return kInvalidArgument;
        mContentScale = factor;
        if (mGraphics)
            mGraphics->SetContentScale (factor);
        updateRect();
        if (mGraphics)
        {
            // The host answers with onSize, which finds the size taken already.
            requestResize (rect.getWidth(), rect.getHeight());
            if (mWindow)
            {
                mWindow->SyncSize();
                mWindow->Tick();
            }
        }
        return kResultTrue;
    }

    tresult PLUGIN_API onKeyDown (char16 key, int16 keyCode, int16 modifiers) override
    {
        if (!mGraphics)
            return kResultFalse;
        IKeyPress k;
        switch (keyCode)
        {
        case kVstKeyBack:
            k.mKey = EVirtualKey::Backspace;
            break;
        case kVstKeyTab:
            k.mKey = EVirtualKey::Tab;
            break;
        case kVstKeyReturn:
        case kVstKeyEnter:
            k.mKey = EVirtualKey::Return;
            break;
        case kVstKeyEscape:
            k.mKey = EVirtualKey::Escape;
            break;
        case kVstKeyEnd:
            k.mKey = EVirtualKey::End;
            break;
        case kVstKeyHome:
            k.mKey = EVirtualKey::Home;
            break;
        case kVstKeyLeft:
            k.mKey = EVirtualKey::Left;
            break;
        case kVstKeyUp:
            k.mKey = EVirtualKey::Up;
            break;
        case kVstKeyRight:
            k.mKey = EVirtualKey::Right;
            break;
        case kVstKeyDown:
            k.mKey = EVirtualKey::Down;
            break;
        case kVstKeyDelete:
            k.mKey = EVirtualKey::Delete;
            break;
        default:
            if (key >= 0x20)
                k.mUtf8 = EncodeUtf8 (key); // nothing for half a surrogate pair
            break;
        }
        (void)modifiers;
        if (k.mKey == EVirtualKey::None && k.mUtf8.empty())
            return kResultFalse;
        return mGraphics->OnKeyDown (k) ? kResultTrue : kResultFalse;
    }

private:
    int editorWidth() const noexcept { return mGraphics ? mGraphics->Width() : kDefaultEditorWidth; }
    int editorHeight() const noexcept { return mGraphics ? mGraphics->Height() : kDefaultEditorHeight; }

    ViewSize constrained (int w, int h) const noexcept
    {
        const int ew = editorWidth(), eh = editorHeight();
        return constrainedViewSize (ew, eh, kMinScale, MaxScaleFor (ew, eh), w, h);
    }

    /// The open editor's size, or the size it will open at.
    void updateRect()
    {
        ViewSize size;
        if (mGraphics)
            size = mGraphics->GetPixelSize();
        else
        {
            const float scale = std::clamp (mDelegate.GetLastScale() * mContentScale, kMinScale,
                MaxScaleFor (kDefaultEditorWidth, kDefaultEditorHeight));
            size = viewSizeAt (kDefaultEditorWidth, kDefaultEditorHeight, scale);
        }
        rect = ViewRect (0, 0, size.w, size.h);
    }

    bool requestResize (int w, int h)
    {
        if (plugFrame == nullptr)
            return false;
        ViewRect r (0, 0, w, h);
        return plugFrame->resizeView (this, &r) == kResultTrue;
    }

    void connectRunLoop()
    {
        if (plugFrame == nullptr)
            return;
        Linux::IRunLoop* loop = nullptr;
        if (plugFrame->queryInterface (Linux::IRunLoop::iid, reinterpret_cast<void**> (&loop)) != kResultOk
            || loop == nullptr)
            return;
        mRunLoop = loop;
        mEvents = new EventHandler (
            [this]
            {
                if (mWindow)
                    mWindow->ProcessEvents();
            });
        mTimer = new TimerHandler ([this] { onTimer(); });
        mRunLoop->registerEventHandler (mEvents, mWindow->ConnectionFd());
        mTicks = mFrames = 0;
        mRunLoop->registerTimer (mTimer, static_cast<Linux::TimerInterval> (timerMs()));
        mDelegate.OnViewRunLoop (mRunLoop);
    }

    int frameRate() const { return std::max (1, mGraphics->FPS()); }
    int timerMs() const { return std::max (1, 1000 / frameRate()); }

    void onTimer()
    {
        if (!mWindow)
            return;
        if (mWindow->IsLost())
        {
            dropLostWindow();
            return;
        }
        mWindow->ProcessEvents();
        // The timer's whole milliseconds run a little fast (16 ms for 60 frames a second): a tick that
        // would take the frames ahead of the frame rate draws nothing, so frames average the rate.
        ++mTicks;
        const long long due = (mTicks * timerMs() * frameRate() + 999) / 1000;
        if (mFrames >= due)
            return;
        ++mFrames;
        mWindow->Tick();
    }

    /// The window's connection broke or its parent took it along: the editor stays closed, quietly, and
    /// the host's loop no longer watches the dead connection. The view itself lives on until removed().
    void dropLostWindow()
    {
        if (mRunLoop != nullptr && mEvents != nullptr)
            mRunLoop->unregisterEventHandler (mEvents);
        if (mEvents != nullptr)
        {
            mEvents->mF = nullptr;
            mEvents->release();
            mEvents = nullptr;
        }
        mWindow.reset();
    }

    void close()
    {
        if (mRunLoop != nullptr)
        {
            mDelegate.OnViewRunLoop (nullptr);
            mRunLoop->unregisterTimer (mTimer);
            if (mEvents != nullptr)
                mRunLoop->unregisterEventHandler (mEvents);
            mRunLoop->release();
            mRunLoop = nullptr;
        }
        // The handlers may still be referenced by the host; they must not reach a dead view.
        if (mTimer != nullptr)
        {
            mTimer->mF = nullptr;
            mTimer->release();
            mTimer = nullptr;
        }
        if (mEvents != nullptr)
        {
            mEvents->mF = nullptr;
            mEvents->release();
            mEvents = nullptr;
        }
        if (mGraphics)
        {
            mGraphics->RemoveAllControls();
            mGraphics->mResizeRequest = nullptr;
        }
        mWindow.reset();
        if (mGraphics)
            CloseEditor (mDelegate, std::move (mGraphics));
    }

    IEditorDelegate& mDelegate;
    std::unique_ptr<IGraphics> mGraphics;
    std::unique_ptr<X11Window> mWindow;
    Linux::IRunLoop* mRunLoop = nullptr;
    EventHandler* mEvents = nullptr;
    TimerHandler* mTimer = nullptr;
    float mContentScale = 1.f;
    long long mTicks = 0, mFrames = 0; // timer calls and frames drawn since the run loop was connected
};
} // namespace

Steinberg::IPlugView* CreateEditorView (IEditorDelegate& dlg)
{
    return new EditorView (dlg);
}
} // namespace iplug::igraphics
