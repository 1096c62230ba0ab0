/* The list browser class: its lines, columns, selection and scrolling, and its view. */
#include "listbrowser.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {
constexpr int kFrame = 2;
// Compares the low 32 bits only, so ~0 is recognised whether it was passed as a 32-bit or a 64-bit
// value.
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

/* The path of every line is made one function (no frame for each step): the
 * steps below are inlined into Set, their slow ends kept out of line. */
#define LB_INLINE [[gnu::always_inline]] inline

ListBrowserObject::ListBrowserObject(Desktop& desk, const struct TagItem* tags)
    : ToolkitObject(desk, &listBrowserClass), serial_(NewSerial())
{
    announcesChanges = true;
    Set(tags, nullptr);
}

ListBrowserObject::~ListBrowserObject() { CheckUnchanged(Labels(), "as the gadget was disposed of"); }

ListBrowserObject::Ends ListBrowserObject::EndsOf(const struct List* l)
{
    // An empty list needs no special case: its head and tail pointers then lead into the list
    // header, which still reads as a node at either end.
    Ends e;
    e.head = l->lh_Head;
    e.tail = l->lh_TailPred;
    e.second = l->lh_Head->ln_Succ;
    e.beforeTail = l->lh_TailPred->ln_Pred;
    return e;
}

void ListBrowserObject::CheckEnds(const struct List* list, const char* when) const
{
    if (reported_.load(std::memory_order_relaxed) || EndsOf(list) == seen_)
        return;
    if (reported_.exchange(true, std::memory_order_relaxed))
        return;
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

LB_INLINE uint32 ListBrowserObject::CountNodes(struct List* labels)
{
    // What a line changes: a node more at the tail of the list counted last
    // time, and perhaps one fewer at its head. Anything else is counted below.
    struct Node* const head = labels->lh_Head;
    struct Node* const last = labels->lh_TailPred;
    if (counted_ == labels && head->ln_Succ && LB(head)->numberedBy == serial_ && LB(last)->numberedBy != serial_) {
        struct Node* const before = last->ln_Pred;
        const uint32 first = LB(head)->number;
        if (before->ln_Pred && LB(before)->numberedBy == serial_ && LB(before)->number >= first &&
            LB(before)->number < UINT32_MAX - 1) {
            const uint32 upTo = LB(before)->number;
            if (cursor_ && (cursorNumber_ < first || cursorNumber_ > upTo))
                cursor_ = nullptr;
            LB(last)->numberedBy = serial_;
            LB(last)->number = upTo + 1;
            return upTo - first + 2;
        }
    }
    return CountNodesWhole(labels);
}

uint32 ListBrowserObject::CountNodesWhole(struct List* labels)
{
    const bool sameList = counted_ == labels;
    counted_ = labels;
    if (!sameList || !labels || IsListEmpty(labels)) {
        cursor_ = nullptr;
        if (!labels || IsListEmpty(labels))
            return 0;
    }
    struct Node* head = labels->lh_Head;
    if (LB(head)->numberedBy != serial_) {
        cursor_ = nullptr;
        return NumberFrom(head, 0);
    }
    // Back from the end over the nodes added since, to the last one numbered.
    struct Node* last = labels->lh_TailPred;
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
    // With an 8-pixel font a row is 10 high; a box of 104 less the frame's 4 and a title row
    // leaves 90, so 9 rows. A box too small for its frame gives 0.
    int h = BoxOf(this).height - 2 * kFrame - (titles_ ? row : 0);
    return h > 0 ? static_cast<uint32>(h / row) : 0;
}

LB_INLINE uint32 ListBrowserObject::Fit()
{
    if (fitAt_.load(std::memory_order_acquire) == desk().LayoutCount())
        return fit_.load(std::memory_order_relaxed);
    return Refit();
}

uint32 ListBrowserObject::Refit()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    // Boxes change under the lock, each followed by a new count.
    const unsigned long at = desk().LayoutCount();
    const uint32 fit = RowsFit();
    fit_.store(fit, std::memory_order_relaxed);
    fitAt_.store(at, std::memory_order_release);
    return fit;
}

