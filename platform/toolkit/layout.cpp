#include "window.h"

#include <algorithm>
#include <gadgets/layout.h>

namespace host {

namespace {
constexpr int kSpacing = 4; // pixels between children, and around the edge
}

LayoutObject::LayoutObject(Desktop& desk, const struct TagItem* tags) : ToolkitObject(desk, &layoutClass)
{
    Set(tags, nullptr);
}

LayoutObject::~LayoutObject()
{
    for (ToolkitObject* c : children_)
        DisposeToolkitObject(desk(), c);
}

uint32 LayoutObject::Set(const struct TagItem* tags, struct Window*)
{
    uint32 changed = 0;
    while (const struct TagItem* t = NextTag(&tags)) {
        switch (t->ti_Tag) {
        case LAYOUT_Orientation:
            vertical_ = t->ti_Data == LAYOUT_ORIENT_VERT;
            break;
        case LAYOUT_SpaceInner:
            spaceInner_ = t->ti_Data != 0;
            break;
        case LAYOUT_SpaceOuter:
            spaceOuter_ = t->ti_Data != 0;
            break;
        case GA_TextAttr:
            font_ = reinterpret_cast<const struct TextAttr*>(t->ti_Data);
            changed = 1;
            break;
        case LAYOUT_AddChild:
        case LAYOUT_AddImage: {
            auto* child = ObjectOf(reinterpret_cast<struct Object*>(t->ti_Data));
            if (child && desk().IsObject(child) && !child->parent) {
                child->parent = this;
                children_.push_back(child);
                changed = 1;
            }
            break;
        }
        case LAYOUT_RemoveChild: {
            auto* child = ObjectOf(reinterpret_cast<struct Object*>(t->ti_Data));
            auto it = std::find(children_.begin(), children_.end(), child);
            if (it != children_.end()) {
                children_.erase(it);
                DisposeToolkitObject(desk(), child);
                changed = 1;
            }
            break;
        }
        default:
            break; // other layout options change nothing that is shown here
        }
    }
    return changed;
}

bool LayoutObject::Get(uint32 attr, APTR storage)
{
    if (attr == LAYOUT_Orientation) {
        StoreU32(storage, vertical_ ? LAYOUT_ORIENT_VERT : LAYOUT_ORIENT_HORIZ);
        return true;
    }
    return false;
}

const struct TextAttr* LayoutObject::Font() const { return font_ ? font_ : ToolkitObject::Font(); }

Box LayoutObject::ChildBox(const ToolkitObject* child, Box own) const
{
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end() || children_.empty())
        return {};
    int n = static_cast<int>(children_.size()), i = static_cast<int>(it - children_.begin());
    int outer = spaceOuter_ ? kSpacing : 0, inner = spaceInner_ ? kSpacing : 0;
    Box b{own.left + outer, own.top + outer, std::max(0, own.width - 2 * outer), std::max(0, own.height - 2 * outer)};
    int span = vertical_ ? b.height : b.width;
    int each = std::max(0, (span - inner * (n - 1)) / n);
    if (vertical_)
        return {b.left, b.top + i * (each + inner), b.width, each};
    return {b.left + i * (each + inner), b.top, each, b.height};
}

Box BoxOf(const ToolkitObject* obj)
{
    const ToolkitObject* p = obj->parent;
    if (!p) {
        if (auto* w = dynamic_cast<const WindowObject*>(obj))
            return w->InnerBox();
        return {};
    }
    if (auto* w = dynamic_cast<const WindowObject*>(p))
        return w->InnerBox();
    if (auto* l = dynamic_cast<const LayoutObject*>(p))
        return l->ChildBox(obj, BoxOf(l));
    return {};
}

static ToolkitObject* MakeLayout(Desktop& desk, const struct TagItem* tags) { return new LayoutObject(desk, tags); }
const struct Class layoutClass = {"layout.gadget", MakeLayout};

} // namespace host
