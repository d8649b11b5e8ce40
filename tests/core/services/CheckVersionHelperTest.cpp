/*
 * Tests CheckVersionHelper. compareVersions orders dotted version strings, and check asks a store
 * lookup for the latest version and compares it with the running one. It then either toasts a
 * message or shows an alert that can open the store page. The fixture swaps the lookup, alert and
 * URL opener for recording lambdas and keeps the lookup's completion in pending, so each test
 * decides when, and with what, the reply arrives. check must call its own completion once per
 * call, whether the reply is good, malformed or repeated, or no lookup is made because the store
 * settings are rejected.
 */
#include <gtest/gtest.h>

#include "core/language/PWLLocalizedString.h"
#include "core/services/CheckVersionHelper.h"
#include "core/storage/ServiceSettings.h"
#include "core/ui/HXToastManager.h"
#include "fakes/FakeToastSurface.h"
#include "fakes/ManualDispatch.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

// Each pair is also checked reversed, so the order must be antisymmetric. Missing components count
// as equal to zero ("1" equals "1.0.0"), and components compare as numbers ("1.10" is after
// "1.9.1"). A component too long for any integer type still compares above 1.
TEST(CheckVersionHelper, ComparesDottedNumbers) {
    const struct {
        const char *a, *b;
        int order;
    } cases[] = {
        {"1.2.3", "1.2.4", -1},
        {"1.2", "1.2.0", 0},
        {"1", "1.0.0", 0},
        {"1.10", "1.9.1", 1},
        {"1.2.10", "1.3", -1},
        {"2.0", "1.9", 1},
        {"1.9", "1.10", -1},
        {"", "0", 0},
        {"abc", "0.0.1", -1},
        {"1.2b", "1.2.1", -1},
        {"10", "9.99", 1},
        {"1.0.0.1", "1", 1},
        {"99999999999999999999999", "1", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckVersionHelper::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(CheckVersionHelper::compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

struct VersionFixture : testing::Test {
    TempHome home;
    ManualDispatch dispatch;
    // The raw pointer lets tests inspect the fake after toast's unique_ptr takes ownership. It is
    // declared before toast, so it exists when toast is built.
    FakeToastSurface* surface = new FakeToastSurface;
    HXToastManager toast{std::unique_ptr<ToastSurface>(surface), dispatch};
    // The settings file is named inside a fresh temporary home, and SetUp supplies the store
    // values the tests rely on.
    ServiceSettings settings{home.root() / "none.json"};
    std::vector<std::string> asked, opened;
    std::function<void(std::optional<std::string>)> pending;
    int alerts = 0;
    bool chooseUpdate = true;
    // helper is declared after settings, toast and every member its lambdas touch, so those are
    // constructed first. "1.10" is the running version.
    CheckVersionHelper helper{settings,
                              toast,
                              [this](const std::string& url, auto done) {
                                  asked.push_back(url);
                                  // The completion is stored, not called, so the lookup never
                                  // answers on its own.
                                  pending = std::move(done);
                              },
                              [this](std::function<void(bool)> answer) {
                                  ++alerts;
                                  // The alert answers at once: true chooses the update, false
                                  // cancels.
                                  answer(chooseUpdate);
                              },
                              [this](const std::string& url) { opened.push_back(url); },
                              "1.10"};
    int completions = 0;

    void SetUp() override {
        settings.set("storeHost", "127.0.0.1:8080");
        settings.set("appStoreId", "123456");
    }
    void checkWith(std::optional<std::string> reply) {
        // completions is compared against its value before the call, so checkWith can run several
        // times within one test.
        const int before = completions;
        helper.check([this] { ++completions; });
        ASSERT_TRUE(pending) << "the lookup was not asked";
        EXPECT_EQ(completions, before) << "the check waits for the reply without blocking";
        auto done = std::move(pending);
        done(reply);
        done(reply);  // a lookup that answers twice still completes once
    }
};

TEST_F(VersionFixture, NewerStoreVersionOffersTheStorePage) {
    // The second result, "9", would beat 1.10 if it were read, so no alert proves only the first
    // result counts.
    checkWith(R"({"results":[{"version":"1.9.1"},{"version":"9"}]})");
    EXPECT_EQ(asked, std::vector<std::string>{"http://127.0.0.1:8080/lookup?id=123456"});
    EXPECT_EQ(alerts, 0) << "1.10 is newer than 1.9.1";
    // This is the localized text shown when no newer version is offered.
    EXPECT_EQ(surface->text, PWLLocalizedString::pwlAppLocalizedString("当前已是最新版本"));
    // Advancing the manual dispatch by 1 lets the toast's hide timer run.
    dispatch.advance(1);
    EXPECT_FALSE(surface->visible);

    checkWith(R"({"results":[{"version":"1.11"}]})");
    EXPECT_EQ(alerts, 1);
    // The store page is https on the same host, with the id prefixed by "id" and mt=8 appended.
    EXPECT_EQ(opened, std::vector<std::string>{"https://127.0.0.1:8080/app/id123456?mt=8"});
    chooseUpdate = false;
    checkWith(R"({"results":[{"version":"2"}]})");
    EXPECT_EQ(alerts, 2);
    EXPECT_EQ(opened.size(), 1u) << "cancel opens nothing";
    // One completion per check, whether the outcome was no alert, an update or a cancel.
    EXPECT_EQ(completions, 3);
}

TEST_F(VersionFixture, BadRepliesShowNothingAndStillComplete) {
    // Each reply fails differently: no reply at all, text that is not JSON, results missing, empty
    // or not an array, a top level that is not an object, a numeric version, a null entry, and
    // 100000 nested brackets.
    const std::optional<std::string> replies[] = {
        std::nullopt,
        "not json",
        "{}",
        R"({"results":[]})",
        R"({"results":{}})",
        "[1,2]",
        R"({"results":[{"version":7}]})",
        R"({"results":[null]})",
        std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const auto& r : replies) {
        // Resetting text and completions each round keeps one case's result from satisfying the
        // next.
        surface->text.clear();
        completions = 0;
        checkWith(r);
        EXPECT_EQ(completions, 1) << r.value_or("<none>");
        EXPECT_EQ(alerts, 0) << r.value_or("<none>");
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(VersionFixture, UnconfiguredOrUnsafeStoreCompletesWithoutAsking) {
    // An empty host or id, a host carrying a path and a query, and an id carrying a query
    // separator must all end the check without a lookup.
    const struct {
        const char *host, *id;
    } cases[] = {{"", "123"}, {"store.test", ""}, {"evil.test/x?", "1"}, {"store.test", "1&x=2"}};
    for (const auto& c : cases) {
        settings.set("storeHost", c.host);
        settings.set("appStoreId", c.id);
        completions = 0;
        helper.check([this] { ++completions; });
        // No dispatch runs here, so the completion must come synchronously when no lookup is
        // started.
        EXPECT_EQ(completions, 1) << c.host << " " << c.id;
    }
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace mivora::test
