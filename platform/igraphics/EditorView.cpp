// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorView.h"

#include "EditorSession.h"
#include "Utf8.h"
#include "X11Window.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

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

class EditorView;

/// A run-loop callback of the view. The view disconnects it when it closes: the host may keep a
/// reference for longer, and nothing may then reach the view.
template <typename Interface> class RunLoopHandler : public Interface
{
public:
    explicit RunLoopHandler (EditorView& view) noexcept
        : mView (&view)
    {
    }
    void disconnect() noexcept { mView = nullptr; }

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
    virtual ~RunLoopHandler() = default;
    EditorView* mView;
    std::atomic<uint32> mRefs { 1 };
};

class EventHandler final : public RunLoopHandler<Linux::IEventHandler>
{
public:
    using RunLoopHandler::RunLoopHandler;
    void PLUGIN_API onFDIsSet (Linux::FileDescriptor) override;
};

class TimerHandler final : public RunLoopHandler<Linux::ITimerHandler>
{
public:
    using RunLoopHandler::RunLoopHandler;
    void PLUGIN_API onTimer() override;
};

class EditorView : public CPluginView, public IPlugViewContentScaleSupport
{
public:
    /// The owner (the controller that made the view) is held for as long as the view lives.
    EditorView (IEditorDelegate& dlg, FUnknown* owner)
        : mDelegate (dlg)
        , mOwner (owner)
    {
        updateRect();
    }
    ~EditorView() override
    {
        mDestroying = true;
        ++mCallDepth; // whatever the host does inside the closing calls waits for the close to end
        close();
        --mCallDepth;
    }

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
        HostCall call (*this);
        // Also refused while an editor removed inside a call still waits to close.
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
        HostCall call (*this);
        closeWhenUnwound();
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
        HostCall call (*this);
        // The size checkSizeConstraint answers for this request, and its width decides the scale.
        const ViewSize size = constrained (newSize->getWidth(), newSize->getHeight());
        const float scale = float (scaleForWidth (editorWidth(), size.w));
        if (!isOpen())
            mDelegate.SetLastScale (scale / mContentScale); // the size the editor opens at
        else if (size == mGraphics->GetPixelSize())
            return kResultOk; // the host confirms the size the view has (and asked for)
        else
        {
            mGraphics->SetScale (scale);
            mWindow->SyncSize();
            mWindow->Tick();
        }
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
        HostCall call (*this);
        mContentScale = factor;
        if (mGraphics)
            mGraphics->SetContentScale (factor);
        updateRect();
        if (isOpen())
        {
            // The host answers with onSize, which finds the size taken already.
            requestResize (rect.getWidth(), rect.getHeight());
            if (isOpen()) // the host may have removed the view meanwhile
            {
                mWindow->SyncSize();
                mWindow->Tick();
            }
        }
        return kResultTrue;
    }

    tresult PLUGIN_API onKeyDown (char16 key, int16 keyCode, int16 modifiers) override
    {
        // A key that comes in while the editor waits on the host (inside its menu's loop) goes to the host.
        HostCall call (*this);
        if (call.Nested() || !isOpen())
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

    /// [ui] The run loop's callbacks. Inside a call the editor waits on (a host whose resize or menu runs
    /// its event loop) input and frames are refused: handling them there would nest without end. They are
    /// read and drawn once the call has returned.
    void onEvents()
    {
        HostCall call (*this);
        if (!call.Nested() && isOpen())
            mWindow->ProcessEvents();
    }
    void onTimer()
    {
        HostCall call (*this);
        if (call.Nested() || !isOpen())
            return;
        if (mWindow->IsLost())
        {
            dropLostWindow();
            return;
        }
        mWindow->ProcessEvents();
        if (!isOpen())
            return;
        // The timer's whole milliseconds run a little fast (16 ms for 60 frames a second): a tick that
        // would take the frames ahead of the frame rate draws nothing, so frames average the rate.
        ++mTicks;
        const long long due = (mTicks * timerMs() * frameRate() + 999) / 1000;
        if (mFrames >= due)
            return;
        ++mFrames;
        mWindow->Tick();
    }

private:
    /** A call from the host or its run loop into the view. The view, and with it the controller it holds,
        outlives the call whatever the host releases meanwhile. A host may remove the view inside a call
        the editor makes to it (from its context menu, a gesture's begin, value or end, a resize): the
        editor then closes when the outermost call returns, since its controls are still on the stack. */
    class HostCall
    {
    public:
        explicit HostCall (EditorView& view) noexcept
            : mView (view)
            , mNested (view.mCallDepth > 0)
        {
            if (!mView.mDestroying)
                mView.addRef();
            ++mView.mCallDepth;
        }
        ~HostCall()
        {
            EditorView& view = mView;
            if (view.mCallDepth == 1 && std::exchange (view.mClosePending, false))
                view.close(); // still counted as a call: what the host does inside it waits too
            --view.mCallDepth;
            if (!view.mDestroying)
                view.release(); // may delete the view
        }
        HostCall (const HostCall&) = delete;
        HostCall& operator= (const HostCall&) = delete;

        /// Another call into the view is under way further up the stack.
        bool Nested() const noexcept { return mNested; }

    private:
        EditorView& mView;
        const bool mNested;
    };

    /// The editor is open and not waiting to close.
    bool isOpen() const noexcept { return mWindow != nullptr && mGraphics != nullptr && !mClosePending; }

    /// Closes the editor when the outermost call into the view returns; its input stops now, so nothing
    /// more reaches the host from it.
    void closeWhenUnwound()
    {
        if (!mGraphics)
            return;
        mClosePending = true;
        mGraphics->StopInput();
    }

    /// The open editor's size in points, or the size it will open at.
    int editorWidth() const noexcept
    {
        return mGraphics ? mGraphics->Width() : std::max (mDelegate.GetEditorSize().width, 1);
    }
    int editorHeight() const noexcept
    {
        return mGraphics ? mGraphics->Height() : std::max (mDelegate.GetEditorSize().height, 1);
    }
    float minScale() const noexcept { return mDelegate.GetEditorSize().minScale; }
    float maxScale() const noexcept
    {
        return std::max (minScale(), mDelegate.GetEditorSize().MaxScaleFor (editorWidth(), editorHeight()));
    }

    ViewSize constrained (int w, int h) const noexcept
    {
        return constrainedViewSize (editorWidth(), editorHeight(), minScale(), maxScale(), w, h);
    }

    /// The open editor's size, or the size it will open at.
    void updateRect()
    {
        ViewSize size;
        if (mGraphics)
            size = mGraphics->GetPixelSize();
        else
        {
            const float scale = std::clamp (mDelegate.GetLastScale() * mContentScale, minScale(), maxScale());
            size = viewSizeAt (editorWidth(), editorHeight(), scale);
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
        mEvents = new EventHandler (*this);
        mTimer = new TimerHandler (*this);
        mRunLoop->registerEventHandler (mEvents, mWindow->ConnectionFd());
        mTicks = mFrames = 0;
        mRunLoop->registerTimer (mTimer, static_cast<Linux::TimerInterval> (timerMs()));
        mDelegate.OnViewRunLoop (this, mRunLoop);
    }

    int frameRate() const { return std::max (1, mGraphics->FPS()); }
    int timerMs() const { return std::max (1, 1000 / frameRate()); }

    /// The window's connection broke or its parent took it along: the editor stays closed, quietly, and
    /// the host's loop no longer watches the dead connection. The view itself lives on until removed().
    void dropLostWindow()
    {
        if (mRunLoop != nullptr && mEvents != nullptr)
            mRunLoop->unregisterEventHandler (mEvents);
        if (mEvents != nullptr)
        {
            mEvents->disconnect();
            mEvents->release();
            mEvents = nullptr;
        }
        mWindow.reset();
    }

    void close()
    {
        mClosePending = false;
        if (mRunLoop != nullptr)
        {
            mDelegate.OnViewRunLoop (this, nullptr);
            mRunLoop->unregisterTimer (mTimer);
            if (mEvents != nullptr)
                mRunLoop->unregisterEventHandler (mEvents);
            mRunLoop->release();
            mRunLoop = nullptr;
        }
        // The handlers may still be referenced by the host; they must not reach a dead view.
        if (mTimer != nullptr)
        {
            mTimer->disconnect();
            mTimer->release();
            mTimer = nullptr;
        }
        if (mEvents != nullptr)
        {
            mEvents->disconnect();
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
    IPtr<FUnknown> mOwner;
    std::unique_ptr<IGraphics> mGraphics;
    std::unique_ptr<X11Window> mWindow;
    Linux::IRunLoop* mRunLoop = nullptr;
    EventHandler* mEvents = nullptr;
    TimerHandler* mTimer = nullptr;
    float mContentScale = 1.f;
    long long mTicks = 0, mFrames = 0; // timer calls and frames drawn since the run loop was connected
    int mCallDepth = 0; // calls from the host or its run loop under way (HostCall)
    bool mClosePending = false; // removed inside a call: closes when the outermost one returns
    bool mDestroying = false;
};

void PLUGIN_API EventHandler::onFDIsSet (Linux::FileDescriptor)
{
    if (mView != nullptr)
        mView->onEvents();
}

void PLUGIN_API TimerHandler::onTimer()
{
    if (mView != nullptr)
        mView->onTimer();
}
} // namespace

Steinberg::IPlugView* CreateEditorView (IEditorDelegate& dlg, Steinberg::FUnknown* owner)
{
    return new EditorView (dlg, owner);
}
} // namespace iplug::igraphics
