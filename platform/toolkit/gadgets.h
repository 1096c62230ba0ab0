#ifndef HOST_TOOLKIT_GADGETS_H
#define HOST_TOOLKIT_GADGETS_H
/*
 * The gadgets of settings windows (button, checkbox, integer, chooser, getfont)
 * and the label image. Their state is read and changed with the desktop locked:
 * by the program through SetAttrs and GetAttr, by the person through the
 * desktop's inputs, and shown in the desktop's views.
 */
#include "Object.h"

#include <cstdint>
#include <graphics/text.h>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class GadgetObject : public ToolkitObject {
public:
    uint32 Set(const struct TagItem* tags, struct Window* window) final;
    bool Get(uint32 attr, APTR storage) final;

    GadgetKind kind() const { return kind_; }
    uint32 id() const { return id_; }
    bool reportsRelease() const { return relVerify_; }
    bool disabled() const { return disabled_; }
    const std::string& text() const { return text_; }
    /* What it shows of its own; text and group come from where it sits. */
    virtual GadgetView View() const;

protected:
    GadgetObject(Desktop& desk, const struct Class* cls, GadgetKind kind) : ToolkitObject(desk, cls), kind_(kind) {}
    /* A tag of the class's own: false for one it does not know. */
    virtual bool Apply(const struct TagItem& t, uint32& changed) { return false; }
    /* Once a whole tag list is applied, whatever order its values came in. */
    virtual void Settle(uint32& changed) {}
    virtual bool GetOwn(uint32 attr, APTR storage) { return false; }

private:
    GadgetKind kind_;
    uint32 id_ = 0;
    bool relVerify_ = false, disabled_ = false;
    std::string text_;
};

/* A button shows its GA_Text and nothing more. */
class ButtonObject : public GadgetObject {
public:
    explicit ButtonObject(Desktop& desk);
};

class CheckBoxObject : public GadgetObject {
public:
    explicit CheckBoxObject(Desktop& desk);
    bool selected() const { return selected_; }
    /* The person's click; gives the new state. */
    bool Toggle();
    GadgetView View() const override;

private:
    bool Apply(const struct TagItem& t, uint32& changed) override;
    bool GetOwn(uint32 attr, APTR storage) override;
    bool selected_ = false;
};

class IntegerObject : public GadgetObject {
public:
    explicit IntegerObject(Desktop& desk);
    int32 maxChars() const { return maxChars_; }
    /* Stores a number held to the range; gives what is stored. */
    int32 Store(int64 n);
    /* The person types into the field, replacing what is there. */
    int32 Type(std::string_view typed);
    GadgetView View() const override;

private:
    bool Apply(const struct TagItem& t, uint32& changed) override;
    void Settle(uint32& changed) override;
    bool GetOwn(uint32 attr, APTR storage) override;
    int32 number_ = 0, min_ = INT32_MIN, max_ = INT32_MAX, maxChars_ = 10;
};

class ChooserObject : public GadgetObject {
public:
    explicit ChooserObject(Desktop& desk);
    /* Sets the choice held to those there are; gives it. */
    int Select(int64 n);
    GadgetView View() const override;
    const std::vector<std::string>& choices() const { return choices_; }

private:
    bool Apply(const struct TagItem& t, uint32& changed) override;
    void Settle(uint32& changed) override;
    bool GetOwn(uint32 attr, APTR storage) override;
    std::vector<std::string> choices_;
    int selected_ = 0;
};

class GetFontObject : public GadgetObject {
public:
    explicit GetFontObject(Desktop& desk);
    std::uintptr_t Method(Msg msg) override;
    GadgetView View() const override;

private:
    bool Apply(const struct TagItem& t, uint32& changed) override;
    bool GetOwn(uint32 attr, APTR storage) override;
    void SetName(const char* name);
    bool Request(struct Window* window);
    /* What GetAttr hands out: the program reads it after the call. */
    struct TextAttr attr_ {};
    char name_[256] = {};
    std::string title_;
};

class LabelObject : public ToolkitObject {
public:
    explicit LabelObject(Desktop& desk);
    uint32 Set(const struct TagItem* tags, struct Window* window) override;
    bool Get(uint32 attr, APTR storage) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

} // namespace host

#endif
