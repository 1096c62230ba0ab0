/* The list browser class: its lines, columns, selection and scrolling, and its view. */
#include "listbrowser.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {
constexpr int kFrame = 2;
bool IsDetach(std::uintptr_t v) { return static_cast<uint32>(v) == 0xFFFFFFFFu; }
} // namespace

namespace {
std::atomic<uint32> serials{0};
ListBrowserNode* LB(struct Node* n) { return reinterpret_cast<ListBrowserNode*>(n); }
uint32 NewSerial()
{
    uint32 s = ++serials;
    return s != 0 ? s : ++serials; // 0 marks a node nobody numbered
}
} // namespace

ListBrowserObject::ListBrowserObject(Desktop& desk, const struct TagItem* tags)
    : ToolkitObject(desk, &listBrowserClass), serial_(NewSerial())
{
    Set(tags, nullptr);
}

ListBrowserObject::~ListBrowserObject() { CheckUnchanged("as the gadget was disposed of"); }

ListBrowserObject::Ends ListBrowserObject::EndsOf(const struct List* l)
{
    Ends e;
    e.head = l->lh_Head;
    e.tail = l->lh_TailPred;
    e.second = l->lh_Head->ln_Succ;
    e.beforeTail = l->lh_TailPred->ln_Pred;
    return e;
}

void ListBrowserObject::CheckUnchanged(const char* when) const
{
    if (!labels_ || reported_ || !sys().checks() || EndsOf(labels_) == seen_)
        return;
    reported_ = true;
    sys().misuses().Record(std::string("listbrowser.gadget: its list was changed while attached (seen ") + when + ")");
}

/* Numbers the nodes from one on, from the given number; gives how many. */
uint32 ListBrowserObject::NumberFrom(struct Node* from, uint32 number)
{
    uint32 n = 0;
    for (struct Node* p = from; p->ln_Succ; p = p->ln_Succ, ++n) {
        LB(p)->numberedBy = serial_;
        LB(p)->number = number + n;
    }
    return n;
}

uint32 ListBrowserObject::CountNodes()
{
    const bool sameList = counted_ == labels_;
    counted_ = labels_;
    if (!sameList || !labels_ || IsListEmpty(labels_)) {
        cursor_ = nullptr;
        if (!labels_ || IsListEmpty(labels_))
            return 0;
    }
    struct Node* head = labels_->lh_Head;
    if (LB(head)->numberedBy != serial_) {
        cursor_ = nullptr;
        return NumberFrom(head, 0);
    }
    // Back from the end over the nodes added since, to the last one numbered.
    struct Node* last = labels_->lh_TailPred;
    uint32 added = 0;
    while (LB(last)->numberedBy != serial_) {
        last = last->ln_Pred;
        ++added;
    }
    const uint32 first = LB(head)->number, upTo = LB(last)->number;
    // The node last drawn is still there when its number is among the
    // survivors'; otherwise it may have been freed.
    if (cursor_ && (cursorNumber_ < first || cursorNumber_ > upTo))
        cursor_ = nullptr;
    if (upTo < first || upTo > UINT32_MAX - added - 1) {
        cursor_ = nullptr;
        return NumberFrom(head, 0);
    }
    NumberFrom(last->ln_Succ, upTo + 1);
    return upTo - first + 1 + added;
}

uint32 ListBrowserObject::RowsFit() const
{
    const struct TextAttr* f = Font();
    int row = (f ? f->ta_YSize : 8) + 2;
    int h = BoxOf(this).height - 2 * kFrame - (titles_ ? row : 0);
    return h > 0 ? static_cast<uint32>(h / row) : 0;
}

uint32 ListBrowserObject::MaxTop(uint32 fit) const
{
    return total_ > fit ? total_ - fit : 0;
}

