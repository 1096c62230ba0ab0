/*
 * The gadgets of settings windows and the label image. Strings given to them are
 * copied, so the program's may go at once. Numbers come and go as 32-bit words
 * (GetAttr storage is a uint32, signed numbers included); every value is held to
 * what the gadget can show: the integer's to its range, the chooser's to its
 * choices.
 */
#include "gadgets.h"
#include "window.h"

#include <algorithm>
#include <cstdio>
#include <gadgets/chooser.h>
#include <gadgets/getfont.h>
#include <gadgets/integer.h>
#include <images/label.h>

namespace host {

namespace {
// A null pointer in the tag's data gives an empty string, so a program can clear a text by passing
// 0. The result is a copy of its own, which lets Assign compare and store contents rather than
// addresses.
std::string Str(std::uintptr_t v) { return v ? std::string(reinterpret_cast<const char*>(v)) : std::string(); }
// Only the low 32 bits count. Where the tag data is 64 bits wide, 0xFFFFFFFF gives -1 whether or
// not the upper half was filled with sign bits.
int32 Int(std::uintptr_t v) { return static_cast<int32>(static_cast<uint32>(v)); }

// Raises changed when the value differs and never lowers it, so one flag can gather the outcome of
// a whole tag list.
template <class T> void Assign(T& field, T value, uint32& changed)
{
    if (field != value) {
        field = value;
        changed = 1;
    }
}
} // namespace

// ---- What all of them share ----

uint32 GadgetObject::Set(const struct TagItem* tags, struct Window*)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    uint32 changed = 0;
    while (const struct TagItem* t = NextTag(&tags)) {
        std::uintptr_t d = t->ti_Data;
        switch (t->ti_Tag) {
        case GA_ID: id_ = static_cast<uint32>(d); break;
        case GA_RelVerify: relVerify_ = d != 0; break;
        case GA_Text: Assign(text_, Str(d), changed); break;
        case GA_Disabled: Assign(disabled_, d != 0, changed); break;
        default: Apply(*t, changed); break;
        }
    }
    Settle(changed);
    return changed;
}

// The shared attributes are answered here first, so a class's GetOwn is asked only for the others.
bool GadgetObject::Get(uint32 attr, APTR storage)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    switch (attr) {
    case GA_ID:
        StoreU32(storage, id_);
        return true;
    case GA_Disabled:
        StoreU32(storage, disabled_);
        return true;
    case GA_Text:
        // The pointer leads into text_ itself, so it holds only until the text is set again or the
        // gadget is gone.
        StorePtr(storage, text_.c_str());
        return true;
    default:
        return GetOwn(attr, storage);
    }
}

// Takes no lock of its own, unlike Get, so the caller must hold the desktop's. The classes' own
// View methods start from this result and add their fields.
GadgetView GadgetObject::View() const
{
    GadgetView v;
    v.kind = kind_;
    v.id = static_cast<int>(id_);
    v.text = text_;
    v.reportsRelease = relVerify_;
    v.disabled = disabled_;
    Box b = BoxOf(this);
    v.box = {b.left, b.top, b.width, b.height};
    return v;
}

// ---- button ----

ButtonObject::ButtonObject(Desktop& desk) : GadgetObject(desk, &buttonClass, GadgetKind::Button) {}

// ---- checkbox ----

CheckBoxObject::CheckBoxObject(Desktop& desk) : GadgetObject(desk, &checkBoxClass, GadgetKind::CheckBox) {}

bool CheckBoxObject::Apply(const struct TagItem& t, uint32& changed)
{
    if (t.ti_Tag != GA_Selected)
        return false;
    // Any value but 0 selects: 2 is stored as true, and so is no change on a box already selected.
    Assign(selected_, t.ti_Data != 0, changed);
    return true;
}

bool CheckBoxObject::GetOwn(uint32 attr, APTR storage)
{
    if (attr != GA_Selected)
        return false;
    StoreU32(storage, selected_ ? 1 : 0);
    return true;
}

bool CheckBoxObject::Toggle()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    selected_ = !selected_;
    return selected_;
}

GadgetView CheckBoxObject::View() const
{
    GadgetView v = GadgetObject::View();
    v.selected = selected_;
    return v;
}

// ---- integer ----

IntegerObject::IntegerObject(Desktop& desk) : GadgetObject(desk, &integerClass, GadgetKind::Integer) {}

bool IntegerObject::Apply(const struct TagItem& t, uint32& changed)
{
    switch (t.ti_Tag) {
    // Stored as given, even outside the range, because the limits may still follow in the list.
    // Settle holds it to them afterwards.
    case INTEGER_Number: Assign(number_, Int(t.ti_Data), changed); return true;
    case INTEGER_Minimum: Assign(min_, Int(t.ti_Data), changed); return true;
    case INTEGER_Maximum: Assign(max_, Int(t.ti_Data), changed); return true;
    // A negative count becomes 0, and then Type accepts no characters at all.
    case INTEGER_MaxChars: Assign(maxChars_, std::max<int32>(0, Int(t.ti_Data)), changed); return true;
    default: return false;
    }
}

