/*
 * Checks how HXToastManager shows text on a surface it owns, and how it closes timed toasts
 * through a dispatch queue that the test advances by hand. The cases fix three rules: a close
 * already scheduled by an earlier timed toast still fires after a later show, zero or negative
 * seconds close on the next dispatch turn, and the level raised by a timed toast stays raised.
 */
#include <gtest/gtest.h>

#include "core/ui/HXToastManager.h"
#include "fakes/FakeToastSurface.h"
#include "fakes/ManualDispatch.h"

namespace mivora::test {
namespace {

struct ToastFixture : testing::Test {
    ManualDispatch dispatch;
    // The raw pointer stays usable because the manager owns the surface for the whole life of the
    // fixture, and members are built in declaration order.
    FakeToastSurface* surface = new FakeToastSurface;
    HXToastManager toast{std::unique_ptr<ToastSurface>(surface), dispatch};
};

TEST_F(ToastFixture, TimedToastClosesAfterItsSecondsAndRaisesTheLevel) {
    EXPECT_EQ(surface->level, HXToastManager::kFloatingLevel);
    toast.showText("Successfully sent email", 2);
    EXPECT_TRUE(surface->visible);
    EXPECT_EQ(surface->text, "Successfully sent email");
    EXPECT_EQ(surface->level, HXToastManager::kStatusLevel);
    dispatch.advance(1.9);
    EXPECT_TRUE(surface->visible);
    dispatch.advance(0.1);
    EXPECT_FALSE(surface->visible);
}

TEST_F(ToastFixture, AnEarlierCloseEndsALaterToast) {
    toast.showText("first", 2);
    dispatch.advance(1);
    toast.showText("second", 2);
    dispatch.advance(1);
    EXPECT_FALSE(surface->visible) << "the first toast's close hides the second after 1 s";

    toast.showText("third", 3);
    dispatch.advance(1);
    // The third toast was shown 1 s earlier with 3 s. The untimed show does not cancel that close,
    // so the toast hides 2 s later.
    toast.showText("untimed");
    EXPECT_TRUE(surface->visible);
    dispatch.advance(2);
    EXPECT_FALSE(surface->visible);
}

TEST_F(ToastFixture, ZeroSecondsClosesOnTheNextTurn) {
    toast.showText("now", 0);
    EXPECT_TRUE(surface->visible);
    dispatch.advance(0);
    EXPECT_FALSE(surface->visible);
    toast.showText("again", -5);
    dispatch.advance(0);
    EXPECT_FALSE(surface->visible);
}

TEST_F(ToastFixture, UntimedToastKeepsTheLevelAndStaysUntilHidden) {
    toast.showText("selecting");
    EXPECT_EQ(surface->level, HXToastManager::kFloatingLevel);
    dispatch.advance(3600);
    EXPECT_TRUE(surface->visible);
    toast.hidden();
    EXPECT_FALSE(surface->visible);
    toast.showText("back", 1);
    toast.showText("untimed");
    EXPECT_EQ(surface->level, HXToastManager::kStatusLevel) << "the raised level stays";
    EXPECT_EQ(surface->shows, 3) << "the same panel is reused";
}

}  // namespace
}  // namespace mivora::test