uint32 ListBrowserObject::Set(const struct TagItem* tags, struct Window*)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    uint32 changed = 0;
    // The rows that fit, worked out once a call: the box is found by a walk up
    // the layout. A new font or title row changes it.
    uint32 fit = 0;
    bool fitKnown = false, refit = false;
    auto rows = [&] {
        if (!fitKnown)
            fit = RowsFit(), fitKnown = true;
        return fit;
    };
    while (const struct TagItem* t = NextTag(&tags)) {
        switch (t->ti_Tag) {
        case GA_ReadOnly:
            readOnly_ = t->ti_Data != 0;
            break;
        case LISTBROWSER_ColumnTitles:
            if (titles_ != (t->ti_Data != 0))
                changed = 1;
            titles_ = t->ti_Data != 0;
            fitKnown = false;
            refit = true;
            break;
        case LISTBROWSER_ColumnInfo:
            columns_ = reinterpret_cast<const struct ColumnInfo*>(t->ti_Data);
            changed = 1;
            break;
        case GA_TextAttr:
            font_ = reinterpret_cast<const struct TextAttr*>(t->ti_Data);
            fitKnown = false;
            refit = true;
            changed = 1;
            break;
        case LISTBROWSER_Labels:
            CheckUnchanged(IsDetach(t->ti_Data) ? "at the detach" : "at the next attach");
            reported_ = false;
            if (IsDetach(t->ti_Data)) {
                labels_ = nullptr;
            } else {
                labels_ = reinterpret_cast<struct List*>(t->ti_Data);
                seen_ = EndsOf(labels_);
                total_ = CountNodes();
                top_ = std::min(top_.load(), MaxTop(rows()));
                visible_ = rows();
            }
            changed = 1;
            break;
        case LISTBROWSER_Top:
            top_ = std::min(static_cast<uint32>(t->ti_Data), MaxTop(rows()));
            visible_ = rows();
            changed = 1;
            break;
        default:
            break;
        }
    }
    // Rows of another height, or a title row more or less: as many rows as
    // now fit are visible, the view kept at the end when it was there.
    if (refit)
        Relayout();
    return changed;
}

void ListBrowserObject::ScrollTo(uint32 top)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    visible_ = RowsFit();
    top_ = std::min(top, MaxTop(visible_));
}

void ListBrowserObject::Relayout()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    const bool atEnd = top_ + visible_ >= total_;
    const uint32 fit = RowsFit();
    top_ = atEnd ? MaxTop(fit) : std::min(top_.load(), MaxTop(fit));
    visible_ = fit;
}

bool ListBrowserObject::Get(uint32 attr, APTR storage)
{
    // The scroller's values are asked for with every line: read without the lock.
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
    default:
        break;
    }
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    switch (attr) {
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
    Box b = BoxOf(this);
    v.box = {b.left, b.top, b.width, b.height};
    const struct TextAttr* font = Font();
    v.rowHeight = (font ? font->ta_YSize : 8) + 2;
    if (columns_ && columns_[0].ci_Width != -1 && columns_[0].ci_Title)
        v.columnTitle = columns_[0].ci_Title;
    v.titlesShown = titles_;
    v.readOnly = readOnly_;
    CheckUnchanged("as it was drawn");
    v.attached = labels_ != nullptr;
    v.top = top_;
    v.total = total_;
    v.visible = visible_;
    if (const struct TextAttr* f = Font()) {
        v.fontName = f->ta_Name ? f->ta_Name : "";
        v.fontSize = f->ta_YSize;
    }
    if (labels_) {
        uint32 fit = RowsFit(), top = top_, total = total_, end = std::min(top + fit, total);
        if (top < end) {
            struct Node* p = NodeAt(top);
            cursor_ = p;
            cursorNumber_ = LB(labels_->lh_Head)->number + top;
            v.rows.reserve(end - top);
            for (uint32 i = top; i < end && p->ln_Succ; ++i, p = p->ln_Succ) {
                const char* t = TextOf(LB(p));
                v.rows.emplace_back(t ? t : "");
            }
        }
    }
    return v;
}

struct Node* ListBrowserObject::NodeAt(uint32 i) const
{
    // Distances from the head, the tail and the cursor; the nearest is walked.
    const uint32 total = total_;
    uint32 best = i;
    int from = 0; // 0 the head, 1 the tail, 2 the cursor
    if (total - 1 - i < best)
        best = total - 1 - i, from = 1;
    int64_t delta = 0;
    if (cursor_) {
        delta = static_cast<int64_t>(LB(labels_->lh_Head)->number) + i - cursorNumber_;
        if (static_cast<uint64_t>(delta < 0 ? -delta : delta) < best)
            from = 2;
    }
    struct Node* p = nullptr;
    switch (from) {
    case 0:
        p = labels_->lh_Head;
        for (uint32 k = 0; k < i && p->ln_Succ->ln_Succ; ++k)
            p = p->ln_Succ;
        break;
    case 1:
        p = labels_->lh_TailPred;
        for (uint32 k = total - 1; k > i && p->ln_Pred->ln_Pred; --k)
            p = p->ln_Pred;
        break;
    default:
        p = cursor_;
        for (; delta > 0 && p->ln_Succ->ln_Succ; --delta)
            p = p->ln_Succ;
        for (; delta < 0 && p->ln_Pred->ln_Pred; ++delta)
            p = p->ln_Pred;
        break;
    }
    return p;
}

static ToolkitObject* MakeListBrowser(Desktop& desk, const struct TagItem* tags)
{
    return new ListBrowserObject(desk, tags);
}
const struct Class listBrowserClass = {"listbrowser.gadget", MakeListBrowser};

} // namespace host
