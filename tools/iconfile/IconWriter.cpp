/* Icon files (".info") in the classic layout, byte by byte. */
#include "IconWriter.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace iconfile {

namespace {

// Builds an icon file in memory and writes it out in one go. Out gathers the bytes, high byte
// first, and IconBytes puts down a fixed header whose nonzero longwords announce the optional
// parts, then those parts in the order a reader expects them. ReadPicture and PlanesOf prepare an
// image beforehand, from drawn text to pens to bit planes. WriteIcon joins IconBytes to
// WriteBytes, and the sample icons at the end go through that same path.
struct Out {
    std::vector<uint8> b;
    void U8(uint32 v) { b.push_back(static_cast<uint8>(v)); }
    // U8 keeps the low eight bits, so no masking is needed here or in U32: 0x1234 goes out as
    // 0x12, 0x34.
    void U16(uint32 v)
    {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32 v)
    {
        U16(v >> 16);
        U16(v);
    }
    void Zeros(std::size_t n) { b.insert(b.end(), n, 0); }
    void String(const std::string& s)
    {
        // The length counts the closing zero: "HIDE" is stored as 5, its four letters and a 0.
        U32(static_cast<uint32>(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        U8(0);
    }
    void Image(const IconImage& im, const std::vector<uint8>& stored)
    {
        U16(static_cast<uint16>(im.leftEdge));
        U16(static_cast<uint16>(im.topEdge));
        U16(static_cast<uint16>(im.width));
        U16(static_cast<uint16>(im.height));
        U16(static_cast<uint16>(im.depth));
        U32(1); // ImageData: planes follow
        U8((1u << im.depth) - 1);
        U8(0);
        U32(0);
        // Rows are padded to whole 16-bit words. An image 48 wide, 30 high and 2 deep takes 2 * 30
        // * 3 * 2 = 360 bytes.
        std::size_t planes = std::size_t(im.depth) * im.height * ((im.width + 15) / 16) * 2;
        // No plane size is stored in the file, so a reader works it out from width, height and
        // depth; planes of another length would shift everything after them. Empty planes fall
        // through to the pattern.
        if (!stored.empty()) {
            if (stored.size() != planes)
                throw std::runtime_error("an image's planes are not of its size");
            b.insert(b.end(), stored.begin(), stored.end());
            return;
        }
        for (std::size_t i = 0; i < planes; ++i)
            U8(0xA5 ^ i); // never a plausible length or count
    }
};

} // namespace

std::vector<uint8> IconBytes(const IconParts& s)
{
    Out o;
    o.U16(WB_DISKMAGIC);
    o.U16(WB_DISKVERSION);
    // The gadget.
    o.U32(0);           // NextGadget
    o.U16(0);           // LeftEdge
    o.U16(0);           // TopEdge
    o.U16(static_cast<uint16>(s.width));
    o.U16(static_cast<uint16>(s.height));
    o.U16(0x0005);      // Flags
    o.U16(0x0003);      // Activation
    o.U16(0x0001);      // GadgetType
    // Here and below, a longword that is a pointer in memory serves on disk only as a sign:
    // nonzero means that the part follows the header.
    o.U32(s.render ? 1 : 0);
    o.U32(s.select ? 1 : 0);
    o.U32(0);           // GadgetText
    o.U32(0);           // MutualExclude
    o.U32(0);           // the kind's own data
    o.U16(0);           // GadgetID
    o.U32(s.userData);
    o.U8(s.type);
    // Pads the one-byte type, so that the longwords after it stay on even offsets.
    o.U8(0);
    o.U32(s.defaultTool ? 1 : 0);
    o.U32(s.toolTypes.empty() ? 0 : 1);
    o.U32(static_cast<uint32>(s.currentX));
    o.U32(static_cast<uint32>(s.currentY));
    o.U32(s.drawerData ? 1 : 0);
    o.U32(s.toolWindow ? 1 : 0);
    o.U32(static_cast<uint32>(s.stackSize));

    // From here on the order is the format: nothing marks where a part begins, so each must match
    // its sign in the header and keep its place.
    if (s.drawerData) {
        for (int i = 0; i < 48; ++i) // a NewWindow
            o.U8(i);
        o.U32(0); // dd_CurrentX
        o.U32(0); // dd_CurrentY
    }
    if (s.render)
        o.Image(*s.render, s.renderPlanes);
    if (s.select)
        o.Image(*s.select, s.selectPlanes);
    if (s.defaultTool)
        o.String(*s.defaultTool);
    if (!s.toolTypes.empty()) {
        // The size in bytes of a pointer table with its closing null, from which a reader gets the
        // count: three tool types give (3 + 1) * 4 = 16.
        o.U32(static_cast<uint32>((s.toolTypes.size() + 1) * 4));
        for (const auto& t : s.toolTypes)
            o.String(t);
    }
    if (s.toolWindow)
        o.String(*s.toolWindow);
    // These six bytes come after all the strings, not beside the drawer data above, and need both
    // the drawer and a low byte of 1.
    if (s.drawerData && (s.userData & 0xFF) == 1) {
        o.U32(0); // dd_Flags
        o.U16(0); // dd_ViewModes
    }
    o.b.insert(o.b.end(), s.extra.begin(), s.extra.end());
    return o.b;
}

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8>& bytes)
{
    // A bare file name has an empty parent, and then there is no directory to make.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// The bytes are complete before the file is opened, so an exception from IconBytes leaves an
// existing icon untouched.
void WriteIcon(const std::filesystem::path& file, const IconParts& parts) { WriteBytes(file, IconBytes(parts)); }

IconPicture ReadPicture(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    // A character's position here is its pen number, so '#' is pen 1.
    static const std::string kPens = ".#o*";
    IconPicture p;
    std::string line;
    // Remarks and blank lines are counted too, so that the number in a message is the line an
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        const std::string where = file.string() + ":" + std::to_string(number);
        // The first row sets the width and later ones must match it, which keeps pens at exactly
        // width * height entries, as PlanesOf relies on when indexing.
        if (p.height > 0 && static_cast<int>(line.size()) != p.width)
            throw std::runtime_error(where + ": " + std::to_string(line.size()) + " pixels, not " +
                                     std::to_string(p.width));
        p.width = static_cast<int>(line.size());
        for (char c : line) {
            const std::size_t pen = kPens.find(c);
            if (pen == std::string::npos)
                throw std::runtime_error(where + ": '" + std::string(1, c) + "' is no pen (. # o *)");
            p.pens.push_back(static_cast<uint8>(pen));
        }
        ++p.height;
    }
    if (p.height == 0)
        throw std::runtime_error(file.string() + " holds no picture");
    return p;
}

std::vector<uint8> PlanesOf(const IconPicture& picture, int16 depth)
{
    // The same rounding as in Out::Image, which rejects planes of any other size: 20 pixels take 2
    // words a row.
    const int words = (picture.width + 15) / 16;
    std::vector<uint8> planes(static_cast<std::size_t>(depth) * picture.height * words * 2, 0);
    // Plane d collects bit d of each pen, the leftmost pixel in the highest bit. With 2 words a
    // row, x = 17 in the top row of plane 0 lands in byte 2 with mask 0x40.
    for (int d = 0; d < depth; ++d)
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if ((picture.pens[static_cast<std::size_t>(y) * picture.width + x] >> d) & 1)
                    planes[((static_cast<std::size_t>(d) * picture.height + y) * words + x / 16) * 2 + (x % 16) / 8] |=
                        static_cast<uint8>(0x80 >> (x % 8));
    return planes;
}

namespace {
/* An IFF FORM of type ICON as newer systems append for colour images: a FACE
 * chunk and two IMAG chunks of packed pixels, about 12 KB in all. */
std::vector<uint8> ColourIconChunk()
{
    Out body;
    body.U32(0x49434F4E); // ICON
    body.U32(0x46414345); // FACE
    body.U32(6);
    for (uint8 v : {63, 63, 0, 0, 0, 8})
        body.U8(v);
    for (int image = 0; image < 2; ++image) {
        body.U32(0x494D4147); // IMAG
        const uint32 size = 6000;
        body.U32(size);
        for (uint32 i = 0; i < size; ++i)
            body.U8((i * 7 + image) & 0xFF);
    }
    Out form;
    form.U32(0x464F524D); // FORM
    // A FORM's size covers its type and chunks but not its own eight-byte head, so the body is
    // built first: 4 + 14 + 2 * 6008 = 12034.
    form.U32(static_cast<uint32>(body.b.size()));
    form.b.insert(form.b.end(), body.b.begin(), body.b.end());
    return form.b;
}
} // namespace

std::vector<SampleIcon> SampleIcons()
{
    // A tool with both images, a Workbench start-up tool type and a colour
    // chunk after the classic data.
    IconParts startup;
    startup.type = WBTOOL;
    startup.width = 64;
    startup.height = 64;
    startup.render = IconImage{64, 64, 2};
    startup.select = IconImage{64, 64, 2};
    // The low byte is 1 but there is no drawer, so IconBytes adds no drawer bytes for it.
    startup.userData = 0x80000001;
    startup.toolTypes = {"WBSTARTUP=yes"};
    startup.currentX = 210;
    startup.currentY = 35;
    startup.extra = ColourIconChunk();
    // A project naming its tool and its file type.
    IconParts chart;
    chart.type = WBPROJECT;
    chart.width = 64;
    chart.height = 23;
    chart.render = IconImage{64, 23, 2};
    chart.defaultTool = "Display";
    chart.toolTypes = {"FILETYPE=ILBM"};
    // A project with a tool on another volume and no tool types.
    IconParts notes;
    notes.type = WBPROJECT;
    notes.width = 48;
    notes.height = 30;
    notes.render = IconImage{48, 30, 2};
    notes.defaultTool = "Editor:Editor";
    return {{"QuorvStartup", startup}, {"chart", chart}, {"notes", notes}};
}

void WriteSampleIcons(const std::filesystem::path& dir)
{
    // WriteBytes makes dir when needed; an exception ends the loop and leaves the icons already
    // written.
    for (const SampleIcon& s : SampleIcons())
        WriteIcon(dir / (s.name + ".info"), s.parts);
}

} // namespace iconfile
