/* The layout class: its children's boxes in rows or columns, and its view. */
#include "window.h"

#include "gadgets.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>
#include <gadgets/layout.h>

namespace host {

namespace {
constexpr int kSpacing = 4; // pixels between children, and around the edge
constexpr int kFrame = 2;   // a framed group's frame, and a gadget's
constexpr int kCheckBoxWidth = 26; // a checkbox's box, beside its text
constexpr int kChooserGlyph = 18;  // a chooser's pop-up glyph

int FontHeight(const struct TextAttr* f) { return f ? f->ta_YSize : 8; }
int Weight(const LayoutObject::Child& c, bool height) { return height ? c.weightedHeight : c.weightedWidth; }
} // namespace

LayoutObject::LayoutObject(Desktop& desk, const struct TagItem* tags) : ToolkitObject(desk, &layoutClass)
{
    Set(tags, nullptr);
}

LayoutObject::~LayoutObject()
{
    for (const Child& c : children_) {
        DisposeToolkitObject(desk(), c.object);
        DisposeToolkitObject(desk(), c.label);
    }
}

uint32 LayoutObject::Set(const struct TagItem* tags, struct Window*)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    uint32 changed = 0;
    // The child the CHILD_* tags that follow are for: the one just added, none
    // when that was refused.
    Child* last = nullptr;
    auto live = [&](std::uintptr_t d) {
        auto* o = ObjectOf(reinterpret_cast<struct Object*>(d));
        return o && desk().IsObject(o) ? o : nullptr;
    };
    while (const struct TagItem* t = NextTag(&tags)) {
        std::uintptr_t d = t->ti_Data;
        switch (t->ti_Tag) {
        case LAYOUT_Orientation:
            vertical_ = d == LAYOUT_ORIENT_VERT;
            break;
        case LAYOUT_SpaceInner:
            spaceInner_ = d != 0;
            break;
        case LAYOUT_SpaceOuter:
            spaceOuter_ = d != 0;
            break;
        case LAYOUT_Label:
            title_ = d ? reinterpret_cast<const char*>(d) : "";
            changed = 1;
            break;
        case LAYOUT_BevelStyle:
            framed_ = d == BVS_GROUP;
            changed = 1;
            break;
        case GA_TextAttr:
            font_.Set(reinterpret_cast<const struct TextAttr*>(d));
            changed = 1;
            break;
        case LAYOUT_AddChild:
        case LAYOUT_AddImage: {
            last = nullptr;
            ToolkitObject* child = live(d);
            if (child && !child->parent) {
                child->parent = this;
                // Placed nowhere until the next layout when this one is laid out.
                children_.push_back(Child{child, nullptr, 100, 100, Box{}});
                last = &children_.back();
                changed = 1;
            }
            break;
        }
        case CHILD_Label: {
            ToolkitObject* label = live(d);
            if (!label || label->parent || label->cls() != &labelClass)
                break;
            // Handed over with its child; a child that was refused leaves it
            // with nobody else to dispose of it.
            if (!last) {
                DisposeToolkitObject(desk(), label);
                break;
            }
            DisposeToolkitObject(desk(), last->label);
            label->parent = this;
            last->label = label;
            changed = 1;
            break;
        }
        case CHILD_WeightedWidth:
        case CHILD_WeightedHeight:
            if (last) {
                int w = static_cast<int>(std::min<uint32>(static_cast<uint32>(d), 0x7FFF));
                (t->ti_Tag == CHILD_WeightedWidth ? last->weightedWidth : last->weightedHeight) = w;
                changed = 1;
            }
            break;
        case LAYOUT_RemoveChild: {
            auto* child = ObjectOf(reinterpret_cast<struct Object*>(d));
            auto it = std::find_if(children_.begin(), children_.end(),
                                   [&](const Child& c) { return c.object == child; });
            if (it != children_.end()) {
                Child gone = *it;
                children_.erase(it);
                last = nullptr;
                DisposeToolkitObject(desk(), gone.object);
                DisposeToolkitObject(desk(), gone.label);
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
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    if (attr == LAYOUT_Orientation) {
        StoreU32(storage, vertical_ ? LAYOUT_ORIENT_VERT : LAYOUT_ORIENT_HORIZ);
        return true;
    }
    return false;
}

const struct TextAttr* LayoutObject::Font() const { return font_.get() ? font_.get() : ToolkitObject::Font(); }

/* A child at its smallest: one row of the font high, as wide as its text (a
 * character as wide as the font is high, the shortcut's underscore not
 * shown), in its frame and the room around it. A checkbox adds its box; a
 * gadget beside its label (CHILD_Label) adds room for eight characters of
 * its own, a chooser for its longest choice and its pop-up glyph. */
int LayoutObject::SmallestSize(const Child& c, bool height) const
{
    int fh = FontHeight(Font());
    if (height)
        return fh + 6;
    std::string_view text; // views: a window's view asks this of every gadget
    int own = 0;
    const auto* g = dynamic_cast<const GadgetObject*>(c.object);
    if (g)
        text = g->text();
    if (auto* l = dynamic_cast<const LabelObject*>(c.label); l && text.empty()) {
        text = l->text();
        own = 8 * fh;
    }
    if (g && g->cls() == &checkBoxClass)
        own = kCheckBoxWidth + kSpacing;
    if (auto* chooser = dynamic_cast<const ChooserObject*>(g)) {
        // Its longest choice beside the pop-up glyph.
        std::size_t longest = 0;
        for (const std::string& c : chooser->choices())
            longest = std::max(longest, c.size());
        own = std::max(own, static_cast<int>(longest) * fh + kChooserGlyph + 2 * kFrame);
    }
    const auto shown = std::count_if(text.begin(), text.end(), [](char ch) { return ch != '_'; });
    if (shown == 0)
        return fh + 6;
    return static_cast<int>(shown) * fh + 4 * kFrame + own;
}

int LayoutObject::MinOf(const Child& c, bool height) const
{
    // Told apart by class, as BoxOf does.
    const bool sub = c.object && c.object->cls() == &layoutClass;
    return sub ? static_cast<const LayoutObject*>(c.object)->Smallest(height) : SmallestSize(c, height);
}

namespace {
/* What a LayoutMemo keeps: few entries, found by a look along each list. */
struct Memo {
    bool active = false;
    std::vector<std::pair<const ToolkitObject*, Box>> boxes;
    std::vector<std::pair<const LayoutObject*, int>> smallest[2]; // by width, by height
};
thread_local Memo memo;
} // namespace

LayoutMemo::LayoutMemo() : outer_(!memo.active) { memo.active = true; }

LayoutMemo::~LayoutMemo()
{
    if (!outer_)
        return;
    memo.active = false;
    memo.boxes.clear(); // what they hold: the room is kept for the next
    memo.smallest[0].clear();
    memo.smallest[1].clear();
}

int LayoutObject::Smallest(bool height) const
{
    auto& kept = memo.smallest[height];
    if (memo.active)
        for (const auto& [l, size] : kept)
            if (l == this)
                return size;
    int along = 0, across = 0, n = 0;
    for (const Child& c : children_) {
        int a = MinOf(c, height);
        if (height == vertical_)
            along += a;
        else
            across = std::max(across, a);
        ++n;
    }
    int size = height == vertical_ ? along + (n > 1 && spaceInner_ ? kSpacing * (n - 1) : 0) : across;
    size += spaceOuter_ ? 2 * kSpacing : 0;
    if (framed_)
        size += height ? (title_.empty() ? kFrame : FontHeight(Font()) + kFrame) + kFrame : 2 * kFrame;
    if (memo.active)
        kept.emplace_back(this, size);
    return size;
}

void LayoutObject::Place(Box own)
{
    placed_ = true;
    for (Child& c : children_) {
        c.placed = ChildBox(c.object, own);
        if (c.object->cls() == &layoutClass)
            static_cast<LayoutObject*>(c.object)->Place(c.placed);
    }
}

void LayoutObject::Unplace()
{
    placed_ = false;
    for (Child& c : children_)
        if (c.object->cls() == &layoutClass)
            static_cast<LayoutObject*>(c.object)->Unplace();
}

Box LayoutObject::PlacedBox(const ToolkitObject* child, Box own) const
{
    if (!placed_)
        return ChildBox(child, own);
    for (const Child& c : children_)
        if (c.object == child)
            return c.placed;
    return {};
}

Box LayoutObject::ChildBox(const ToolkitObject* child, Box own) const
{
    auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.object == child; });
    if (it == children_.end())
        return {};
    if (framed_) {
        int top = title_.empty() ? kFrame : FontHeight(Font()) + kFrame;
        own = {own.left + kFrame, own.top + top, std::max(0, own.width - 2 * kFrame),
               std::max(0, own.height - top - kFrame)};
    }
    int n = static_cast<int>(children_.size());
    int outer = spaceOuter_ ? kSpacing : 0, inner = spaceInner_ ? kSpacing : 0;
    Box b{own.left + outer, own.top + outer, std::max(0, own.width - 2 * outer), std::max(0, own.height - 2 * outer)};
    int span = vertical_ ? b.height : b.width, cross = vertical_ ? b.width : b.height;

    // Children of weight 0 take their smallest size; the others share what is
    // left by weight (equal weights: equal shares, the odd pixels left over at
    // the end), except that one whose share is below its smallest size takes
    // that instead, and the rest share again.
    std::vector<int> fixed(children_.size(), -1);
    int64 rest = span - inner * (n - 1), weights = 0;
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (Weight(children_[i], vertical_) == 0)
            rest -= fixed[i] = MinOf(children_[i], vertical_);
    for (bool again = true; again;) {
        again = false;
        weights = 0;
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (fixed[i] < 0)
                weights += Weight(children_[i], vertical_);
        for (std::size_t i = 0; i < children_.size() && weights > 0 && !again; ++i) {
            if (fixed[i] >= 0)
                continue;
            int least = MinOf(children_[i], vertical_);
            if (std::max<int64>(0, rest) * Weight(children_[i], vertical_) / weights < least) {
                rest -= fixed[i] = least;
                again = true;
            }
        }
    }
    rest = std::max<int64>(0, rest);
    // Where no child takes a share (all of weight 0, as a row of buttons),
    // the room left spreads them out: it goes into the gaps between them,
    // evenly, the odd pixels into the last, so the first stays at the start
    // and the last ends at the end, as the platform's layout places them.
    const bool spread = weights == 0 && n > 1;
    int pos = 0, size = 0;
    for (std::size_t i = 0;; ++i) {
        size = fixed[i] >= 0 ? fixed[i] : static_cast<int>(rest * Weight(children_[i], vertical_) / weights);
        size = std::min(size, std::max(0, span - pos));
        if (&children_[i] == &*it)
            break;
        const int64 odd = static_cast<int>(i) == n - 2 ? rest % (n - 1) : 0;
        const int gap = spread ? static_cast<int>(rest / (n - 1) + odd) : 0;
        pos += size + inner + gap;
    }
    int across = Weight(*it, !vertical_) == 0 ? std::min(cross, MinOf(*it, !vertical_)) : cross;
    if (vertical_)
        return {b.left, b.top + pos, across, size};
    return {b.left + pos, b.top, size, across};
}

/* Told apart by their class, not by RTTI: a pane asks for its box with every
 * line it shows. */
static Box FindBox(const ToolkitObject* obj)
{
    const ToolkitObject* p = obj->parent;
    if (!p) {
        if (obj->cls() == &windowClass)
            return static_cast<const WindowObject*>(obj)->InnerBox();
        return {};
    }
    if (p->cls() == &windowClass)
        return static_cast<const WindowObject*>(p)->InnerBox();
    if (p->cls() == &layoutClass) {
        // A placed layout keeps its children's boxes: its own is not needed,
        // and a pane asking with each line walks no further up.
        const auto* l = static_cast<const LayoutObject*>(p);
        return l->placed() ? l->PlacedBox(obj, {}) : l->PlacedBox(obj, BoxOf(p));
    }
    return {};
}

Box BoxOf(const ToolkitObject* obj)
{
    if (!memo.active)
        return FindBox(obj);
    for (const auto& [o, b] : memo.boxes)
        if (o == obj)
            return b;
    const Box b = FindBox(obj);
    memo.boxes.emplace_back(obj, b);
    return b;
}

static ToolkitObject* MakeLayout(Desktop& desk, const struct TagItem* tags) { return new LayoutObject(desk, tags); }
const struct Class layoutClass = {"layout.gadget", MakeLayout};

} // namespace host
