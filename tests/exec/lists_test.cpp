/* Exec lists: small sequences of operations, checked by walking the list both
 * ways so that a broken back link shows as well as a wrong order. */
#include "SystemFixture.h"

#include <map>
#include <sstream>
#include <string>

namespace {

struct ListTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        Reset();
    }
    void Reset()
    {
        for (char c = 'a'; c <= 'f'; ++c) {
            names[c] = std::string(1, c);
            nodes[c] = {};
            nodes[c].ln_Name = names[c].data();
        }
        IExec->NewList(&list);
    }

    /* The names from head to tail; "!" marks a back link that does not match. */
    std::string Forward()
    {
        std::string s;
        struct Node* prev = reinterpret_cast<struct Node*>(&list.lh_Head);
        for (struct Node* n = list.lh_Head; n->ln_Succ; n = n->ln_Succ) {
            if (n->ln_Pred != prev)
                s += '!';
            s += n->ln_Name;
            prev = n;
        }
        if (list.lh_TailPred != prev)
            s += '!';
        return s;
    }
    std::string Backward()
    {
        std::string s;
        for (struct Node* n = list.lh_TailPred; n->ln_Pred; n = n->ln_Pred)
            s.insert(0, n->ln_Name);
        return s;
    }
    static std::string NameOf(struct Node* n) { return n ? n->ln_Name : "-"; }

    /* Runs "t:a" (AddTail), "h:a" (AddHead), "r:a" (Remove), "rh" (RemHead) and
     * "rt" (RemTail); gives what the removals returned, "-" for NULL. */
    std::string Run(const std::string& ops)
    {
        std::istringstream in(ops);
        std::string op, removed;
        while (in >> op) {
            if (op == "rh")
                removed += NameOf(IExec->RemHead(&list));
            else if (op == "rt")
                removed += NameOf(IExec->RemTail(&list));
            else if (op[0] == 't')
                IExec->AddTail(&list, &nodes[op[2]]);
            else if (op[0] == 'h')
                IExec->AddHead(&list, &nodes[op[2]]);
            else if (op[0] == 'r')
                IExec->Remove(&nodes[op[2]]);
        }
        return removed;
    }

    struct List list {};
    std::map<char, struct Node> nodes;
    std::map<char, std::string> names;
};

TEST_F(ListTest, SequencesOfAddsAndRemovals)
{
    struct Case {
        const char* ops;
        const char* removed;
        const char* after;
    } cases[] = {
        {"", "", ""},
        {"rh rt", "--", ""},
        {"t:a t:b t:c", "", "abc"},
        {"h:a h:b h:c", "", "cba"},
        {"t:a h:b t:c h:d", "", "dbac"},
        {"t:a t:b t:c rh", "a", "bc"},
        {"t:a t:b t:c rt", "c", "ab"},
        {"t:a t:b t:c r:b", "", "ac"},
        {"t:a t:b t:c r:a r:c", "", "b"},
        {"t:a r:a", "", ""},
        {"t:a r:a r:a t:b", "", "b"},      // a second Remove does no harm
        {"h:a rt rt", "a-", ""},
        {"t:a t:b rh rh rh", "ab-", ""},
        {"t:a t:b r:a h:a", "", "ab"},     // a removed node can go back in
        {"t:a t:b t:c rh t:a rt rt", "aac", "b"},
    };
    for (const Case& c : cases) {
        Reset();
        SCOPED_TRACE(c.ops);
        EXPECT_EQ(Run(c.ops), c.removed);
        EXPECT_EQ(Forward(), c.after);
        EXPECT_EQ(Backward(), c.after);
        EXPECT_EQ(IsListEmpty(&list), *c.after == '\0');
        EXPECT_EQ(list.lh_Tail, nullptr);
    }
}

TEST_F(ListTest, FindNameGivesTheFirstNodeOfThatName)
{
    EXPECT_EQ(IExec->FindName(&list, "a"), nullptr) << "empty list";
    char dup[] = "b";
    struct Node unnamed {}, second {};
    second.ln_Name = dup;
    IExec->AddTail(&list, &nodes['a']);
    IExec->AddTail(&list, &unnamed); // a node without a name is passed over
    IExec->AddTail(&list, &nodes['b']);
    IExec->AddTail(&list, &second);
    EXPECT_EQ(IExec->FindName(&list, "a"), &nodes['a']);
    EXPECT_EQ(IExec->FindName(&list, "b"), &nodes['b']);
    EXPECT_EQ(IExec->FindName(&list, "B"), nullptr) << "names match exactly";
    EXPECT_EQ(IExec->FindName(&list, "c"), nullptr);
    EXPECT_EQ(IExec->FindName(&list, nullptr), nullptr);
    IExec->Remove(&nodes['b']);
    EXPECT_EQ(IExec->FindName(&list, "b"), &second);
}

TEST_F(ListTest, NullListsAndNodesAreIgnored)
{
    IExec->NewList(nullptr);
    IExec->AddHead(nullptr, &nodes['a']);
    IExec->AddTail(&list, nullptr);
    IExec->Remove(nullptr);
    EXPECT_EQ(IExec->RemHead(nullptr), nullptr);
    EXPECT_EQ(IExec->RemTail(nullptr), nullptr);
    EXPECT_EQ(IExec->FindName(nullptr, "a"), nullptr);
    EXPECT_TRUE(IsListEmpty(&list));
}

} // namespace
