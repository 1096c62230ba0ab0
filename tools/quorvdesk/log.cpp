/* The front end's log: what the clients write and what happens, to a file. */
#include "log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;

namespace qd {

namespace {

/* Local time to the millisecond: what a person compares with their clock. */
std::string Now()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Taken from the same time point as the seconds, so the two agree: a count ending in 4567 ms
    // leaves 567.
    long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    // strftime returns the length without the terminator, so the milliseconds are written over it
    // and the two pieces join into one string.
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03ld", ms);
    return buf;
}

} // namespace

Log::Log(fs::path file, std::uintmax_t limit) : file_(std::move(file)), limit_(limit)
{
    std::lock_guard<std::mutex> g(m_);
    // The window shows the recent log, the end of the last run's included.
    {
        // The whole file is read, but only the newest kRecent lines stay; a file that does not
        // exist yet simply gives none.
        std::ifstream in(file_);
        for (std::string line; std::getline(in, line);) {
            recent_.push_back(std::move(line));
            if (recent_.size() > kRecent)
                recent_.pop_front();
        }
    }
    OpenFile();
}

Log::~Log()
{
    if (out_)
        std::fclose(out_);
}

// Runs with m_ held, from the constructor and from Append's rotation. On failure out_ is null,
// which the writers test before touching the file.
void Log::OpenFile()
{
    std::error_code ec;
    // An error here is not looked at, since the fopen below then fails and sets problem_.
    if (file_.has_parent_path())
        fs::create_directories(file_.parent_path(), ec);
    out_ = std::fopen(file_.c_str(), "a");
    if (!out_) {
        problem_ = "cannot write the log " + file_.string() + ": " + std::strerror(errno);
        return;
    }
    // Append mode continues an earlier run's file, so its present bytes count towards the limit.
    auto size = fs::file_size(file_, ec);
    size_ = ec ? 0 : size;
}

void Log::Write(std::string_view what, std::string_view text)
{
    const std::string stamp = Now();
    std::lock_guard<std::mutex> g(m_);
    Append(stamp, what, text);
    if (out_)
        std::fflush(out_); // read while the desktop runs, and kept if it is killed
}

void Log::WriteAll(const std::vector<std::pair<std::string, std::string>>& entries)
{
    if (entries.empty())
        return;
    const std::string stamp = Now();
    std::lock_guard<std::mutex> g(m_);
    for (const auto& [what, text] : entries)
        Append(stamp, what, text);
    if (out_)
        std::fflush(out_);
}

void Log::Append(const std::string& stamp, std::string_view what, std::string_view text)
{
    std::size_t start = 0;
    // Tested at the end so that an empty text still makes one entry. "a\n" makes two, "a" and an
    // empty one: start goes 0, 2, 3, and 3 is past the size of 2.
    do {
        std::size_t nl = text.find('\n', start);
        std::string_view part = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        std::string line;
        line.reserve(stamp.size() + what.size() + part.size() + 5);
        line.append(stamp).append("  ").append(what).append(": ").append(part);
        if (out_) {
            line += '\n';
            // An empty file is never rotated, so a line longer than the limit is still written.
            // With a limit of 100 and 90 bytes used, a 10-byte line fits and an 11-byte one
            // rotates first.
            if (size_ > 0 && size_ + line.size() > limit_) {
                // The older part kept beside it, one generation deep.
                std::fclose(out_);
                out_ = nullptr;
                fs::path older = file_;
                older += ".1";
                std::error_code ec;
                fs::rename(file_, older, ec);
                OpenFile();
            }
            // Tested again because the reopening may have failed; the entry then goes to memory
            // only.
            if (out_) {
                std::fwrite(line.data(), 1, line.size(), out_);
                size_ += line.size();
            }
            line.pop_back();
        }
        recent_.push_back(std::move(line));
        if (recent_.size() > kRecent)
            recent_.pop_front();
    } while (start <= text.size());
}

std::vector<std::string> Log::Recent(std::size_t n) const
{
    std::lock_guard<std::mutex> g(m_);
    // Clamped so that the start iterator cannot fall before the deque's beginning.
    n = std::min(n, recent_.size());
    return std::vector<std::string>(recent_.end() - static_cast<std::ptrdiff_t>(n), recent_.end());
}

} // namespace qd
