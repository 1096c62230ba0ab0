#ifndef HOST_TOOLKIT_OBJECT_H
#define HOST_TOOLKIT_OBJECT_H
/*
 * The toolkit's objects on the host. A program's Object* is a ToolkitObject*;
 * a program's Class* is a ToolkitClass, one per class, which makes objects.
 * Attributes arrive as tag lists; methods as messages of pointer-sized words.
 */
#include "../desktop/Desktop.h"
#include "../system/host.h"

#include <atomic>
#include <intuition/classusr.h>
#include <string>

namespace host {
class ToolkitObject;
}

struct Class {
    const char* name; // "window.class", ...
    host::ToolkitObject* (*make)(host::Desktop& desk, const struct TagItem* tags);
};

namespace host {

class ToolkitObject {
public:
    ToolkitObject(Desktop& desk, const struct Class* cls) : desk_(desk), cls_(cls) {}
    virtual ~ToolkitObject() = default;

    /* Applies attributes; not 0 when the look has changed and a redraw is due.
     * window is the window showing the object, or NULL (then nothing is drawn). */
    virtual uint32 Set(const struct TagItem* tags, struct Window* window) { return 0; }
    /* Stores the attribute's value; false for an attribute the class lacks. */
    virtual bool Get(uint32 attr, APTR storage) { return false; }
    virtual std::uintptr_t Method(Msg msg) { return 0; }

    /* Set by a class that tells the desktop of its changes itself (and of
     * none when nothing shows differently): Intuition then does not. */
    bool announcesChanges = false;
    /* The layout or window that owns this object, which disposes of it. */
    ToolkitObject* parent = nullptr;
    /* Told of a change that wants a redraw, with its window given (a set that
     * answered not 0, a layout rethought without refresh), and not drawn
     * since: as on the platform, where the caller has it drawn (RethinkLayout
     * with refresh), the window goes on showing its old look until then.
     * Atomic: a pane's rethink takes no lock. A flag read for the view,
     * ordering nothing: stored relaxed, a plain store, not a locked one. */
    std::atomic<bool> undrawn{false};
    /* The font the object draws with: its own, else its parent's. */
    virtual const struct TextAttr* Font() const { return parent ? parent->Font() : nullptr; }

    Desktop& desk() const { return desk_; }
    const struct Class* cls() const { return cls_; }
    System& sys() const { return desk_.sys(); }

private:
    Desktop& desk_;
    const struct Class* cls_;
};

/* A font as a gadget holds it once given: the platform's gadgets and layouts
 * open the font that GA_TextAttr names when it is set, and keep it, so that a
 * change to the caller's TextAttr afterwards shows only once it is set again. */
class HeldFont {
public:
    HeldFont() = default;
    HeldFont(const HeldFont&) = delete;
    HeldFont& operator=(const HeldFont&) = delete;
    void Set(const struct TextAttr* f)
    {
        held_ = f != nullptr;
        if (!held_)
            return;
        name_ = f->ta_Name ? f->ta_Name : "";
        attr_ = *f;
        attr_.ta_Name = name_.data();
    }
    const struct TextAttr* get() const { return held_ ? &attr_ : nullptr; }

private:
    bool held_ = false;
    std::string name_;
    struct TextAttr attr_ = {};
};

inline ToolkitObject* ObjectOf(struct Object* o) { return reinterpret_cast<ToolkitObject*>(o); }
inline struct Object* AsObject(ToolkitObject* o) { return reinterpret_cast<struct Object*>(o); }

/* Creation and disposal as Intuition does them: counted per class, subject to
 * the "NewObject" fault (by class name). Disposal of a parent disposes of its
 * children through this too. */
struct Object* MakeObject(Desktop& desk, const struct Class* cls, const struct TagItem* tags);
void DisposeToolkitObject(Desktop& desk, ToolkitObject* obj);

/* Stores a value for GetAttr: numbers as uint32, pointers as pointers. */
inline void StoreU32(APTR storage, uint32 v) { *static_cast<uint32*>(storage) = v; }
inline void StorePtr(APTR storage, const void* p) { *static_cast<const void**>(storage) = p; }

/* The classes of the toolkit, for their libraries' GetClass. */
extern const struct Class windowClass;
extern const struct Class layoutClass;
extern const struct Class listBrowserClass;
extern const struct Class arexxClass;
extern const struct Class requesterClass;
extern const struct Class getFontClass;
extern const struct Class buttonClass;
extern const struct Class checkBoxClass;
extern const struct Class integerClass;
extern const struct Class chooserClass;
extern const struct Class labelClass;

} // namespace host

#endif
