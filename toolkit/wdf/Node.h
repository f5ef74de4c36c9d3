// SPDX-License-Identifier: GPL-3.0-or-later
// Base of every wave-digital-filter element: the link to the parent and the impedance-change path.
#pragma once

#include <type_traits>

namespace DSPToolkit::wdf
{
/** One node of a wave-digital-filter tree.

    Only the impedance bookkeeping is virtual, and it runs at set-up time (a new rate or component value).
    The per-sample calls, `reflected()` and `incident()`, are plain members of the concrete element types,
    and adaptors and roots are templates on their children's types, so a whole tree inlines at compile time.
    Nodes link to each other by address: a tree lives inside one object and is neither copied nor moved. */
template <typename T> class Node
{
    static_assert (std::is_floating_point_v<T>);

public:
    Node() = default;
    virtual ~Node() = default;
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;

    /// Recomputes this node's port resistance (for a root: its constants) from its children and values.
    virtual void calcImpedance() noexcept = 0;

    /// Recomputes this node and passes the change on towards the root.
    virtual void propagateImpedanceChange() noexcept
    {
        calcImpedance();
        if (mParent != nullptr)
            mParent->propagateImpedanceChange();
    }

    /// Called by an adaptor or root when it adopts this node as one of its ports.
    void connectToParent (Node* parent) noexcept { mParent = parent; }

protected:
    Node* mParent = nullptr;
};
} // namespace DSPToolkit::wdf