LB_INLINE uint32 ListBrowserObject::MaxTop(uint32 fit) const
{
    const uint32 total = total_.load(std::memory_order_relaxed);
    return total > fit ? total - fit : 0;
}

LB_INLINE void ListBrowserObject::Detach()
{
    const std::uintptr_t was = word_.exchange(0, std::memory_order_acq_rel);
    if (was & kDrawing) {
        // A drawer is in the list: it holds the desktop's lock until it is out.
        std::lock_guard<std::recursive_mutex> g(desk().mutex());
    }
}

LB_INLINE void ListBrowserObject::Attach(struct List* l, bool setTop, uint32 top)
{
    if (word_.load(std::memory_order_relaxed) != 0)
        Detach(); // one list in place of another: the old one out of the drawer's hands first
    if (sys().checks()) {
        reported_.store(false, std::memory_order_relaxed);
        seen_ = EndsOf(l);
    }
    const uint32 total = CountNodes(l);
    total_.store(total, std::memory_order_relaxed);
    const uint32 fit = Fit(), maxTop = total > fit ? total - fit : 0, was = top_.load(std::memory_order_relaxed);
    const uint32 now = std::min(setTop ? top : was, maxTop);
    if (now != was)
        top_.store(now, std::memory_order_relaxed);
    if (visible_.load(std::memory_order_relaxed) != fit)
        visible_.store(fit, std::memory_order_relaxed);
    word_.store(reinterpret_cast<std::uintptr_t>(l), std::memory_order_release);
}

LB_INLINE uint32 ListBrowserObject::SetLabels(std::uintptr_t v, bool withTop, uint32 top)
{
    struct List* old = Labels();
    if (IsDetach(v)) {
        CheckUnchanged(old, "at the detach");
        Detach();
        if (!withTop)
            return 0; // nothing new to draw
        top_.store(std::min(top, MaxTop(Fit())), std::memory_order_relaxed);
    } else {
        CheckUnchanged(old, "at the next attach");
        Attach(reinterpret_cast<struct List*>(v), withTop, top);
    }
    desk().RowsChanged();
    // A layout while the rows were worked out: work them out again as it left them.
    if (fitAt_.load(std::memory_order_acquire) != desk().LayoutCount())
        Relayout();
    return 1;
}

uint32 ListBrowserObject::Set(const struct TagItem* tags, struct Window* window)
{
    // A lone LISTBROWSER_Labels, or Labels then Top: the detach and attach of
    // a line, without the desktop's lock or a walk of the tags.
    if (tags && tags[0].ti_Tag == LISTBROWSER_Labels) {
        if (tags[1].ti_Tag == TAG_DONE)
            return SetLabels(tags[0].ti_Data, false, 0);
        if (tags[1].ti_Tag == LISTBROWSER_Top && tags[2].ti_Tag == TAG_DONE)
            return SetLabels(tags[0].ti_Data, true, static_cast<uint32>(tags[1].ti_Data));
    }
    return SetTags(tags, window);
}

