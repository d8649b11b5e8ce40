#include <gtest/gtest.h>

#include <vector>

#include "device/audio/SBCUtil.h"
#include "support/SbcFrames.h"

namespace mivora {
namespace {

using test::Bytes;
using test::LibSbc;

// libsbc is left broken when its very first frame fails before a header was read; SBCUtil
// starts it afresh until one frame has decoded.
TEST(SBCUtil, ADamagedFirstFrameDoesNotSpoilTheStream) {
    std::vector<Bytes> frames = LibSbc(LibSbc::Kind::Sbc).encode(test::tone(700, 12000, 128 * 8));
    Bytes badSync = frames[0];
    badSync[0] = 0x00;
    const std::vector<std::pair<const char*, Bytes>> firsts{
        {"bad sync", badSync},
        {"three bytes", Bytes(frames[0].begin(), frames[0].begin() + 3)},
    };
    for (const auto& [name, first] : firsts) {
        SCOPED_TRACE(name);
        SBCUtil util;
        size_t written = 7;
        EXPECT_EQ(util.sbcUtilDecodeFrame(first.data(), first.size(), &written), 1);
        EXPECT_EQ(written, 0u);
        // A second failure before any success is handled the same way.
        EXPECT_FALSE(util.sbc2PCM(badSync));

        LibSbc clean(LibSbc::Kind::Sbc);
        LibSbc unrepaired(LibSbc::Kind::Sbc);
        EXPECT_FALSE(unrepaired.decode(first));
        Bytes expected, broken;
        for (size_t i = 1; i < frames.size(); ++i) {
            auto got = util.sbc2PCM(frames[i]);
            ASSERT_TRUE(got) << "frame " << i;
            Bytes want = clean.decode(frames[i]).value();
            EXPECT_EQ(*got, want) << "frame " << i;
            expected = test::joined({expected, want});
            broken = test::joined({broken, unrepaired.decode(frames[i]).value_or(Bytes{})});
        }
        EXPECT_NE(broken, expected) << "the fixture no longer shows libsbc's broken first frame";
    }
}

TEST(SBCUtil, AnSbcRunDropsItsPcmOnTheFirstBadFrameAndKeepsStateAfterwards) {
    std::vector<Bytes> frames = LibSbc(LibSbc::Kind::Sbc).encode(test::noise(9, 20000, 128 * 6));
    SBCUtil util;
    LibSbc ref(LibSbc::Kind::Sbc);
    Bytes bad = frames[1];
    bad[3] ^= 0xFF;  // CRC

    EXPECT_FALSE(util.sbc2PCM(Bytes{}));
    EXPECT_EQ(util.sbc2PCM(Bytes(31, 0x9C)), Bytes{});  // shorter than a frame: empty, not none
    auto two = util.sbc2PCM(test::joined({frames[0], frames[2]}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 512u);
    EXPECT_EQ(*two, test::joined({ref.decode(frames[0]).value(), ref.decode(frames[2]).value()}));
    EXPECT_FALSE(util.sbc2PCM(test::joined({frames[3], bad})));
    // After a frame has decoded once, a failure does not restart the decoder: the synthesis
    // history of frame 3 carries into frame 4.
    ref.decode(frames[3]);
    auto next = util.sbc2PCM(frames[4]);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, ref.decode(frames[4]).value());

    auto tl = util.tl_sbcToPcm(frames[0].data(), frames[0].size());
    EXPECT_FALSE(tl) << "an SBC frame is no mSBC frame";
}

}  // namespace
}  // namespace mivora
