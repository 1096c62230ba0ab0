/* Where the remote view listens and what it asks of a viewer: checked before anything listens. */
#include "qvremote.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace qr {

namespace {

// The cap of five digits keeps std::stoi within an int for every caller, and an empty string, a
// sign or a space is refused.
bool Digits(const std::string& s)
{
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

/* Why a file given for an option cannot be read, or nothing. */
std::string Unreadable(const fs::path& p)
{
    struct stat st {};
    // stat follows links, so a link to a regular file passes.
    if (stat(p.c_str(), &st) != 0)
        return std::string(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (access(p.c_str(), R_OK) != 0)
        return std::string("unreadable (") + std::strerror(errno) + ")";
    return {};
}

} // namespace

// Works on local copies and writes to *s only once every check has passed, so a mistake leaves the
// settings as they were.
bool ParseListen(const std::string& text, Settings* s, std::string* error)
{
    // Text without a colon is all port and keeps this address; empty text ends up refused by
    // Digits.
    std::string address = "127.0.0.1", port = text;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string::npos)
            return *error = "--vnc wants [IPV6]:PORT with the address in brackets: " + text, false;
        // For "[::1]:5900" close is 4, so the address is the 3 characters from 1, "::1", and the
        // port starts at 6.
        address = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
        // "::1:5900" splits at its last colon into "::1" and "5900"; the colon left in the address
        // shows that brackets were missing.
        if (address.find(':') != std::string::npos)
            return *error = "--vnc wants an IPv6 address in brackets, such as [::1]:5900: " + text, false;
    }
    if (address == "localhost")
        address = "127.0.0.1";
    // Room for the larger, IPv6 form; only whether the text parses matters here, the bytes are
    // dropped.
    unsigned char buf[16];
    if (inet_pton(AF_INET, address.c_str(), buf) != 1 && inet_pton(AF_INET6, address.c_str(), buf) != 1)
        return *error = "--vnc wants a numeric address (or localhost): " + address, false;
    // Digits has to come first, as std::stoi throws on text that is no number.
    if (!Digits(port) || std::stoi(port) > 65535)
        return *error = "--vnc wants a port from 0 to 65535: " + text, false;
    s->enabled = true;
    s->address = address;
    s->port = std::stoi(port);
    return true;
}

bool IsLoopback(const std::string& address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        // ::ffff:127.x.y.z
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    // Text that is no numeric address counts as not loopback, so CheckSettings asks for a
    // password.
    return false;
}

bool ReadPassword(const fs::path& file, std::string* password, std::string* error)
{
    const std::string name = "--vnc-password-file " + file.string();
    if (std::string why = Unreadable(file); !why.empty())
        return *error = name + ": " + why, false;
    struct stat st {};
    stat(file.c_str(), &st);
    // A password others could read is no password: as ssh treats a key.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return *error = name + ": its group or others may read or write it: chmod 600 it", false;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    // getline drops only the newline, so a file with CRLF line ends would leave a '\r' in the
    // password.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty())
        return *error = name + ": its first line holds no password", false;
    *password = line;
    return true;
}

// Stops at the first mistake, so *error names just one.
bool CheckSettings(const Settings& s, std::string* error)
{
    if (!s.enabled)
        return true;
    // A password file that is given must pass even on a loopback address; the password read here
    // is dropped, and Server::Start reads it again.
    if (!s.passwordFile.empty()) {
        std::string password;
        if (!ReadPassword(s.passwordFile, &password, error))
            return false;
    } else if (!IsLoopback(s.address)) {
        *error = "--vnc " + s.address + " would let anyone who reaches it watch and drive the desktop: give "
                 "--vnc-password-file FILE, or keep to 127.0.0.1 and reach it by an SSH tunnel";
        return false;
    }
    if (s.cert.empty() != s.key.empty()) {
        *error = "--vnc-cert and --vnc-key go together";
        return false;
    }
    for (const auto& [option, file] : {std::pair{"--vnc-cert", s.cert}, std::pair{"--vnc-key", s.key}})
        if (!file.empty())
            if (std::string why = Unreadable(file); !why.empty())
                return *error = std::string(option) + " " + file.string() + ": " + why, false;
    // Unreadable gives a reason or an empty string, so a size other than zero means the page
    // cannot be served.
    if (s.web && Unreadable(s.webDir / "vnc.html").size()) {
        *error = "--vnc-web: no browser page in " + s.webDir.string() + " (Debian's novnc package puts it there)";
        return false;
    }
    return true;
}

} // namespace qr