// For example, Number 200 followed by Maximum 100 leaves 200 in number_ until here, where Store
// makes it 100. It also catches a list that only narrows the range: a number of 50 under a new
// maximum of 10 becomes 10 and counts as changed.
void IntegerObject::Settle(uint32& changed)
{
    // The number may come before its range in the same list.
    int32 before = number_;
    if (Store(number_) != before)
        changed = 1;
}

// Takes 64 bits so that a number too large for 32 is held to the nearest limit instead of wrapping
// round. The lock is recursive, so Settle may call this while Set already holds it.
int32 IntegerObject::Store(int64 n)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    // A maximum below the minimum leaves only the minimum.
    number_ = static_cast<int32>(std::clamp<int64>(n, min_, std::max(min_, max_)));
    return number_;
}

// Filters the text into field, reads its digits and leaves the range to Store. Characters that are
// refused take up no room, but the minus does: with room for 3, "-1x234" gives -12.
int32 IntegerObject::Type(std::string_view typed)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    // The field takes digits and a leading minus, as many as it has room for.
    std::string field;
    for (char c : typed) {
        if (static_cast<int32>(field.size()) >= maxChars_)
            break;
        if ((c >= '0' && c <= '9') || (c == '-' && field.empty()))
            field += c;
    }
    bool negative = !field.empty() && field[0] == '-';
    std::string digits = field.substr(negative ? 1 : 0);
    // Nothing typed, or a minus alone, counts as the minimum rather than as 0.
    if (digits.empty())
        return Store(min_);
    int64 n = 0;
    // The limit is applied after each digit, so n * 10 stays well within 64 bits however long the
    // text is.
    for (char c : digits)
        n = std::min<int64>(n * 10 + (c - '0'), int64(1) << 40); // far outside any range, and no overflow
    return Store(negative ? -n : n);
}

bool IntegerObject::GetOwn(uint32 attr, APTR storage)
{
    switch (attr) {
    case INTEGER_Number: StoreU32(storage, static_cast<uint32>(number_)); return true;
    case INTEGER_Minimum: StoreU32(storage, static_cast<uint32>(min_)); return true;
    case INTEGER_Maximum: StoreU32(storage, static_cast<uint32>(max_)); return true;
    case INTEGER_MaxChars: StoreU32(storage, static_cast<uint32>(maxChars_)); return true;
    default: return false;
    }
}

GadgetView IntegerObject::View() const
{
    GadgetView v = GadgetObject::View();
    v.number = number_;
    v.minimum = min_;
    v.maximum = max_;
    v.maxChars = maxChars_;
    return v;
}

// ---- chooser ----

ChooserObject::ChooserObject(Desktop& desk) : GadgetObject(desk, &chooserClass, GadgetKind::Chooser) {}

bool ChooserObject::Apply(const struct TagItem& t, uint32& changed)
{
    switch (t.ti_Tag) {
    case CHOOSER_LabelArray: {
        std::vector<std::string> choices;
        // The array ends at a null entry. A null array gives no choices, just as an empty one
        // does.
        if (auto* labels = reinterpret_cast<const CONST_STRPTR*>(t.ti_Data))
            for (; *labels; ++labels)
                choices.push_back(*labels);
        Assign(choices_, std::move(choices), changed);
        return true;
    }
    case CHOOSER_Selected:
        Assign(selected_, static_cast<int>(Int(t.ti_Data)), changed);
        return true;
    default:
        return false;
    }
}

// This also covers a new, shorter array without a new choice: with choice 4 of five selected and
// only three labels left, Select gives 2 and the change is reported.
void ChooserObject::Settle(uint32& changed)
{
    // The choice may come before the choices in the same list.
    int before = selected_;
    if (Select(selected_) != before)
        changed = 1;
}

int ChooserObject::Select(int64 n)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    // The size is made signed before 1 is taken off, since an unsigned 0 would wrap to a huge
    // number. With no choices last is 0, so selected_ is 0 although there is nothing at that
    // index.
    int64 last = std::max<int64>(0, static_cast<int64>(choices_.size()) - 1);
    selected_ = static_cast<int>(std::clamp<int64>(n, 0, last));
    return selected_;
}

bool ChooserObject::GetOwn(uint32 attr, APTR storage)
{
    if (attr != CHOOSER_Selected)
        return false;
    StoreU32(storage, static_cast<uint32>(selected_));
    return true;
}

GadgetView ChooserObject::View() const
{
    GadgetView v = GadgetObject::View();
    v.choice = selected_;
    v.choices = choices_;
    return v;
}

// ---- getfont ----

