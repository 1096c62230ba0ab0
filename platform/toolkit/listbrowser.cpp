#include "listbrowser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {
constexpr int kFrame = 2;
bool IsDetach(std::uintptr_t v) { return static_cast<uint32>(v) == 0xFFFFFFFFu; }
} // namespace

ListBrowserObject::ListBrowserObject(Desktop& desk, const struct TagItem* tags)
    : ToolkitObject(desk, &listBrowserClass)
{
    Set(tags, nullptr);
}

uint32 ListBrowserObject::CountNodes() const
{
    uint32 n = 0;
    if (labels_)
        for (struct Node* p = labels_->lh_Head; p->ln_Succ; p = p->ln_Succ)
            ++n;
    return n;
}

uint32 ListBrowserObject::RowsFit() const
{
    const struct TextAttr* f = Font();
    int row = (f ? f->ta_YSize : 8) + 2;
    int h = BoxOf(this).height - 2 * kFrame - (titles_ ? row : 0);
    return h > 0 ? static_cast<uint32>(h / row) : 0;
}

uint32 ListBrowserObject::MaxTop() const
{
    uint32 fit = RowsFit();
    return total_ > fit ? total_ - fit : 0;
}

uint32 ListBrowserObject::Set(const struct TagItem* tags, struct Window*)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    uint32 changed = 0;
    while (const struct TagItem* t = NextTag(&tags)) {
        switch (t->ti_Tag) {
        case GA_ReadOnly:
            readOnly_ = t->ti_Data != 0;
            break;
        case LISTBROWSER_ColumnTitles:
            if (titles_ != (t->ti_Data != 0))
                changed = 1;
            titles_ = t->ti_Data != 0;
            break;
        case LISTBROWSER_ColumnInfo:
            columns_ = reinterpret_cast<const struct ColumnInfo*>(t->ti_Data);
            changed = 1;
            break;
        case GA_TextAttr:
            font_ = reinterpret_cast<const struct TextAttr*>(t->ti_Data);
            changed = 1;
            break;
        case LISTBROWSER_Labels:
            if (IsDetach(t->ti_Data)) {
                labels_ = nullptr;
            } else {
                labels_ = reinterpret_cast<struct List*>(t->ti_Data);
                total_ = CountNodes();
                top_ = std::min(top_, MaxTop());
                visible_ = RowsFit();
            }
            changed = 1;
            break;
        case LISTBROWSER_Top:
            top_ = std::min(static_cast<uint32>(t->ti_Data), MaxTop());
            visible_ = RowsFit();
            changed = 1;
            break;
        default:
            break;
        }
    }
    return changed;
}

void ListBrowserObject::ScrollTo(uint32 top)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    top_ = std::min(top, MaxTop());
    visible_ = RowsFit();
}

void ListBrowserObject::Relayout()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    const bool atEnd = top_ + visible_ >= total_;
    top_ = atEnd ? MaxTop() : std::min(top_, MaxTop());
    visible_ = RowsFit();
}

bool ListBrowserObject::Get(uint32 attr, APTR storage)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    switch (attr) {
    case LISTBROWSER_Top:
    case LISTBROWSER_VPropTop:
        StoreU32(storage, top_);
        return true;
    case LISTBROWSER_VPropTotal:
        StoreU32(storage, total_);
        return true;
    case LISTBROWSER_VPropVisible:
        StoreU32(storage, visible_);
        return true;
    case LISTBROWSER_ColumnTitles:
        StoreU32(storage, titles_);
        return true;
    case LISTBROWSER_Labels:
        StorePtr(storage, labels_);
        return true;
    default:
        return false;
    }
}

const struct TextAttr* ListBrowserObject::Font() const { return font_ ? font_ : ToolkitObject::Font(); }

PaneView ListBrowserObject::View() const
{
    PaneView v;
    if (columns_ && columns_[0].ci_Width != -1 && columns_[0].ci_Title)
        v.columnTitle = columns_[0].ci_Title;
    v.titlesShown = titles_;
    v.attached = labels_ != nullptr;
    v.top = top_;
    v.total = total_;
    v.visible = visible_;
    if (const struct TextAttr* f = Font()) {
        v.fontName = f->ta_Name ? f->ta_Name : "";
        v.fontSize = f->ta_YSize;
    }
    if (labels_) {
        uint32 fit = RowsFit(), i = 0;
        for (struct Node* p = labels_->lh_Head; p->ln_Succ; p = p->ln_Succ, ++i)
            if (i >= top_ && i < top_ + fit)
                v.rows.push_back(reinterpret_cast<ListBrowserNode*>(p)->text ? reinterpret_cast<ListBrowserNode*>(p)->text : "");
    }
    return v;
}

static ToolkitObject* MakeListBrowser(Desktop& desk, const struct TagItem* tags)
{
    return new ListBrowserObject(desk, tags);
}
const struct Class listBrowserClass = {"listbrowser.gadget", MakeListBrowser};

} // namespace host
