/*
 * RawDoFmt's formatting (format68k.h), reading 68K memory only where it lies
 * in the arena: every argument and string is checked before it is read.
 */
#include "format68k.h"

#include "host.h"

#include <cstring>

namespace host {

namespace {

// Turns a format string and a stream of big-endian arguments into one host string, in a single
// pass over the format. Format68K parses each conversion, fetches its argument through Reader's
// bounds checks, renders it with Number or copies the string, and hands the body to Pad for
// alignment. The data address moves on as arguments are taken, so where a conversion reads depends
// on the sizes of those before it. A failed check ends the pass at once, and the text made so far
// stays in the result beside the reason and the address.
struct Reader {
    const Arena& arena;
    // The sum is made in 64 bits so that it cannot wrap: 0xFFFFFFFE with n = 4 gives 0x100000002,
    // not 2. A range that ends exactly at the arena's end is inside.
    bool In(uint32 a, uint32 n) const
    {
        const uint64 begin = arena.base(), end = begin + arena.size();
        return a >= begin && uint64(a) + n <= end;
    }
    /* The length of the string at a when it ends inside the arena. */
    bool StringAt(uint32 a, std::size_t* length) const
    {
        if (!In(a, 1))
            return false;
        // At least 1, since In has passed; it keeps memchr from searching beyond the arena.
        const std::size_t room = arena.base() + arena.size() - uint64(a);
        const void* nul = std::memchr(From68K<const char>(a), 0, room);
        if (!nul)
            return false;
        *length = static_cast<std::size_t>(static_cast<const char*>(nul) - From68K<const char>(a));
        return true;
    }
};

// The width is a minimum: a longer body is written whole. Left alignment wins over zeros, as zeros
// after a number would change its value.
void Pad(std::string* out, std::string body, std::size_t width, bool left, bool zeros)
{
    if (body.size() >= width) {
        *out += body;
        return;
    }
    const std::size_t fill = width - body.size();
    if (left) {
        *out += body;
        out->append(fill, ' ');
    } else if (zeros) {
        // The sign goes before the zeros: "-42" in width 6 has a fill of 3 and becomes "-00042".
        const std::size_t sign = !body.empty() && body[0] == '-' ? 1 : 0;
        *out += body.substr(0, sign);
        out->append(fill, '0');
        *out += body.substr(sign);
    } else {
        out->append(fill, ' ');
        *out += body;
    }
}

std::string Number(uint32 v, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    // Digits come out lowest first, hence the insert at the front. The body runs once even for 0,
    // which gives "0" and not an empty string.
    do {
        s.insert(s.begin(), digits[v % base]);
        v /= base;
    } while (v);
    return s;
}

} // namespace

Formatted68K Format68K(System& sys, uint32 format, uint32 data)
{
    Formatted68K r;
    const Reader mem{sys.arena()};
    std::size_t length = 0;
    if (!mem.StringAt(format, &length)) {
        r.refused = "the format at " + Hex68K(format) + " is not in 68K memory";
        r.refusedAt = format;
        return r;
    }
    const char* f = From68K<const char>(format);
    const char* const end = f + length;
    // Captures data by reference, so next is the stream after the last argument taken; for a
    // refused string that is already past its pointer.
    auto refuse = [&](std::string what, uint32 at) {
        r.refused = std::move(what);
        r.refusedAt = at;
        r.next = data;
        return r;
    };
    while (f < end) {
        if (*f != '%') {
            r.text += *f++;
            continue;
        }
        ++f;
        bool left = false, zeros = false, isLong = false;
        std::size_t width = 0, limit = std::string::npos;
        if (f < end && *f == '-') {
            left = true;
            ++f;
        }
        // The flags are read in this order only: in "%0-5d" the '-' is taken as the type, and the
        // output is "-5d".
        if (f < end && *f == '0') {
            zeros = true;
            ++f;
        }
        // Capping at 65536 at each digit prevents overflow and bounds the padding: 99999 ends as
        // 65536.
        while (f < end && *f >= '0' && *f <= '9')
            width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(*f++ - '0'), 1u << 16);
        if (f < end && *f == '.') {
            // The platform's limit 0 is none: a '.' without digits sets none.
            std::size_t n = 0;
            for (++f; f < end && *f >= '0' && *f <= '9';)
                n = std::min<std::size_t>(n * 10 + static_cast<std::size_t>(*f++ - '0'), 1u << 16);
            if (n)
                limit = n;
        }
        if (f < end && *f == 'l') {
            isLong = true;
            ++f;
        }
        // A format that ends inside a conversion, such as "50%", writes nothing for it and takes
        // no argument.
        if (f == end)
            break;
        const char type = *f++;
        // The next argument: a word or a long of the stream.
        auto take = [&](bool asLong, uint32* v) {
            const uint32 n = asLong ? 4 : 2;
            // data moves only after a successful read, so the refusal names the address that could
            // not be read.
            if (!mem.In(data, n))
                return false;
            const uint8* p = From68K<const uint8>(data);
            *v = asLong ? ReadBE32(p) : static_cast<uint32>((p[0] << 8) | p[1]);
            data += n;
            return true;
        };
        uint32 v = 0;
        switch (type) {
        case 'd':
        case 'u':
        case 'x':
        case 'X':
        case 'c': {
            if (!take(isLong, &v))
                return refuse("an argument at " + Hex68K(data) + " is not in 68K memory", data);
            std::string body;
            if (type == 'c')
                body = std::string(1, static_cast<char>(v & 0xFF));
            else if (type == 'd') {
                const int32 s = isLong ? static_cast<int32>(v) : static_cast<int16>(v);
                // Negated in 64 bits because the lowest int32 has no positive counterpart:
                // 0x80000000 gives "-2147483648".
                body = s < 0 ? "-" + Number(static_cast<uint32>(-int64(s)), 10, false) : Number(static_cast<uint32>(s), 10, false);
            } else if (type == 'u') // a word sign-extended, as the platform's does
                body = Number(isLong ? v : static_cast<uint32>(static_cast<int32>(static_cast<int16>(v))), 10, false);
            else
                body = Number(v, 16, true); // %x in upper case too
            Pad(&r.text, std::move(body), width, left, zeros);
            break;
        }
        case 's':
        case 'b': {
            if (!take(true, &v))
                return refuse("an argument at " + Hex68K(data) + " is not in 68K memory", data);
            std::string body;
            if (type == 's') {
                std::size_t n = 0;
                if (!mem.StringAt(v, &n))
                    return refuse("the string of a %s at " + Hex68K(v) + " is not in 68K memory", v);
                body.assign(From68K<const char>(v), n);
            } else {
                const uint32 at = v << 2;
                // The order matters: the length byte must be known to be readable before it is
                // used to check the text. A BPTR of 0x1000 means 0x4000; a length of 5 there needs
                // 6 bytes.
                if (!mem.In(at, 1) || !mem.In(at, 1u + *From68K<const uint8>(at)))
                    return refuse("the BSTR of a %b at " + Hex68K(at) + " is not in 68K memory", at);
                body.assign(From68K<const char>(at + 1), *From68K<const uint8>(at));
            }
            // Cut before padding, so "%5.3s" of "hello" gives two spaces and "hel". The limit does
            // not excuse a string without a terminator, which was refused above.
            if (body.size() > limit)
                body.resize(limit);
            Pad(&r.text, std::move(body), width, left, false);
            break;
        }
        case '%':
            r.text += '%';
            break;
        default:
            r.text += type;
            break;
        }
    }
    r.next = data;
    return r;
}

} // namespace host