GetFontObject::GetFontObject(Desktop& desk) : GadgetObject(desk, &getFontClass, GadgetKind::GetFont) {}

// Keeps ta_Name either null or pointing at name_, never at the caller's string. A name longer than
// 255 bytes is cut, and the copy is always terminated.
void GetFontObject::SetName(const char* name)
{
    if (!name) {
        attr_.ta_Name = nullptr;
        return;
    }
    std::snprintf(name_, sizeof name_, "%s", name);
    attr_.ta_Name = name_;
}

bool GetFontObject::Apply(const struct TagItem& t, uint32& changed)
{
    switch (t.ti_Tag) {
    case GETFONT_TextAttr:
        // A null TextAttr leaves the font as it was. A given one counts as a change even when it
        // equals the present font, as nothing is compared.
        if (auto* f = reinterpret_cast<const struct TextAttr*>(t.ti_Data)) {
            SetName(f->ta_Name);
            attr_.ta_YSize = f->ta_YSize;
            attr_.ta_Style = f->ta_Style;
            attr_.ta_Flags = f->ta_Flags;
            changed = 1;
        }
        return true;
    case GETFONT_TitleText:
        title_ = Str(t.ti_Data);
        return true;
    default:
        return false;
    }
}

bool GetFontObject::GetOwn(uint32 attr, APTR storage)
{
    if (attr != GETFONT_TextAttr)
        return false;
    // This is the live structure, not a snapshot: a later GETFONT_TextAttr or an answered request
    // shows through the same pointer.
    StorePtr(storage, &attr_);
    return true;
}

// Works in three steps: gather what the requester shows under the lock, ask without it, then lock
// again to store the answer. Giving no choice returns false and leaves the font untouched; a
// choice replaces name, size and style but keeps ta_Flags.
bool GetFontObject::Request(struct Window* window)
{
    FontRequestView v;
    {
        std::lock_guard<std::recursive_mutex> g(desk().mutex());
        v.title = title_;
        v.fontName = attr_.ta_Name ? attr_.ta_Name : "";
        v.fontSize = attr_.ta_YSize;
        if (window && window->Title)
            v.windowTitle = window->Title;
    }
    // Blocks until the person answers, without the desktop's lock.
    std::optional<Desktop::FontChoice> chosen = desk().ShowFontRequester(v);
    if (!chosen)
        return false;
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    SetName(chosen->name.c_str());
    attr_.ta_YSize = static_cast<uint16>(chosen->size);
    attr_.ta_Style = chosen->style;
    return true;
}

// The message holds the method's number first and the window second. The result is 1 only when a
// font was chosen, so the program knows to read GETFONT_TextAttr again.
std::uintptr_t GetFontObject::Method(Msg msg)
{
    if (msg[0] != GFONT_REQUEST)
        return 0;
    return Request(reinterpret_cast<struct Window*>(msg[1])) ? 1 : 0;
}

GadgetView GetFontObject::View() const
{
    GadgetView v = GadgetObject::View();
    v.fontName = attr_.ta_Name ? attr_.ta_Name : "";
    v.fontSize = attr_.ta_YSize;
    return v;
}

// ---- label ----

LabelObject::LabelObject(Desktop& desk) : ToolkitObject(desk, &labelClass) {}

// A label is no GadgetObject, so shared gadget tags such as GA_ID and GA_Text have no effect on
// it.
uint32 LabelObject::Set(const struct TagItem* tags, struct Window*)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    uint32 changed = 0;
    while (const struct TagItem* t = NextTag(&tags))
        if (t->ti_Tag == LABEL_Text)
            Assign(text_, Str(t->ti_Data), changed);
    return changed;
}

bool LabelObject::Get(uint32 attr, APTR storage)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    if (attr != LABEL_Text)
        return false;
    StorePtr(storage, text_.c_str());
    return true;
}

namespace {
// Tags are applied only once the object is complete. Set reaches the class's Apply and Settle
// through virtual calls, which from the GadgetObject constructor would still run the base versions
// and lose the class's own tags.
template <class T> ToolkitObject* Make(Desktop& desk, const struct TagItem* tags)
{
    auto* o = new T(desk);
    o->Set(tags, nullptr);
    return o;
}
} // namespace

// Each entry pairs a class name with the function that makes its objects. The constructors above
// pass the entry's address on, and the layout compares such addresses to tell labels and
// checkboxes apart, so there must be just one entry for each class.
const struct Class getFontClass = {"getfont.gadget", Make<GetFontObject>};
const struct Class buttonClass = {"button.gadget", Make<ButtonObject>};
const struct Class checkBoxClass = {"checkbox.gadget", Make<CheckBoxObject>};
const struct Class integerClass = {"integer.gadget", Make<IntegerObject>};
const struct Class chooserClass = {"chooser.gadget", Make<ChooserObject>};
const struct Class labelClass = {"label.image", Make<LabelObject>};

} // namespace host
