/*
 * Connects to a server on the loopback and keeps a local copy of its screen to compare pixel by
 * pixel. Connect must succeed first: it opens the socket, goes through the handshake and sizes the
 * frame. After that Update asks for changes and applies them to pixels, while Pointer and Key only
 * send. Incoming bytes all pass through Read, which enforces the time limit and counts them, so a
 * test can measure what an update cost.
 */
#ifndef TESTS_REMOTE_TEST_VIEWER_H
#define TESTS_REMOTE_TEST_VIEWER_H
/*
 * The smallest RFB viewer, for tests that must see each message: it speaks
 * version 3.8, without or with VNC authentication, asks for copies of what
 * it has and raw pixels only (so that the bytes it reads are the pixels
 * that changed), keeps the frame
 * it was sent, and sends pointer and key events. Every read is bounded in
 * time.
 */
#include <rfb/rfb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class TestViewer {
public:
    // A rectangle in frame pixels with x, y at its top left corner, as an update's rectangle
    // header gives it.
    struct Box {
        int x, y, w, h;
    };

    ~TestViewer()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    /* Connected and initialised; false with *why. rcvbuf, when given, is
     * the socket's receive buffer (small: a viewer that fills up at once). */
    bool Connect(int port, const std::string& password, std::string* why, int rcvbuf = 0)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // Set before connect, because TCP settles its window scaling in the connection's
        // handshake.
        if (rcvbuf > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return *why = "connect: " + std::string(std::strerror(errno)), false;
        char version[12];
        // Any 3.x greeting passes; the answer is 3.8 regardless, which fixes the layout of the
        // messages that follow.
        if (!Read(version, 12) || std::memcmp(version, "RFB 003.", 8) != 0)
            return *why = "no RFB greeting", false;
        Write("RFB 003.008\n", 12);
        uint8_t count = 0;
        // A count of zero is the server's refusal, followed by a length and a text that Reason
        // reads.
        if (!Read(&count, 1) || count == 0)
            return *why = "no security types: " + Reason(), false;
        std::vector<uint8_t> types(count);
        Read(types.data(), count);
        // Type 1 is no authentication, 2 is VNC authentication. An empty password insists on type
        // 1, so a server offering only type 2 ends the attempt at "not offered".
        const uint8_t want = password.empty() ? 1 : 2;
        bool offered = false;
        for (uint8_t t : types)
            offered |= t == want;
        if (!offered)
            return *why = "security type " + std::to_string(want) + " not offered", false;
        Write(&want, 1);
        if (want == 2) {
            unsigned char challenge[16];
            if (!Read(challenge, 16))
                return *why = "no challenge", false;
            // VNC authentication uses eight characters at most: "opensesame" counts as "opensesa".
            // The copy also gives rfbEncryptBytes the writable string it takes; it encrypts the
            // challenge in place, and those 16 bytes are the response.
            std::string p = password.substr(0, 8);
            rfbEncryptBytes(challenge, p.data());
            Write(challenge, 16);
        }
        uint32_t result = 1;
        // Version 3.8 sends this result even when no authentication took place, so it is read on
        // both paths.
        if (!Read(&result, 4))
            return *why = "no security result", false;
        if (ntohl(result) != 0)
            return *why = "refused: " + Reason(), false;
        // Asks the server to leave other viewers connected, which tests with several viewers at
        // once need.
        const uint8_t shared = 1;
        Write(&shared, 1);
        unsigned char init[24];
        if (!Read(init, 24))
            return *why = "no server init", false;
        // Numbers in the protocol are big-endian: bytes 2 and 128 make 2 * 256 + 128 = 640.
        width = init[0] << 8 | init[1];
        height = init[2] << 8 | init[3];
        // 32 bits a pixel, little-endian: where each colour's byte is.
        redShift_ = init[14], greenShift_ = init[15], blueShift_ = init[16];
        uint32_t nameLength = 0;
        std::memcpy(&nameLength, init + 20, 4);
        name.resize(ntohl(nameLength));
        Read(name.data(), name.size());
        pixels.assign(static_cast<std::size_t>(width) * height, 0);
        // Copies of what it has, raw pixels, and the new size when the screen changes it.
        const unsigned char encodings[] = {2, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x21};
        Write(encodings, sizeof encodings);
        return true;
    }

    // Asks for the whole frame at its present size. Incremental asks only for what changed since
    // the last update; otherwise everything is sent again.
    void Request(bool incremental)
    {
        unsigned char m[10] = {3, static_cast<unsigned char>(incremental), 0, 0, 0, 0};
        m[6] = static_cast<unsigned char>(width >> 8), m[7] = static_cast<unsigned char>(width);
        m[8] = static_cast<unsigned char>(height >> 8), m[9] = static_cast<unsigned char>(height);
        Write(m, sizeof m);
    }

    /* Asks for an update and reads it into the frame; its boxes in *boxes.
     * False when none came within the time. */
    bool Update(bool incremental, std::vector<Box>* boxes = nullptr, int timeoutMs = 10000)
    {
        Request(incremental);
        return ReadUpdate(boxes, timeoutMs);
    }
    // Skips bells and clipboard texts until a framebuffer update comes, then applies its
    // rectangles in order. Boxes are appended to *boxes, which may be null and is not cleared. The
    // time limit applies to each Read, not to the update as a whole, and stays in force for later
    // reads.
    bool ReadUpdate(std::vector<Box>* boxes, int timeoutMs)
    {
        timeoutMs_ = timeoutMs;
        for (;;) {
            uint8_t type = 0;
            if (!Read(&type, 1))
                return false;
            if (type == 2) // the bell
                continue;
            if (type == 3) { // the server's clipboard
                unsigned char h[7];
                Read(h, 7);
                uint32_t n = 0;
                // Three padding bytes come before the length.
                std::memcpy(&n, h + 3, 4);
                std::string text(ntohl(n), '\0');
                Read(text.data(), text.size());
                continue;
            }
            if (type != 0)
                return false;
            unsigned char h[3];
            Read(h, 3);
            const int rects = h[1] << 8 | h[2];
            for (int i = 0; i < rects; ++i) {
                unsigned char r[12];
                if (!Read(r, 12))
                    return false;
                const int x = r[0] << 8 | r[1], y = r[2] << 8 | r[3], w = r[4] << 8 | r[5], hh = r[6] << 8 | r[7];
                int32_t enc = 0;
                std::memcpy(&enc, r + 8, 4);
                enc = static_cast<int32_t>(ntohl(static_cast<uint32_t>(enc)));
                // No pixels follow this rectangle. The frame restarts black at the new size, so a
                // full request is needed to fill it, and the size change is not reported as a box.
                if (enc == -223) { // the screen's new size
                    width = w, height = hh;
                    pixels.assign(static_cast<std::size_t>(width) * height, 0);
                    continue;
                }
                if (enc == 1) { // a copy of a box it has
                    unsigned char from[4];
                    if (!Read(from, 4))
                        return false;
                    const int sx = from[0] << 8 | from[1], sy = from[2] << 8 | from[3];
                    // Source and destination may overlap, as when a pane scrolls by one row;
                    // reading from a snapshot keeps pixels already written from being copied
                    // again.
                    const std::vector<uint32_t> was = pixels;
                    for (int yy = 0; yy < hh; ++yy)
                        for (int xx = 0; xx < w; ++xx)
                            pixels[static_cast<std::size_t>(y + yy) * width + x + xx] =
                                was[static_cast<std::size_t>(sy + yy) * width + sx + xx];
                    ++copies;
                    if (boxes)
                        boxes->push_back({x, y, w, hh});
                    continue;
                }
                // The length of an unknown encoding's data is unknown too, so the next message
                // could not be found.
                if (enc != 0)
                    return false;
                std::vector<unsigned char> row(static_cast<std::size_t>(w) * 4);
                for (int yy = 0; yy < hh; ++yy) {
                    if (!Read(row.data(), row.size()))
                        return false;
                    for (int xx = 0; xx < w; ++xx) {
                        uint32_t v = 0;
                        std::memcpy(&v, row.data() + xx * 4, 4);
                        // Brings the server's layout to 0xRRGGBB and drops the padding byte. With
                        // shifts 0, 8, 16, the bytes 11 22 33 00 load as 0x00332211 and become
                        // 0x112233.
                        pixels[static_cast<std::size_t>(y + yy) * width + x + xx] =
                            ((v >> redShift_) & 0xFF) << 16 | ((v >> greenShift_) & 0xFF) << 8 | ((v >> blueShift_) & 0xFF);
                    }
                }
                if (boxes)
                    boxes->push_back({x, y, w, hh});
            }
            return true;
        }
    }

    // Buttons is a mask of those held now, 1 for the left and 4 for the right; a release is sent
    // as a mask without that bit.
    void Pointer(int buttons, int x, int y)
    {
        unsigned char m[6] = {5, static_cast<unsigned char>(buttons), static_cast<unsigned char>(x >> 8),
                              static_cast<unsigned char>(x), static_cast<unsigned char>(y >> 8),
                              static_cast<unsigned char>(y)};
        Write(m, sizeof m);
    }
    // Takes an X11 keysym, such as 0xff0d for Return; press and release are separate messages.
    void Key(uint32_t keysym, bool down)
    {
        unsigned char m[8] = {4, static_cast<unsigned char>(down), 0, 0};
        const uint32_t k = htonl(keysym);
        std::memcpy(m + 4, &k, 4);
        Write(m, sizeof m);
    }

    // Both coordinates must lie inside the frame; they are not checked.
    uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    int width = 0, height = 0;
    std::string name;
    std::vector<uint32_t> pixels; // 0xRRGGBB
    // Counts handshake and message headers as well as pixels; take the difference around an update
    // to get its cost.
    long long bytesRead = 0;
    int copies = 0; // boxes sent as copies of others