uint32 ListBrowserObject::SetTags(const struct TagItem* tags, struct Window*)
{
    uint32 changed = 0;
    {
        std::lock_guard<std::recursive_mutex> g(desk().mutex());
        bool refit = false;
        while (const struct TagItem* t = NextTag(&tags)) {
            switch (t->ti_Tag) {
            case GA_ReadOnly:
                readOnly_ = t->ti_Data != 0;
                break;
            case LISTBROWSER_ColumnTitles:
                if (titles_ != (t->ti_Data != 0))
                    changed = 1;
                titles_ = t->ti_Data != 0;
                refit = true;
                break;
            case LISTBROWSER_ColumnInfo:
                columns_ = reinterpret_cast<const struct ColumnInfo*>(t->ti_Data);
            columnCount_ = 1;
            if (columns_) {
                constexpr uint16 kMostColumns = 64;
                uint16 n = 0;
                while (n < kMostColumns && columns_[n].ci_Width != -1)
                    ++n;
                if (n == kMostColumns)
                    sys().misuses().Record("listbrowser.gadget: a ColumnInfo without its end (a width of -1)");
                columnCount_ = n;
            }
                changed = 1;
                break;
            case GA_TextAttr:
                font_.Set(reinterpret_cast<const struct TextAttr*>(t->ti_Data));
                refit = true;
                changed = 1;
                break;
            case LISTBROWSER_Labels: {
                struct List* old = Labels();
                if (IsDetach(t->ti_Data)) {
                    CheckUnchanged(old, "at the detach");
                    Detach();
                } else {
                    CheckUnchanged(old, "at the next attach");
                    // Rows of another height or a title row more, set before in
                    // this list, count from here on.
                    desk().LaidOut();
                    Attach(reinterpret_cast<struct List*>(t->ti_Data), false, 0);
                    changed = 1;
                }
                break;
            }
            case LISTBROWSER_Top:
                desk().LaidOut();
                top_.store(std::min(static_cast<uint32>(t->ti_Data), MaxTop(Fit())), std::memory_order_relaxed);
                visible_.store(Fit(), std::memory_order_relaxed);
                changed = 1;
                break;
            default:
                break;
            }
        }
        // Rows of another height, or a title row more or less: as many rows as
        // now fit are visible, the view kept at the end when it was there.
        if (refit) {
            desk().LaidOut();
            Relayout();
        }
    }
    desk().Changed();
    return changed;
}

void ListBrowserObject::ScrollTo(uint32 top)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    const uint32 fit = RowsFit();
    visible_.store(fit, std::memory_order_relaxed);
    top_.store(std::min(top, MaxTop(fit)), std::memory_order_relaxed);
}

void ListBrowserObject::Relayout()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    const uint32 top = top_.load(std::memory_order_relaxed);
    const bool atEnd = top + visible_.load(std::memory_order_relaxed) >= total_.load(std::memory_order_relaxed);
    const uint32 fit = RowsFit();
    top_.store(atEnd ? MaxTop(fit) : std::min(top, MaxTop(fit)), std::memory_order_relaxed);
    visible_.store(fit, std::memory_order_relaxed);
}

bool ListBrowserObject::Get(uint32 attr, APTR storage)
{
    // The scroller's values are asked for with every line: read without the lock.
    switch (attr) {
    case LISTBROWSER_Top:
    case LISTBROWSER_VPropTop:
        StoreU32(storage, top_.load(std::memory_order_relaxed));
        return true;
    case LISTBROWSER_VPropTotal:
        StoreU32(storage, total_.load(std::memory_order_relaxed));
        return true;
    case LISTBROWSER_VPropVisible:
        StoreU32(storage, visible_.load(std::memory_order_relaxed));
        return true;
    case LISTBROWSER_Labels:
        StorePtr(storage, Labels());
        return true;
    default:
        return GetLocked(attr, storage);
    }
}

bool ListBrowserObject::GetLocked(uint32 attr, APTR storage)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    switch (attr) {
    case LISTBROWSER_ColumnTitles:
        StoreU32(storage, titles_);
        return true;
    default:
        return false;
    }
}

const struct TextAttr* ListBrowserObject::Font() const { return font_.get() ? font_.get() : ToolkitObject::Font(); }

