/* The demo client's work buffers: units in, results out, in files of its work directory. */
#include "workbuffer.h"
#include "primework.h"

#include <algorithm>

namespace demo {

WorkBuffer::WorkBuffer(DOSIFace* dos, std::string dir, uint32 unitSize, uint32 inCapacity, uint32 outCapacity)
    : dos_(dos), dir_(std::move(dir)), unitSize_(unitSize ? unitSize : 1), inCap_(inCapacity), outCap_(outCapacity)
{
}

std::string WorkBuffer::Path(const std::string& name) const
{
    if (dir_.empty())
        return name;
    char last = dir_.back();
    return dir_ + (last == ':' || last == '/' ? "" : "/") + name;
}

bool WorkBuffer::ReadFile(const std::string& name, std::string* text) const
{
    text->clear();
    BPTR f = dos_->Open(Path(name).c_str(), MODE_OLDFILE);
    if (!f)
        return dos_->IoErr() == ERROR_OBJECT_NOT_FOUND;
    char buf[4096];
    int32 n;
    while ((n = dos_->FRead(f, buf, 1, sizeof buf)) > 0)
        text->append(buf, static_cast<std::size_t>(n));
    dos_->Close(f);
    return n == 0;
}

/* A whole file is written anew beside the old one and renamed over it, so that
 * a kill or a full disk at any moment leaves the old file or the new one, never
 * an empty or a partial one. The sent log is only ever added to. */
bool WorkBuffer::WriteFile(const std::string& name, const std::string& text, bool append)
{
    const std::string path = Path(name), fresh = append ? path : path + ".new";
    BPTR f = dos_->Open(fresh.c_str(), append ? MODE_READWRITE : MODE_NEWFILE);
    if (!f)
        return false;
    // MODE_READWRITE starts at the beginning.
    bool ok = !append || dos_->Seek(f, 0, OFFSET_END) >= 0;
    if (ok && !text.empty())
        ok = dos_->FWrite(f, text.data(), 1, static_cast<uint32>(text.size())) == static_cast<int32>(text.size());
    ok = dos_->Close(f) && ok;
    if (append)
        return ok;
    if (!ok) {
        dos_->DeleteFile(fresh.c_str());
        return false;
    }
    return dos_->Rename(fresh.c_str(), path.c_str());
}

/* The lines are primework.c's, which the 68K client writes and reads too. */
std::vector<Unit> WorkBuffer::Parse(const std::string& text, bool results)
{
    std::vector<Unit> units;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        PwUnit u;
        if (PwParseUnit(text.data() + at, text.data() + end, results, &u))
            units.push_back(Unit{u.id, u.from, u.count, results ? u.primes : 0});
        at = end + 1;
    }
    return units;
}

std::string WorkBuffer::Format(const std::vector<Unit>& units, bool results)
{
    std::string text;
    char line[PW_LINE_MAX];
    for (const Unit& u : units) {
        const PwUnit w{u.id, u.from, u.count, u.primes};
        text.append(line, PwFormatUnit(line, &w, results));
    }
    return text;
}

bool WorkBuffer::Load()
{
    std::string in, out, next;
    bool ok = ReadFile("in.buffer", &in) & ReadFile("out.buffer", &out) & ReadFile("next", &next);
    in_ = Parse(in, false);
    out_ = Parse(out, true);
    // A unit in both was done: stopped between keeping its result and
    // taking it out of the in-buffer.
    std::erase_if(in_, [&](const Unit& u) {
        return std::any_of(out_.begin(), out_.end(), [&](const Unit& r) { return r.id == u.id; });
    });
    inDirty_ = outDirty_ = nextDirty_ = false;
    next_ = 0;
    if (!PwParseNumber(next.data(), next.data() + next.size(), &next_))
        next_ = 0;
    // Never hand out a unit twice, whatever the next file says.
    for (const auto* list : {&in_, &out_})
        for (const Unit& u : *list)
            if (u.id >= next_)
                next_ = u.id + 1;
    return ok;
}

bool WorkBuffer::SaveIn()
{
    if (inDirty_ && !WriteFile("in.buffer", Format(in_, false)))
        return false;
    inDirty_ = false;
    if (nextDirty_) {
        char buf[16];
        char* end = PwFormatNumber(buf, next_);
        *end++ = '\n';
        if (!WriteFile("next", std::string(buf, end)))
            return false;
    }
    nextDirty_ = false;
    return true;
}

bool WorkBuffer::SaveOut()
{
    if (outDirty_ && !WriteFile("out.buffer", Format(out_, true)))
        return false;
    outDirty_ = false;
    return true;
}

bool WorkBuffer::Save() { return SaveOut() && SaveIn(); }

int WorkBuffer::Fetch(bool save)
{
    // Units that cannot be kept are not taken.
    const std::size_t had = in_.size();
    const uint32 wasNext = next_;
    int fetched = 0;
    while (in_.size() < inCap_) {
        Unit u;
        u.id = next_++;
        u.from = u.id * unitSize_;
        u.count = unitSize_;
        in_.push_back(u);
        ++fetched;
    }
    if (!fetched)
        return 0;
    const bool inWas = inDirty_, nextWas = nextDirty_;
    inDirty_ = nextDirty_ = true;
    if (save && !Save()) {
        in_.resize(had);
        next_ = wasNext;
        inDirty_ = inWas, nextDirty_ = nextWas;
        return -1;
    }
    return fetched;
}

int WorkBuffer::Flush()
{
    if (out_.empty())
        return 0;
    if (!Save() || !WriteFile("sent.log", Format(out_, true), true))
        return -1;
    int sent = static_cast<int>(out_.size());
    out_.clear();
    outDirty_ = true;
    return SaveOut() ? sent : -1;
}

bool WorkBuffer::Complete(uint32 primes, bool save)
{
    if (in_.empty())
        return false;
    Unit u = in_.front();
    u.primes = primes;
    in_.erase(in_.begin());
    out_.push_back(u);
    inDirty_ = outDirty_ = true;
    return !save || Save();
}

std::vector<Unit> WorkBuffer::Sent() const
{
    std::string text;
    ReadFile("sent.log", &text);
    return Parse(text, true);
}

} // namespace demo