private:
    // Reads the length and text that follow a refusal, keeping at most 1024 bytes.
    std::string Reason()
    {
        uint32_t n = 0;
        if (!Read(&n, 4))
            return "(no reason)";
        std::string s(std::min<uint32_t>(ntohl(n), 1024), '\0');
        Read(s.data(), s.size());
        return s;
    }
    // Gathers exactly n bytes, since recv may return fewer. One deadline covers them all, so a
    // slow trickle cannot extend it. False on timeout, error or a closed connection.
    bool Read(void* into, std::size_t n)
    {
        auto* p = static_cast<char*>(into);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
        while (n > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd pfd{fd_, POLLIN, 0};
            // The check on the time left comes first because a negative timeout would make poll
            // wait forever.
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                return false;
            ssize_t k = recv(fd_, p, n, 0);
            if (k <= 0)
                return false;
            p += k;
            n -= static_cast<std::size_t>(k);
            bytesRead += k;
        }
        return true;
    }
    void Write(const void* data, std::size_t n)
    {
        // MSG_NOSIGNAL keeps a connection closed by the server from killing the test process with
        // SIGPIPE.
        if (send(fd_, data, n, MSG_NOSIGNAL) < 0) {
        }
    }
    int fd_ = -1;
    int redShift_ = 0, greenShift_ = 8, blueShift_ = 16;
    int timeoutMs_ = 10000;
};

#endif
