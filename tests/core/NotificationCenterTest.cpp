/*
 * Checks that observers registered under one notification name run in registration order on each
 * post of that name, and that an observer stops receiving posts once its token is reset or
 * destroyed. Callbacks may drop tokens or register new observers during delivery. A token may also
 * be reset after its center is gone.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/NotificationCenter.h"

namespace mivora {
namespace {

TEST(NotificationCenter, DeliversByNameInOrderUntilTokenGoes) {
    NotificationCenter c;
    std::vector<int> calls;
    auto a = c.addObserver("RefreshViewNotification", [&] { calls.push_back(1); });
    std::optional<NotificationCenter::Token> b =
        c.addObserver("RefreshViewNotification", [&] { calls.push_back(2); });
    // This observer is registered under a different name, so it never runs and 9 never appears in
    // calls.
    auto other = c.addObserver("OpenAppNotification", [&] { calls.push_back(9); });
    c.post("RefreshViewNotification");
    // Resetting the optional destroys the token, and that alone drops observer 2 from the second
    // post.
    b.reset();
    c.post("RefreshViewNotification");
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
}

TEST(NotificationCenter, ObserverMayRemoveItselfOrALaterObserverDuringDelivery) {
    NotificationCenter c;
    std::vector<std::string> calls;
    NotificationCenter::Token self, later;
    self = c.addObserver("N", [&] {
        calls.push_back("self");
        // The observer drops its own token while its callback is still running. It also drops one
        // that has not been reached yet in this post, so "later" never runs.
        self.reset();
        later.reset();
    });
    later = c.addObserver("N", [&] { calls.push_back("later"); });
    auto added = NotificationCenter::Token();
    auto adder = c.addObserver("N", [&] {
        calls.push_back("adder");
        // The guard registers only once: the new observer skips the first post and runs after
        // "adder" on the second.
        if (!added) added = c.addObserver("N", [&] { calls.push_back("added"); });
    });
    c.post("N");
    c.post("N");
    // A removed observer is never called again; one added during delivery waits for the next post.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "adder", "adder", "added"}));
}

TEST(NotificationCenter, TokenOutlivingCenterIsHarmless) {
    NotificationCenter::Token t;
    {
        NotificationCenter c;
        t = c.addObserver("N", [] {});
    }
    t.reset();
    SUCCEED();
}

}  // namespace
}  // namespace mivora
