// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11DropTarget.h"

#include "DropUri.h"
#include "IGraphics.h"
#include "X11Util.h"

#include <X11/Xatom.h>

#include <string>

namespace iplug::igraphics
{
void X11DropTarget::Intern (Display* display)
{
    mDisplay = display;
    const char* const names[]
        = { "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndLeave", "XdndFinished",
              "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list", "MORL3_DROP" };
    unsigned long* const targets[]
        = { &mAtomAware, &mAtomEnter, &mAtomPosition, &mAtomStatus, &mAtomDrop, &mAtomLeave, &mAtomFinished,
              &mAtomSelection, &mAtomTypeList, &mAtomActionCopy, &mAtomUriList, &mAtomProperty };
    InternAtoms (mDisplay, names, targets);
}

void X11DropTarget::Announce (unsigned long window)
{
    mWindow = window;
    const long version = 5;
    XChangeProperty (mDisplay, mWindow, mAtomAware, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*> (&version), 1);
}

void X11DropTarget::sendStatus (bool accept)
{
    SendClientMessage (mDisplay, mSource, mAtomStatus,
        { long (mWindow), accept ? 1 : 0, 0, 0, accept ? long (mAtomActionCopy) : 0 });
}

void X11DropTarget::sendFinished (bool accepted)
{
    SendClientMessage (mDisplay, mSource, mAtomFinished,
        { long (mWindow), accepted ? 1 : 0, accepted ? long (mAtomActionCopy) : 0, 0, 0 });
}

bool X11DropTarget::HandleMessage (const XEvent& e)
{
    const auto& m = e.xclient;
    if (m.message_type == mAtomEnter)
    {
        mSource = static_cast<unsigned long> (m.data.l[0]);
        mAccept = false;
        if ((m.data.l[1] & 1) != 0)
        {
            // More than three types: they are in the source's XdndTypeList property.
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty (mDisplay, mSource, mAtomTypeList, 0, 1024, False, XA_ATOM, &type, &format,
                    &n, &after, &data)
                    == Success
                && data != nullptr)
            {
                const auto* atoms = reinterpret_cast<const Atom*> (data);
                for (unsigned long i = 0; i < n; ++i)
                    mAccept = mAccept || atoms[i] == mAtomUriList;
                XFree (data);
            }
        }
        else
            for (int i = 2; i <= 4; ++i)
                mAccept = mAccept || static_cast<unsigned long> (m.data.l[i]) == mAtomUriList;
    }
    else if (m.message_type == mAtomPosition)
    {
        mSource = static_cast<unsigned long> (m.data.l[0]);
        const int rootX = int ((static_cast<unsigned long> (m.data.l[2]) >> 16) & 0xFFFF);
        const int rootY = int (static_cast<unsigned long> (m.data.l[2]) & 0xFFFF);
        Window child = 0;
        XTranslateCoordinates (
            mDisplay, DefaultRootWindow (mDisplay), mWindow, rootX, rootY, &mDropX, &mDropY, &child);
        sendStatus (mAccept);
    }
    else if (m.message_type == mAtomDrop)
    {
        mSource = static_cast<unsigned long> (m.data.l[0]);
        if (mAccept)
            XConvertSelection (mDisplay, mAtomSelection, mAtomUriList, mAtomProperty, mWindow,
                static_cast<Time> (m.data.l[2]));
        else
            sendFinished (false);
    }
    else if (m.message_type == mAtomLeave)
    {
        mSource = 0;
        mAccept = false;
    }
    else
        return false;
    return true;
}

void X11DropTarget::HandleSelection (const XEvent& e)
{
    if (e.xselection.property != mAtomProperty || mSource == 0)
        return;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string list;
    if (XGetWindowProperty (mDisplay, mWindow, mAtomProperty, 0, 1 << 16, True, AnyPropertyType, &type,
            &format, &n, &after, &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            list.assign (reinterpret_cast<const char*> (data), n);
        XFree (data);
    }
    const auto path = FirstLocalPathOfUriList (list);
    if (path)
        mGraphics.OnDrop (float (mDropX), float (mDropY), path->c_str());
    sendFinished (path.has_value());
    mSource = 0;
}
} // namespace iplug::igraphics
