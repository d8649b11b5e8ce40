/*
 * Tests HXAuthorizeManager's static permission calls against a FakePermissionProbe. The manager
 * reaches the fake without being handed it, and the fake records each probe asked and each kind
 * opened. Kinds 0 to 4 map in order to bluetooth, microphone, speech, accessibility and screen.
 */
#include <gtest/gtest.h>

#include "core/services/HXAuthorizeManager.h"
#include "fakes/FakePermissionProbe.h"

namespace mivora::test {
namespace {

TEST(HXAuthorizeManager, BluetoothStatusesDecideTheAnswer) {
    FakePermissionProbe probe;
    const struct {
        int64_t status;
        // Only bluetooth status 3 counts as granted; 0, 1 and 2 do not.
        bool granted;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}};
    for (const auto& c : cases) {
        probe.bluetooth = c.status;
        EXPECT_EQ(HXAuthorizeManager::checkSystemPermission(0), c.granted) << c.status;
    }
}

TEST(HXAuthorizeManager, EachKindAsksItsOwnProbeEveryTime) {
    FakePermissionProbe probe;
    probe.microphone = PermissionProbe::kDenied;
    probe.speech = PermissionProbe::kRestricted;
    probe.accessibility = false;
    probe.screen = false;
    // Bluetooth is left at the fake's default and reads as granted, while every other kind is set
    // to a refusing value.
    const bool expected[] = {true, false, false, false, false};
    for (uint64_t kind = 0; kind < 5; ++kind)
        EXPECT_EQ(HXAuthorizeManager::checkSystemPermission(kind), expected[kind]) << kind;
    probe.screen = true;
    // Changing the fake after a check changes the next answer, and the probe is asked again.
    EXPECT_TRUE(HXAuthorizeManager::checkSystemPermission(4)) << "nothing is cached";
    EXPECT_EQ(probe.asked, (std::vector<std::string>{"bluetooth", "microphone", "speech",
                                                     "accessibility", "screen", "screen"}));
    EXPECT_TRUE(probe.opened.empty()) << "a check never opens anything";
}

TEST(HXAuthorizeManager, UnknownKindsAreGrantedAndOpenNothing) {
    FakePermissionProbe probe;
    // Kind 7 is outside 0 to 4: it reads as granted without asking any probe, and opening it or
    // kind 5 returns false.
    EXPECT_TRUE(HXAuthorizeManager::checkSystemPermission(7));
    EXPECT_FALSE(HXAuthorizeManager::openSystemAuthority(7));
    EXPECT_FALSE(HXAuthorizeManager::openSystemAuthority(5));
    EXPECT_TRUE(probe.asked.empty());
    EXPECT_TRUE(probe.opened.empty());
    // A known kind opens, and the fake records exactly that kind.
    EXPECT_TRUE(HXAuthorizeManager::openSystemAuthority(1));
    EXPECT_EQ(probe.opened, std::vector<int64_t>{1});
}

}  // namespace
}  // namespace mivora::test
