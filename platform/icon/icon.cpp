/*
 * icon.library: icon files (name + ".info") and their tool types.
 *
 * An icon file is read whole and then taken apart with every size checked
 * against what is left: files come from anywhere, and a damaged one must give
 * NULL, never a read past its end or an allocation its numbers ask for (an
 * image's planes are kept only once they are found in the file). What
 * programs use is kept, and the classic images, which Workbench draws.
 *
 * A DiskObject is one block of the shared arena: the structure, the tool type
 * array, the images and every string after them, so that FreeDiskObject frees
 * it at once and nothing of it can be left behind.
 */
#include "../system/host.h"

#include <interfaces/icon.h>
#include <intuition/intuition.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace host {

namespace {

/* Far more than any icon with colour images needs; a larger file is not one. */
constexpr std::uintmax_t kMaxIconFile = 16u << 20;

constexpr std::size_t kHeaderSize = 78;
constexpr std::size_t kDrawerDataSize = 56;
constexpr std::size_t kImageHeaderSize = 20;
constexpr std::size_t kDrawerExtraSize = 6;

/* A cursor over the file's bytes that refuses to move past the end. */
class Reader {
public:
    Reader(const uint8* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t Left() const { return size_ - pos_; }
    bool Skip(uint64 n)
    {
        if (n > Left())
            return false;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    std::optional<uint32> U32()
    {
        if (Left() < 4)
            return std::nullopt;
        const uint8* p = data_ + pos_;
        pos_ += 4;
        return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
    }
    /* n bytes in place, or nullptr when fewer are left. */
    const uint8* Take(uint64 n)
    {
        if (n > Left())
            return nullptr;
        const uint8* p = data_ + pos_;
        pos_ += static_cast<std::size_t>(n);
        return p;
    }

private:
    const uint8* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

uint16 Be16(const uint8* p) { return static_cast<uint16>((p[0] << 8) | p[1]); }
uint32 Be32(const uint8* p) { return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3]; }

/* A string as stored: a length that counts the terminating zero, then the bytes.
 * Kept as the bytes before the first zero. */
std::optional<std::string> ReadString(Reader& r)
{
    auto len = r.U32();
    if (!len)
        return std::nullopt;
    const uint8* p = r.Take(*len);
    if (!p)
        return std::nullopt;
    const void* zero = std::memchr(p, 0, *len);
    std::size_t n = zero ? static_cast<std::size_t>(static_cast<const uint8*>(zero) - p) : *len;
    return std::string(reinterpret_cast<const char*>(p), n);
}

/* An image as stored: its header's numbers and its planes' words. */
struct PlanarImage {
    int16 leftEdge = 0, topEdge = 0, width = 0, height = 0, depth = 0;
    uint8 planePick = 0, planeOnOff = 0;
    std::vector<uint16> words;
};

/* An image header and its planes. */
std::optional<PlanarImage> ReadImage(Reader& r)
{
    const uint8* h = r.Take(kImageHeaderSize);
    if (!h)
        return std::nullopt;
    PlanarImage im;
    im.leftEdge = static_cast<int16>(Be16(h));
    im.topEdge = static_cast<int16>(Be16(h + 2));
    im.width = static_cast<int16>(Be16(h + 4));
    im.height = static_cast<int16>(Be16(h + 6));
    im.depth = static_cast<int16>(Be16(h + 8));
    if (im.width < 0 || im.height < 0 || im.depth < 0)
        return std::nullopt;
    im.planePick = h[14];
    im.planeOnOff = h[15];
    // At most 2^15 * 2^15 * 2^11 * 2: no overflow in 64 bits.
    uint64 bytes = uint64(im.depth) * uint64(im.height) * ((uint64(im.width) + 15) / 16) * 2;
    const uint8* planes = r.Take(bytes);
    if (!planes)
        return std::nullopt;
    im.words.resize(static_cast<std::size_t>(bytes / 2));
    for (std::size_t i = 0; i < im.words.size(); ++i)
        im.words[i] = Be16(planes + 2 * i);
    return im;
}

struct Parsed {
    uint16 width = 0, height = 0;
    uint8 type = 0;
    int32 currentX = 0, currentY = 0, stackSize = 0;
    std::optional<std::string> defaultTool, toolWindow;
    std::vector<std::string> toolTypes;
    std::optional<PlanarImage> render, select;
};

std::optional<Parsed> Parse(const uint8* data, std::size_t size)
{
    Reader r(data, size);
    const uint8* h = r.Take(kHeaderSize);
    if (!h || Be16(h) != WB_DISKMAGIC || Be16(h + 2) != WB_DISKVERSION)
        return std::nullopt;
    const uint8* gadget = h + 4;
    Parsed out;
    out.width = Be16(gadget + 8);
    out.height = Be16(gadget + 10);
    uint32 gadgetRender = Be32(gadget + 18), selectRender = Be32(gadget + 22), userData = Be32(gadget + 40);
    out.type = h[48];
    uint32 defaultTool = Be32(h + 50), toolTypes = Be32(h + 54), drawerData = Be32(h + 66),
           toolWindow = Be32(h + 70);
    out.currentX = static_cast<int32>(Be32(h + 58));
    out.currentY = static_cast<int32>(Be32(h + 62));
    out.stackSize = static_cast<int32>(Be32(h + 74));

    if (drawerData && !r.Skip(kDrawerDataSize))
        return std::nullopt;
    if (gadgetRender && !(out.render = ReadImage(r)))
        return std::nullopt;
    if (selectRender && !(out.select = ReadImage(r)))
        return std::nullopt;
    if (defaultTool && !(out.defaultTool = ReadString(r)))
        return std::nullopt;
    if (toolTypes) {
        auto words = r.U32();
        if (!words || *words < 4 || *words % 4 != 0)
            return std::nullopt;
        uint32 count = *words / 4 - 1;
        if (uint64(count) * 4 > r.Left()) // each entry has at least its length
            return std::nullopt;
        out.toolTypes.reserve(count);
        for (uint32 i = 0; i < count; ++i) {
            auto s = ReadString(r);
            if (!s)
                return std::nullopt;
            out.toolTypes.push_back(std::move(*s));
        }
    }
    if (toolWindow && !(out.toolWindow = ReadString(r)))
        return std::nullopt;
    if (drawerData && (userData & 0xFF) == 1 && !r.Skip(kDrawerExtraSize))
        return std::nullopt;
    return out; // colour image chunks may follow; they are not read (yet)
}

/* The DiskObject in one arena block: structure, pointer array, images (each
 * an Image and its words), strings. */
struct DiskObject* Build(System& sys, const Parsed& p)
{
    constexpr std::size_t align = alignof(STRPTR);
    auto up = [](std::size_t n) { return (n + align - 1) / align * align; };
    std::size_t head = up(sizeof(struct DiskObject));
    std::size_t array = p.toolTypes.empty() ? 0 : (p.toolTypes.size() + 1) * sizeof(STRPTR);
    std::size_t images = 0;
    for (const auto* im : {&p.render, &p.select})
        if (*im)
            images += up(sizeof(struct Image)) + up((*im)->words.size() * sizeof(uint16));
    std::size_t strings = 0;
    for (const auto& s : p.toolTypes)
        strings += s.size() + 1;
    if (p.defaultTool)
        strings += p.defaultTool->size() + 1;
    if (p.toolWindow)
        strings += p.toolWindow->size() + 1;
    auto* block = static_cast<uint8*>(SysAlloc(sys, head + array + images + strings, true));
    if (!block)
        return nullptr;
    auto* dob = reinterpret_cast<struct DiskObject*>(block);
    uint8* nextImage = block + head + array;
    char* next = reinterpret_cast<char*>(nextImage + images);
    auto put = [&](const std::string& s) {
        char* at = next;
        std::memcpy(at, s.data(), s.size());
        at[s.size()] = '\0';
        next += s.size() + 1;
        return at;
    };
    auto image = [&](const PlanarImage& im) {
        auto* out = reinterpret_cast<struct Image*>(nextImage);
        nextImage += up(sizeof(struct Image));
        out->LeftEdge = im.leftEdge;
        out->TopEdge = im.topEdge;
        out->Width = im.width;
        out->Height = im.height;
        out->Depth = im.depth;
        out->PlanePick = im.planePick;
        out->PlaneOnOff = im.planeOnOff;
        out->ImageData = reinterpret_cast<uint16*>(nextImage);
        if (!im.words.empty())
            std::memcpy(out->ImageData, im.words.data(), im.words.size() * sizeof(uint16));
        nextImage += up(im.words.size() * sizeof(uint16));
        return out;
    };
    dob->do_Magic = WB_DISKMAGIC;
    dob->do_Version = WB_DISKVERSION;
    dob->do_GadgetWidth = static_cast<int16>(p.width);
    dob->do_GadgetHeight = static_cast<int16>(p.height);
    dob->do_Type = p.type;
    dob->do_CurrentX = p.currentX;
    dob->do_CurrentY = p.currentY;
    dob->do_StackSize = p.stackSize;
    if (p.render)
        dob->do_GadgetRender = image(*p.render);
    if (p.select)
        dob->do_SelectRender = image(*p.select);
    if (p.defaultTool)
        dob->do_DefaultTool = put(*p.defaultTool);
    if (p.toolWindow)
        dob->do_ToolWindow = put(*p.toolWindow);
    if (array) {
        auto* types = reinterpret_cast<STRPTR*>(block + head);
        for (std::size_t i = 0; i < p.toolTypes.size(); ++i)
            types[i] = put(p.toolTypes[i]);
        types[p.toolTypes.size()] = nullptr;
        dob->do_ToolTypes = types;
    }
    return dob;
}

/* Case folding of the system's character set, as utility.library does it. */
unsigned char Upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? static_cast<unsigned char>(c - 0x20) : c;
}

} // namespace

HOST_INTERFACE_IMPL(IconImpl, IconIFace, ICON_FUNCS);

struct DiskObject* IconImpl::GetDiskObject(Self* self, CONST_STRPTR name)
{
    System& sys = SysOf(self);
    if (!name || sys.faults().Hit("GetDiskObject", name))
        return nullptr;
    auto bytes = ReadDosFile(sys, (std::string(name) + ".info").c_str(), kMaxIconFile);
    if (!bytes)
        return nullptr;
    auto parsed = Parse(bytes->data(), bytes->size());
    if (!parsed)
        return nullptr;
    struct DiskObject* dob = Build(sys, *parsed);
    if (dob)
        sys.counts().Add(Res::DiskObjects, 1);
    return dob;
}

void IconImpl::FreeDiskObject(Self* self, struct DiskObject* diskObject)
{
    if (!diskObject)
        return;
    System& sys = SysOf(self);
    SysFree(sys, diskObject);
    sys.counts().Add(Res::DiskObjects, -1);
}

STRPTR IconImpl::FindToolType(Self*, CONST_STRPTR const* toolTypes, CONST_STRPTR typeName)
{
    if (!toolTypes || !typeName)
        return nullptr;
    std::size_t n = std::strlen(typeName);
    for (; *toolTypes; ++toolTypes) {
        CONST_STRPTR t = *toolTypes;
        std::size_t i = 0;
        while (i < n && t[i] && Upper(static_cast<unsigned char>(t[i])) == Upper(static_cast<unsigned char>(typeName[i])))
            ++i;
        if (i < n)
            continue;
        // The whole name, and nothing more of it: "HIDE" is not "HIDEAWAY".
        if (t[n] == '\0')
            return const_cast<STRPTR>(t + n);
        if (t[n] == '=')
            return const_cast<STRPTR>(t + n + 1);
    }
    return nullptr;
}

HOST_LIBRARY(icon, IconImpl, ICON_FUNCS, -50)

} // namespace host
