#ifndef QUORVDESK_LOG_H
#define QUORVDESK_LOG_H
/*
 * The desktop's log, for people who leave a client running and read later
 * what happened: every pane line with its client, every command the front end
 * sent (and from where), every answer, report and message, every start and
 * end of a client, each with the time. Appended to a file (UTF-8, one entry a
 * line) that is kept to a size: past it the file becomes FILE.1 (the older
 * part, replacing an older FILE.1) and a new one is begun. The recent entries
 * (those of earlier runs in the file among them) are kept in memory too, for
 * the log window. Safe from any thread.
 */
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qd {

class Log {
public:
    static constexpr std::uintmax_t kDefaultLimit = 1u << 20; // bytes in the file before it is rotated
    static constexpr std::size_t kRecent = 2000;              // entries kept for the log window

    /* Appends to file; when it cannot be opened, problem() says why and the
     * entries are kept in memory only. */
    explicit Log(std::filesystem::path file, std::uintmax_t limit = kDefaultLimit);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    /* One entry: what it is about ("pane PowerPC", "command", "report", ...)
     * and its text, both UTF-8. A text of several lines makes as many entries. */
    void Write(std::string_view what, std::string_view text);
    /* Several entries at once, each (what, text) as by Write, with one time
     * and one flush of the file: for lines that come in bursts. */
    void WriteAll(const std::vector<std::pair<std::string, std::string>>& entries);
    /* The last n entries as written, oldest first. */
    std::vector<std::string> Recent(std::size_t n = kRecent) const;

    const std::filesystem::path& file() const { return file_; }
    const std::string& problem() const { return problem_; }

private:
    void OpenFile();
    void Append(const std::string& stamp, std::string_view what, std::string_view text); // m_ held

    std::filesystem::path file_;
    std::uintmax_t limit_;
    std::string problem_;
    mutable std::mutex m_;
    std::FILE* out_ = nullptr;
    std::uintmax_t size_ = 0;
    std::deque<std::string> recent_;
};

} // namespace qd

#endif
