/*
 * Tests how the dark mode manager reads the desktop style and tells observers. A style counts as
 * dark only when it equals "dark" in any letter case. The fixture owns a fake appearance source
 * and a manual dispatch queue, and each test drives changes through the fake. Blocks given to
 * excuteLightDrak run on a later dispatch turn, once per real change, and stop when the
 * observation is dropped. Blocks given to excuteLight run at once and on every setting, including
 * repeats.
 */
#include <gtest/gtest.h>

#include "core/ui/DarkModeManager.h"
#include "fakes/FakeAppearanceSource.h"
#include "fakes/ManualDispatch.h"

namespace mivora::test {
namespace {

TEST(DarkModeManager, StyleTextDecidesTheAppearance) {
    const struct {
        std::optional<std::string> style;
        bool dark;
    } cases[] = {
        {"Dark", true},   {"dark", true},        {"DARK", true},
        {"dArK", true},   {std::nullopt, false}, {"", false},
        {"Light", false}, {"darker", false},     {" dark", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DarkModeManager::isDarkStyle(c.style), c.dark) << c.style.value_or("<none>");
}

// Members are built in declaration order, so dispatch and source exist before manager takes
// ownership of source. The raw pointer stays usable for driving changes. SetUp runs fetch before
// monitor.
struct DarkModeFixture : testing::Test {
    ManualDispatch dispatch;
    FakeAppearanceSource* source = new FakeAppearanceSource;
    DarkModeManager manager{std::unique_ptr<AppearanceSource>(source), dispatch};
    void SetUp() override {
        manager.fetch();
        manager.monitor();
    }
};

TEST_F(DarkModeFixture, DesktopChangesReachTheBlocksOncePerChange) {
    std::vector<std::string> seen;
    auto observation =
        manager.excuteLightDrak([&] { seen.push_back("light"); }, [&] { seen.push_back("dark"); });
    EXPECT_TRUE(seen.empty()) << "the current value comes on a later turn, not within the call";
    dispatch.runPending();
    EXPECT_EQ(seen, std::vector<std::string>{"light"});

    source->change("Dark");
    // The stored state changes at once, even before the queued delivery runs.
    EXPECT_TRUE(manager.systemDarkMode());
    source->change("Dark");  // a notification without a change
    dispatch.runPending();
    source->change(std::nullopt);
    dispatch.runPending();
    // The repeated "Dark" adds no second entry, and std::nullopt counts as light.
    EXPECT_EQ(seen, (std::vector<std::string>{"light", "dark", "light"}));

    observation.reset();
    source->change("dark");
    dispatch.runPending();
    EXPECT_EQ(seen.size(), 3u) << "a dropped observation receives nothing";
}

TEST_F(DarkModeFixture, DroppingAnObservationSilencesQueuedDeliveries) {
    int calls = 0;
    // A null light block is accepted; only the dark block is counted here.
    auto observation = manager.excuteLightDrak(nullptr, [&] { ++calls; });
    source->change("Dark");
    observation.reset();
    dispatch.runPending();
    EXPECT_EQ(calls, 0);
}

TEST_F(DarkModeFixture, PlainObserverRunsAtOnceAndOnEverySetting) {
    std::vector<bool> seen;
    auto observation =
        manager.excuteLight([&] { seen.push_back(false); }, [&] { seen.push_back(true); });
    manager.setSystemDarkMode(true);
    manager.setSystemDarkMode(true);
    // The first false comes from the immediate call with the current light state. Each set then
    // calls the dark block, even when the value did not change.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace mivora::test
