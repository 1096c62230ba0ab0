#ifndef DEMOCLIENT_WORKBUFFER_H
#define DEMOCLIENT_WORKBUFFER_H
/*
 * A client's work units: the in-buffer of units fetched and not yet done, the
 * out-buffer of results not yet sent, and what was sent. Each is a text file in
 * the client's work directory, read and written through DOS, so that a client
 * started again goes on where it stopped: in.buffer, out.buffer, sent.log and
 * next, whose lines primework.h describes (the 68K client's are the same).
 *
 * Unit n covers the numbers n * unitSize up to (n + 1) * unitSize.
 */
#include <interfaces/dos.h>

#include <string>
#include <vector>

namespace demo {

struct Unit {
    uint32 id = 0, from = 0, count = 0;
    uint32 primes = 0; // in the out-buffer
    bool operator==(const Unit&) const = default;
};

class WorkBuffer {
public:
    /* dir is a DOS name of an existing directory, e.g. "SYS:work/ppc". */
    WorkBuffer(DOSIFace* dos, std::string dir, uint32 unitSize, uint32 inCapacity, uint32 outCapacity);

    /* Reads the files; missing ones are empty. Lines that make no sense are
     * dropped. False when a file is there but cannot be read. */
    bool Load();

    const std::vector<Unit>& in() const { return in_; }
    const std::vector<Unit>& out() const { return out_; }
    uint32 next() const { return next_; }
    uint32 unitSize() const { return unitSize_; }
    uint32 inCapacity() const { return inCap_; }
    uint32 outCapacity() const { return outCap_; }
    const std::string& dir() const { return dir_; }

    /* Fills the in-buffer up to its capacity: the number of units fetched, or
     * -1 when a file could not be written. save false: kept in memory until
     * the next Save (lost by a crash before it, and fetched again then). */
    int Fetch(bool save = true);
    /* Appends the out-buffer to sent.log and empties it: the results sent, or
     * -1. What waits for a Save is written first, so that a sent unit is never
     * left in the in-buffer's file. */
    int Flush();
    /* The first unit of the in-buffer is done: it moves to the out-buffer.
     * save false: kept in memory until the next Save (a crash before it only
     * has the unit counted again). */
    bool Complete(uint32 primes, bool save = true);
    /* Writes what changed since the files were last written: the out-buffer
     * before the in-buffer, so that a crash between the two leaves a unit in
     * both (done) rather than in neither. False when a file could not be written. */
    bool Save();
    /* Whether memory holds what the files do not. */
    bool unsaved() const { return inDirty_ || outDirty_ || nextDirty_; }
    /* What sent.log holds. */
    std::vector<Unit> Sent() const;

private:
    bool ReadFile(const std::string& name, std::string* text) const;
    bool WriteFile(const std::string& name, const std::string& text, bool append = false);
    std::string Path(const std::string& name) const;
    bool SaveIn();
    bool SaveOut();
    static std::vector<Unit> Parse(const std::string& text, bool results);
    static std::string Format(const std::vector<Unit>& units, bool results);

    DOSIFace* dos_;
    std::string dir_;
    uint32 unitSize_, inCap_, outCap_;
    std::vector<Unit> in_, out_;
    uint32 next_ = 0;
    bool inDirty_ = false, outDirty_ = false, nextDirty_ = false;
};

} // namespace demo

#endif
