// SPDX-License-Identifier: GPL-3.0-or-later
#include "GestureCounter.h"

#include <algorithm>

namespace iplug::igraphics
{
void GestureCounter::Begin (int paramIdx)
{
    if (paramIdx < 0)
        return;
    // operator[] creates a missing depth at 0, so only the first begin on a parameter reaches the
    // host: Begin(3) twice sends one begin and leaves depth 2.
    if (mDepth[paramIdx]++ == 0)
        mDelegate.BeginInformHostOfParamChangeFromUI (paramIdx);
}

void GestureCounter::End (int paramIdx)
{
    auto it = mDepth.find (paramIdx);
    if (it == mDepth.end())
        return;
    // Only when the depth reaches zero does the gesture end, with its tied gestures ended before
    // the host hears the end.
    if (--it->second <= 0)
    {
        mDepth.erase (it);
        // What was begun within this gesture ends with it, first.
        std::vector<int> within;
        // Ties are collected and removed before the nested ends run, because each End can change
        // mTied again.
        std::erase_if (mTied,
            [&] (const std::pair<int, int>& tie)
            {
                if (tie.first != paramIdx)
                    return false;
                within.push_back (tie.second);
                return true;
            });
        for (int idx : within)
            End (idx);
        mDelegate.EndInformHostOfParamChangeFromUI (paramIdx);
    }
}

bool GestureCounter::BeginWithin (int paramIdx, int enclosingIdx)
{
    if (paramIdx < 0 || mDepth.count (enclosingIdx) == 0)
        return false;
    const std::pair<int, int> tie { enclosingIdx, paramIdx };
    // A tie already present adds no depth, so each enclosing gesture opens one gesture on
    // paramIdx.
    if (std::find (mTied.begin(), mTied.end(), tie) == mTied.end())
    {
        mTied.push_back (tie);
        Begin (paramIdx);
    }
    return true;
}

void GestureCounter::EndAll()
{
    // Ends go straight to the host, without following ties, since every entry is dropped next.
    for (auto& [idx, depth] : mDepth)
        if (depth > 0)
            mDelegate.EndInformHostOfParamChangeFromUI (idx);
    mDepth.clear();
    mTied.clear();
}
} // namespace iplug::igraphics
