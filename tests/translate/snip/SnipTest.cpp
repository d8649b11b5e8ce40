#include <gtest/gtest.h>

#include "translate/snip/Snip.h"

namespace mivora::test {
namespace {

TEST(Snip, IsOneObjectThatStartsIdle) {
    EXPECT_EQ(&Snip::shared(), &Snip::shared());
    EXPECT_FALSE(Snip::shared().isSnapshotting());
}

}  // namespace
}  // namespace mivora::test
