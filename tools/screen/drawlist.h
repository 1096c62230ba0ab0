#ifndef QVSCREEN_DRAWLIST_H
#define QVSCREEN_DRAWLIST_H
/*
 * What one Draw of the pixel screen draws, as a list of typed commands in the
 * elements of the screen they belong to (the bar, a window's frame, a pane's
 * row, a gadget, ...). The renderer writes the list in a pass that paints
 * nothing; the damage engine (damage.h) compares it with the last Draw's.
 *
 * A command holds everything its painting reads (what, where, pen, font size,
 * face and text) and paints within its box, so that two equal commands paint
 * the same pixels: what the damage engine relies on.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

/* A box on the surface, in pixels. */
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

/* Whether two boxes share a pixel. */
inline bool Meet(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/* The smallest box holding both; an empty one holds nothing. */
inline Rect Union(const Rect& a, const Rect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int x = a.x < b.x ? a.x : b.x, y = a.y < b.y ? a.y : b.y;
    const int x1 = a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
    const int y1 = a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
    return {x, y, x1 - x, y1 - y};
}

/* One primitive the renderer paints. */
struct Command {
    enum class Op : uint8_t {
        Fill,  // the box in the pen
        Ghost, // every other pixel of the box in the pen
        Text,  // the text in the pen, its row's top at the box's, clipped to the box
    };
    Op op = Op::Fill;
    uint32_t pen = 0; // 0xRRGGBB
    Rect box;
    // Text only (0 and empty otherwise), so that a fill is not told from
    // another by the font it happened to be drawn under.
    int fontSize = 0;
    int32_t face = 0; // the face's number: a font changed is a change drawn
    std::string text;

    /* Whether o is this command dy pixels lower, painting the same pixels
     * there: the one comparison of commands, which operator== asks with dy 0.
     * A ghost's checkerboard keeps to the surface's own pixels, so moved by
     * an odd dy it is another. */
    bool Matches(const Command& o, int dy = 0) const
    {
        return op == o.op && (op != Op::Ghost || dy % 2 == 0) && pen == o.pen && box.x == o.box.x && box.y + dy == o.box.y && box.width == o.box.width &&
               box.height == o.box.height && fontSize == o.fontSize && face == o.face && text == o.text;
    }
    bool operator==(const Command& o) const { return Matches(o); }
};

/* A pane's rows: shown rows of pitch pixels from the top of area. */
struct Band {
    Rect area;
    int pitch = 0;
    std::size_t shown = 0;
    bool operator==(const Band&) const = default;
};

/* An element of the screen, named by its place: "s0/w1/p0/r3" is row 3 of
 * pane 0 of the second window from the back. */
struct Element {
    std::string id;
    std::vector<Command> commands;
    Rect box;                 // what they cover
    std::optional<Band> band; // a pane's
    bool parts = false;       // it holds elements of its own
    bool late = false;        // it drew after one of them
};

/* The elements of one Draw in the order they were drawn, each before the
 * elements it holds. */
class DrawList {
public:
    /* An element inside the one open (kind and number make its name), open
     * until Leave. */
    void Enter(char kind, std::size_t n)
    {
        std::string id;
        if (!open_.empty()) {
            elements_[open_.back()].parts = true;
            id = elements_[open_.back()].id + "/";
        }
        id += kind;
        id += std::to_string(n);
        Element& e = elements_.emplace_back();
        e.id = std::move(id);
        open_.push_back(elements_.size() - 1);
    }
    void Leave() { open_.pop_back(); }
    /* A command of the element open. */
    void Add(Command c)
    {
        Element& e = elements_[open_.back()];
        e.box = Union(e.box, c.box);
        e.late = e.late || e.parts;
        e.commands.push_back(std::move(c));
    }
    /* The open element is a pane with these rows. */
    void SetBand(const Band& band) { elements_[open_.back()].band = band; }
    void Clear()
    {
        elements_.clear();
        open_.clear();
    }
    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
    std::vector<std::size_t> open_; // innermost last
};

} // namespace qs

#endif
