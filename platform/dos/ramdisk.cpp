/*
 * RAM: in memory. Files are byte vectors in a tree of nodes; a stream on a file
 * is a stdio stream of its own kind (fopencookie), so that dos.library reads,
 * writes and seeks it with the very code it uses on the host's disk.
 */
#include "ramdisk.h"

#include "../system/host.h"

#include <algorithm>
#include <cstring>
#include <dos/dos.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace host::ram {

namespace {

// A node is shared between its parent's children and the streams open on it, so taking it out of
// the tree doesn't end its life. A directory uses children and leaves data empty, and a file does
// the reverse. Code that adds a child first looks for the name without case, which keeps names
// unique in a directory.
struct Node {
    std::string name;
    bool dir = false;
    std::vector<uint8> data;
    std::vector<std::shared_ptr<Node>> children; // in the order made
};

// The one mutex guards the whole tree, the bytes of each file and the positions of open streams.
// It isn't recursive, so a function that takes it must not call another that does.
struct Disk {
    std::mutex m;
    std::shared_ptr<Node> root = std::make_shared<Node>(Node{"RAM", true, {}, {}});
};

bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    if (a == b) // as a program mostly spells a name
        return true;
    // Latin-1 letters lie 0x20 apart as in ASCII: 0xE9 becomes 0xC9. 0xF7 is the division sign,
    // not a letter, and 0xFF has no capital in Latin-1, so both stay as they are.
    auto up = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 0x20 : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (up(static_cast<unsigned char>(a[i])) != up(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Makes the disk on first use. dosMutex is let go on return, before the caller takes the disk's
// own mutex, so the two are not held together here.
std::shared_ptr<Disk> DiskOf(System& sys)
{
    std::lock_guard<std::mutex> g(sys.priv().dosMutex);
    auto& slot = sys.priv().ram;
    if (!slot)
        slot = std::make_shared<Disk>();
    return std::static_pointer_cast<Disk>(slot);
}

std::shared_ptr<Node> Child(const Node& dir, const std::string& name)
{
    for (const auto& c : dir.children)
        if (SameNoCase(c->name, name))
            return c;
    return nullptr;
}

/* Under the disk's mutex. */
std::shared_ptr<Node> Find(Disk& d, const Path& path)
{
    std::shared_ptr<Node> n = d.root;
    for (const std::string& comp : path) {
        // A file in the middle of a path ends the search, while a file as the last component is
        // found. An empty path gives the root.
        if (!n->dir)
            return nullptr;
        n = Child(*n, comp);
        if (!n)
            return nullptr;
    }
    return n;
}

// Compares by identity, not by name. This drops only the tree's reference, so a caller that goes
// on using the node must hold its own, as Rename does.
void Unlink(Node& dir, const Node* child)
{
    auto& cs = dir.children;
    cs.erase(std::remove_if(cs.begin(), cs.end(), [&](const auto& c) { return c.get() == child; }), cs.end());
}

/* A stream's own position on a file the disk keeps. */
struct Cookie {
    std::shared_ptr<Disk> disk;
    std::shared_ptr<Node> node;
    off64_t pos = 0;
};

ssize_t CookieRead(void* c, char* buf, size_t size)
{
    auto* k = static_cast<Cookie*>(c);
    std::lock_guard<std::mutex> g(k->disk->m);
    const auto& data = k->node->data;
    // A seek or another handle's truncation can leave the position past the end. That reads as end
    // of file, and returning here keeps the subtraction below from wrapping round.
    if (k->pos >= off64_t(data.size()))
        return 0;
    const size_t n = std::min(size, data.size() - size_t(k->pos));
    std::memcpy(buf, data.data() + k->pos, n);
    k->pos += off64_t(n);
    return ssize_t(n);
}

ssize_t CookieWrite(void* c, const char* buf, size_t size)
{
    auto* k = static_cast<Cookie*>(c);
    std::lock_guard<std::mutex> g(k->disk->m);
    auto& data = k->node->data;
    // Writing past the end fills the gap with zeros: with 10 bytes and the position at 15, writing
    // 5 makes 20 bytes, of which 10 to 14 are zero.
    if (size_t(k->pos) + size > data.size())
        data.resize(size_t(k->pos) + size);
    std::memcpy(data.data() + k->pos, buf, size);
    k->pos += off64_t(size);
    return ssize_t(size);
}

int CookieSeek(void* c, off64_t* offset, int whence)
{
    auto* k = static_cast<Cookie*>(c);
    std::lock_guard<std::mutex> g(k->disk->m);
    // The offset comes in relative to whence and goes back as the absolute position: in a file of
    // 100 bytes, -30 from the end gives 70. A place before the start is refused, one past the end
    // is allowed.
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? k->pos : off64_t(k->node->data.size());
    if (base + *offset < 0)
        return -1;
    k->pos = base + *offset;
    *offset = k->pos;
    return 0;
}

int CookieClose(void* c)
{
    // Drops the stream's hold on the node and the disk. For a file already deleted, the last such
    // hold frees its bytes.
    delete static_cast<Cookie*>(c);
    return 0;
}

void Collect(const Node& dir, const std::string& prefix, std::vector<std::string>& out)
{
    for (const auto& c : dir.children) {
        if (c->dir)
            Collect(*c, prefix + c->name + "/", out);
        else
            out.push_back(prefix + c->name);
    }
}

} // namespace

std::optional<Path> TargetOf(const std::filesystem::path& target)
{
    const std::string& s = target.native();
    if (s.size() < 4 || !SameNoCase(s.substr(0, 4), "RAM:"))
        return std::nullopt;
    Path p;
    // Empty components are dropped, so "RAM:Env//Sys/" gives Env and Sys. "RAM:" alone gives an
    // empty path, the root, which is not the same as no value.
    for (std::size_t i = 4; i < s.size();) {
        std::size_t end = s.find('/', i);
        if (end == std::string::npos)
            end = s.size();
        if (end > i)
            p.push_back(s.substr(i, end - i));
        i = end + 1;
    }
    return p;
}

void MakeDirs(System& sys, const Path& path)
{
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    std::shared_ptr<Node> n = d->root;
    for (const std::string& comp : path) {
        auto next = Child(*n, comp);
        if (!next) {
            next = std::make_shared<Node>(Node{comp, true, {}, {}});
            n->children.push_back(next);
        }
        if (!next->dir)
            return; // a file in the way: the assign names nothing usable
        n = next;
    }
}

Kind Stat(System& sys, const Path& path)
{
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    auto n = Find(*d, path);
    return !n ? Kind::None : n->dir ? Kind::Dir : Kind::File;
}

std::string MatchCase(System& sys, const Path& dir, std::string comp)
{
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    auto n = Find(*d, dir);
    auto c = n && n->dir ? Child(*n, comp) : nullptr;
    if (c && c->name != comp)
        comp = c->name;
    return comp;
}

std::FILE* Open(System& sys, const Path& path, bool create, bool truncate, int32* err)
{
    auto d = DiskOf(sys);
    std::shared_ptr<Node> file;
    {
        // Search and creation share one hold of the mutex, so two callers cannot both make the
        // same file.
        std::lock_guard<std::mutex> g(d->m);
        file = Find(*d, path);
        if (file && file->dir) {
            *err = ERROR_OBJECT_WRONG_TYPE;
            return nullptr;
        }
        if (!file) {
            auto parent = path.empty() ? nullptr : Find(*d, Path(path.begin(), path.end() - 1));
            if (!create || !parent || !parent->dir) {
                *err = ERROR_OBJECT_NOT_FOUND;
                return nullptr;
            }
            file = std::make_shared<Node>(Node{path.back(), false, {}, {}});
            parent->children.push_back(file);
        } else if (truncate) {
            // Streams already open on the file see this too, and keep their positions.
            file->data.clear();
        }
    }
    auto* cookie = new Cookie{d, file, 0};
    std::FILE* f = fopencookie(cookie, "r+", {CookieRead, CookieWrite, CookieSeek, CookieClose});
    if (!f) {
        // When fopencookie fails it doesn't call CookieClose, so the cookie is freed here. Once it
        // succeeds, the stream owns the cookie.
        delete cookie;
        *err = ERROR_NO_FREE_STORE;
        return nullptr;
    }
    // No buffer: a byte costs a call, not a system call, and another handle
    // on the file sees a write at once.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

int32 Delete(System& sys, const Path& path)
{
    if (path.empty())
        return ERROR_OBJECT_WRONG_TYPE;
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    auto parent = Find(*d, Path(path.begin(), path.end() - 1));
    auto n = parent && parent->dir ? Child(*parent, path.back()) : nullptr;
    if (!n)
        return ERROR_OBJECT_NOT_FOUND;
    if (n->dir && !n->children.empty())
        return ERROR_OBJECT_IN_USE; // as the disk refuses a directory not empty
    Unlink(*parent, n.get());
    return 0;
}

/* As on the disk: a file over a file replaces it; a directory over anything,
 * or anything over a directory, is refused; a directory into itself too. */
int32 Rename(System& sys, const Path& from, const Path& to)
{
    if (from.empty() || to.empty())
        return ERROR_OBJECT_WRONG_TYPE;
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    auto fromDir = Find(*d, Path(from.begin(), from.end() - 1));
    auto n = fromDir && fromDir->dir ? Child(*fromDir, from.back()) : nullptr;
    if (!n)
        return ERROR_OBJECT_NOT_FOUND;
    auto toDir = Find(*d, Path(to.begin(), to.end() - 1));
    if (!toDir || !toDir->dir)
        return ERROR_OBJECT_NOT_FOUND;
    // Finding the node itself is no clash, which lets a rename change only the case of a name, as
    // from "readme" to "ReadMe".
    if (auto old = Child(*toDir, to.back()); old && old != n) {
        if (old->dir || n->dir)
            return ERROR_OBJECT_EXISTS;
        Unlink(*toDir, old.get());
    }
    if (n->dir) {
        // Checks each directory on the way to the target. Moving a to a/b/c meets a itself at the
        // first step and is refused; otherwise the node would become its own descendant, cut off
        // from the root. A directory gets here with nothing yet unlinked, so refusing leaves the
        // tree unchanged.
        for (std::size_t i = 0; i + 1 < to.size(); ++i)
            if (Find(*d, Path(to.begin(), to.begin() + std::ptrdiff_t(i) + 1)) == n)
                return ERROR_OBJECT_IN_USE;
    }
    Unlink(*fromDir, n.get());
    n->name = to.back();
    // The entry goes to the end of the order, even when it stays in the same directory.
    toDir->children.push_back(n);
    return 0;
}

std::optional<std::vector<uint8>> Read(System& sys, const Path& path, std::size_t limit)
{
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    auto n = Find(*d, path);
    // A file of exactly limit bytes is still read. An empty file gives an empty vector, not
    // nothing.
    if (!n || n->dir || n->data.size() > limit)
        return std::nullopt;
    return n->data;
}

void CopyIn(System& sys, const std::filesystem::path& from, const Path& dir)
{
    MakeDirs(sys, dir);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        Path to = dir;
        to.push_back(it->path().filename().string());
        if (it->is_directory(ec)) {
            // The recursion comes before this function takes the disk's mutex, which the inner
            // call locks for itself.
            CopyIn(sys, it->path(), to);
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        if (!in)
            continue;
        // The host's file is read before the mutex is taken, so slow input doesn't hold up other
        // users of the disk.
        std::vector<uint8> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad())
            continue;
        auto d = DiskOf(sys);
        std::lock_guard<std::mutex> g(d->m);
        // Looked up afresh for each file, since the tree may have changed while the mutex was
        // free.
        auto parent = Find(*d, dir);
        if (!parent || !parent->dir)
            return; // a file in the way of dir
        auto file = Child(*parent, to.back());
        if (file && file->dir)
            continue;
        if (!file) {
            file = std::make_shared<Node>(Node{to.back(), false, {}, {}});
            parent->children.push_back(file);
        }
        // An existing node is kept and only its bytes change, so streams open on it see the new
        // contents.
        file->data = std::move(bytes);
    }
}

std::vector<std::string> Files(System& sys)
{
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    std::vector<std::string> out;
    Collect(*d->root, "RAM:", out);
    // The order is by byte value, so "RAM:B" comes before "RAM:a". Directories without files leave
    // no trace in the list.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Entries(System& sys, const Path& dir)
{
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    std::vector<std::string> out;
    if (auto n = Find(*d, dir); n && n->dir)
        for (const auto& c : n->children)
            out.push_back(c->name);
    return out;
}

std::size_t SizeOf(System& sys, const Path& path)
{
    auto d = DiskOf(sys);
    std::lock_guard<std::mutex> g(d->m);
    auto n = Find(*d, path);
    return n && !n->dir ? n->data.size() : 0;
}

} // namespace host::ram