PaneView ListBrowserObject::View() const
{
    // Drawn under the desktop's lock, which a detach waits on when it finds
    // the drawer in the list.
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    PaneView v;
    Box b = BoxOf(this);
    v.box = {b.left, b.top, b.width, b.height};
    const struct TextAttr* font = Font();
    v.rowHeight = (font ? font->ta_YSize : 8) + 2;
    if (columns_ && columns_[0].ci_Width != -1 && columns_[0].ci_Title)
        v.columnTitle = columns_[0].ci_Title;
    v.titlesShown = titles_;
    v.readOnly = readOnly_;
    std::uintptr_t w = word_.load(std::memory_order_acquire);
    const bool held = w != 0 && word_.compare_exchange_strong(w, w | kDrawing, std::memory_order_acq_rel);
    struct List* labels = held ? reinterpret_cast<struct List*>(w) : nullptr;
    CheckUnchanged(labels, "as it was drawn");
    v.attached = labels != nullptr;
    v.top = top_.load(std::memory_order_relaxed);
    v.total = total_.load(std::memory_order_relaxed);
    v.visible = visible_.load(std::memory_order_relaxed);
    if (const struct TextAttr* f = Font()) {
        v.fontName = f->ta_Name ? f->ta_Name : "";
        v.fontSize = f->ta_YSize;
    }
    if (labels) {
        uint32 fit = RowsFit(), top = v.top, total = v.total, end = std::min(top + fit, total);
        if (top < end) {
            struct Node* p = NodeAt(labels, top, total);
            cursor_ = p;
            cursorNumber_ = LB(labels->lh_Head)->number + top;
            v.rows.reserve(end - top);
            for (uint32 i = top; i < end && p->ln_Succ; ++i, p = p->ln_Succ) {
                if (LB(p)->columns < columnCount_ && !columnsReported_) {
                    columnsReported_ = true;
                    sys().misuses().Record("listbrowser.gadget: a node of " + std::to_string(LB(p)->columns) +
                                           " column(s) shown with a ColumnInfo of " + std::to_string(columnCount_));
                }
                const char* t = TextOf(LB(p));
                v.rows.emplace_back(t ? t : "");
            }
        }
        // Out of the list; a detach meanwhile took the word and waits on the lock.
        std::uintptr_t drawing = w | kDrawing;
        word_.compare_exchange_strong(drawing, w, std::memory_order_release);
    }
    return v;
}

struct Node* ListBrowserObject::NodeAt(struct List* labels, uint32 i, uint32 total) const
{
    // Distances from the head, the tail and the cursor; the nearest is walked.
    uint32 best = i;
    int from = 0; // 0 the head, 1 the tail, 2 the cursor
    if (total - 1 - i < best)
        best = total - 1 - i, from = 1;
    int64_t delta = 0;
    if (cursor_) {
        delta = static_cast<int64_t>(LB(labels->lh_Head)->number) + i - cursorNumber_;
        if (static_cast<uint64_t>(delta < 0 ? -delta : delta) < best)
            from = 2;
    }
    struct Node* p = nullptr;
    switch (from) {
    case 0:
        p = labels->lh_Head;
        for (uint32 k = 0; k < i && p->ln_Succ->ln_Succ; ++k)
            p = p->ln_Succ;
        break;
    case 1:
        p = labels->lh_TailPred;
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

std::vector<std::string> ListBrowserObject::RowTexts(uint32 first, uint32 last) const
{
    // Read as a drawer reads the list: under the desktop's lock, the word marked.
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    std::vector<std::string> out;
    std::uintptr_t w = word_.load(std::memory_order_acquire);
    if (w == 0 || !word_.compare_exchange_strong(w, w | kDrawing, std::memory_order_acq_rel))
        return out;
    const auto* labels = reinterpret_cast<const struct List*>(w);
    uint32 i = 0;
    for (struct Node* p = labels->lh_Head; p->ln_Succ && i <= last; p = p->ln_Succ, ++i)
        if (i >= first) {
            const char* t = TextOf(LB(p));
            out.emplace_back(t ? t : "");
        }
    std::uintptr_t drawing = w | kDrawing;
    word_.compare_exchange_strong(drawing, w, std::memory_order_release);
    return out;
}

} // namespace host
