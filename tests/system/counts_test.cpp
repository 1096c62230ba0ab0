/* The counts' comparison without a snapshot agrees with comparing snapshots,
 * for every way two sets of counts can differ. */
#include <gtest/gtest.h>
#include <system/System.h>

#include <functional>
#include <string>

namespace {

using host::Counts;
using host::Res;

// Compares two routes to one answer: Matches on the live counts, and equality with a fresh
// snapshot. The table does not say which cases should match, only that both routes must agree on
// them.
TEST(Counts, MatchesAgreesWithComparingSnapshots)
{
    struct Case {
        const char* what;
        std::function<void(Counts&)> change; // after the snapshot
        std::function<void(host::Snapshot&)> edit; // of the snapshot
    } const cases[] = {
        {"nothing changed", [](Counts&) {}, nullptr},
        {"a resource moved", [](Counts& c) { c.Add(Res::Files, 1); }, nullptr},
        {"a resource moved and back", [](Counts& c) { c.Add(Res::Files, 1), c.Add(Res::Files, -1); }, nullptr},
        {"a named counter moved", [](Counts& c) { c.Add(std::string("Object:window.class"), 1); }, nullptr},
        {"a new name counted", [](Counts& c) { c.Add(std::string("Object:a name long enough to allocate"), 2); }, nullptr},
        {"a new name at 0 again", [](Counts& c) { c.Add(std::string("New"), 1), c.Add(std::string("New"), -1); }, nullptr},
        {"a named counter back to 0", [](Counts& c) { c.Add(std::string("Object:window.class"), -3); }, nullptr},
        {"a name the counts lack", nullptr, [](host::Snapshot& s) { s["Nowhere"] = 1; }},
        {"a name at 0 in the snapshot", nullptr, [](host::Snapshot& s) { s["Nowhere"] = 0; }},
        {"a name at 0 in both", [](Counts& c) { c.Add(std::string("New"), 1), c.Add(std::string("New"), -1); },
         [](host::Snapshot& s) { s["New"] = 0; }},
        {"a resource missing from it", nullptr, [](host::Snapshot& s) { s.erase("Ports"); }},
        {"a resource differing in it", nullptr, [](host::Snapshot& s) { s["Tasks"] += 1; }},
    };
    for (const Case& c : cases) {
        Counts counts(true);
        counts.Add(Res::Tasks, 2);
        counts.Add(std::string("Object:window.class"), 3);
        // Taken before either edit, so change moves the counts away from the snapshot and edit
        // moves the snapshot away from the counts.
        host::Snapshot s = counts.Take();
        // A nullptr in the table becomes an empty std::function, which throws if it is called.
        if (c.change)
            c.change(counts);
        if (c.edit)
            c.edit(s);
        // Take the named counter put back to 0: it starts at 3 and gets -3, while the snapshot
        // still says 3, so both sides have to be false.
        EXPECT_EQ(counts.Matches(s), counts.Take() == s) << c.what;
    }
}

} // namespace
