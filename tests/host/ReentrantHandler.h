// SPDX-License-Identifier: GPL-3.0-or-later
// A component handler whose host acts inside the plug-in's calls, as DAWs do: one that closes the editor
// from its parameter context menu, or from a gesture's begin, value or end, while the editor waits for
// the call to return.
#pragma once

#include "TestHost.h"

#include "pluginterfaces/vst/ivstcontextmenu.h"

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace morl3host
{
/** Records like ComponentHandler, offers context menus (IComponentHandler3) and runs a reaction once,
    inside the next call of a chosen kind, after recording it. Main thread only for the reactions. */
class ReentrantHandler : public ComponentHandler, public vst::IComponentHandler3
{
public:
    enum class Call
    {
        begin,
        perform,
        end,
        popup
    };

    /// `reaction` runs once, inside the next call of that kind.
    void reactOnce (Call call, std::function<void()> reaction)
    {
        mReactOn = call;
        mReaction = std::move (reaction);
    }
    /// The view each context menu was asked for, in order.
    const std::vector<Steinberg::IPlugView*>& menuViews() const noexcept { return mMenuViews; }

    tresult PLUGIN_API beginEdit (vst::ParamID id) override
    {
        const tresult r = ComponentHandler::beginEdit (id);
        react (Call::begin);
        return r;
    }
    tresult PLUGIN_API performEdit (vst::ParamID id, vst::ParamValue value) override
    {
        const tresult r = ComponentHandler::performEdit (id, value);
        react (Call::perform);
        return r;
    }
    tresult PLUGIN_API endEdit (vst::ParamID id) override
    {
        const tresult r = ComponentHandler::endEdit (id);
        react (Call::end);
        return r;
    }

    vst::IContextMenu* PLUGIN_API createContextMenu (Steinberg::IPlugView* view, const vst::ParamID*) override
    {
        mMenuViews.push_back (view);
        return new Menu (*this);
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, vst::IComponentHandler3::iid))
        {
            *obj = static_cast<vst::IComponentHandler3*> (this);
            return Steinberg::kResultOk;
        }
        return ComponentHandler::queryInterface (iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    /// A menu with no items: its popup is where the host's modal loop would run.
    class Menu final : public vst::IContextMenu
    {
    public:
        explicit Menu (ReentrantHandler& owner)
            : mOwner (owner)
        {
        }
        Steinberg::int32 PLUGIN_API getItemCount() override { return 0; }
        tresult PLUGIN_API getItem (Steinberg::int32, Item&, vst::IContextMenuTarget**) override
        {
            return Steinberg::kResultFalse;
        }
        tresult PLUGIN_API addItem (const Item&, vst::IContextMenuTarget*) override
        {
            return Steinberg::kResultOk;
        }
        tresult PLUGIN_API removeItem (const Item&, vst::IContextMenuTarget*) override
        {
            return Steinberg::kResultOk;
        }
        tresult PLUGIN_API popup (Steinberg::UCoord, Steinberg::UCoord) override
        {
            mOwner.react (Call::popup);
            return Steinberg::kResultOk;
        }

        tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
        {
            if (Steinberg::FUnknownPrivate::iidEqual (iid, vst::IContextMenu::iid)
                || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
            {
                addRef();
                *obj = static_cast<vst::IContextMenu*> (this);
                return Steinberg::kResultOk;
            }
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefs; }
        Steinberg::uint32 PLUGIN_API release() override
        {
            const Steinberg::uint32 r = --mRefs;
            if (r == 0)
                delete this;
            return r;
        }

    private:
        ReentrantHandler& mOwner;
        std::atomic<Steinberg::uint32> mRefs { 1 };
    };

    void react (Call call)
    {
        if (!mReaction || call != mReactOn)
            return;
        const auto reaction = std::exchange (mReaction, nullptr);
        reaction();
    }

    Call mReactOn = Call::begin;
    std::function<void()> mReaction;
    std::vector<Steinberg::IPlugView*> mMenuViews;
};
} // namespace morl3host
