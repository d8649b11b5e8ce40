/*
 * Checks MsbcDecoder against libsbc. Output must match bit for bit on varied signals even with
 * rejected damaged frames in between. Malformed input must give the stated error codes, and a
 * small output buffer must take only whole samples. Two deliberate differences are also checked:
 * reserved header bytes are accepted under a valid CRC, and decoding recovers after a damaged
 * first frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/audio/MsbcDecoder.h"
#include "support/SbcFrames.h"

namespace mivora {
namespace {

using test::Bytes;
using test::LibSbc;

struct Decoded {
    int result;
    Bytes pcm;
};

// The output is pre-filled with 0xEE and written starts at 99, so a decoder that left them
// untouched would be detected. The result is then cut to the count the decoder reports.
Decoded decode(MsbcDecoder& d, const Bytes& frame, size_t capacity = MsbcDecoder::kCodeSize) {
    Bytes out(capacity, 0xEE);
    size_t written = 99;
    int r = d.msbcDecode(frame.data(), frame.size(), out.data(), capacity, &written);
    out.resize(written);
    return {r, out};
}

struct Signal {
    const char* name;
    std::vector<int16_t> pcm;
};

std::vector<Signal> signals() {
    return {
        {"silence", std::vector<int16_t>(1200, 0)},
        {"quiet 440 Hz", test::tone(440, 300, 4800)},
        {"loud 3 kHz", test::tone(3000, 24000, 4800)},
        {"7.9 kHz near Nyquist", test::tone(7900, 20000, 2400)},
        {"soft noise", test::noise(1, 800, 4800)},
        {"full-scale noise", test::noise(2, 32767, 4800)},
        {"near clipping", test::nearClipping(4800)},
        {"mixed", test::concat({test::tone(1000, 32000, 1200), test::noise(3, 32767, 1200),
                                std::vector<int16_t>(600, 0), test::nearClipping(1200)})},
    };
}

// Damaged copies of a good frame; each must be refused without touching the decoder's state.
std::vector<std::pair<const char*, Bytes>> damaged(const Bytes& good) {
    std::vector<std::pair<const char*, Bytes>> out;
    Bytes flipped = good;
    // Each copy changes one thing, so every error path gets its own frame: a scale-factor bit, the
    // sync byte, the length cut to 40, or a CRC bit.
    flipped[5] ^= 0x10;  // one scale-factor bit
    out.emplace_back("scale factor bit", flipped);
    Bytes sync = good;
    sync[0] = 0x9C;
    out.emplace_back("sync", sync);
    out.emplace_back("truncated", Bytes(good.begin(), good.begin() + 40));
    Bytes crc = good;
    crc[3] ^= 0x01;
    out.emplace_back("crc byte", crc);
    return out;
}

TEST(MsbcDecoder, BitIdenticalToLibsbcWithDamagedFramesInBetween) {
    for (const Signal& s : signals()) {
        SCOPED_TRACE(s.name);
        LibSbc encoder(LibSbc::Kind::Msbc);
        LibSbc reference(LibSbc::Kind::Msbc);
        MsbcDecoder own;
        std::vector<Bytes> frames = encoder.encode(s.pcm);
        ASSERT_FALSE(frames.empty());
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].size(), MsbcDecoder::kFrameLength);
            // Frames 3, 10, 17 and so on are first preceded by their damaged copies. Because the
            // good frame must still match libsbc afterwards, a refused frame must leave no trace
            // in the decoder's state.
            if (i % 7 == 3) {
                for (const auto& [what, bad] : damaged(frames[i])) {
                    SCOPED_TRACE(what);
                    Decoded d = decode(own, bad);
                    EXPECT_LT(d.result, 0);
                    EXPECT_TRUE(d.pcm.empty());
                }
            }
            std::optional<Bytes> expected = reference.decode(frames[i]);
            ASSERT_TRUE(expected.has_value()) << "frame " << i;
            Decoded got = decode(own, frames[i]);
            // The return value is the number of input bytes consumed: one whole 57-byte frame.
            ASSERT_EQ(got.result, 57) << "frame " << i;
            ASSERT_EQ(got.pcm, *expected) << "frame " << i;
        }
    }
}

TEST(MsbcDecoder, ErrorsAndShortOutput) {
    LibSbc encoder(LibSbc::Kind::Msbc);
    const Bytes good = encoder.encode(test::tone(440, 8000, 120)).at(0);
    Bytes flipped = good;
    flipped[4] ^= 0x80;
    struct Case {
        const char* name;
        Bytes frame;
        int result;
    };
    // Too little input for the header, the scale factors or the full frame gives kNoInput; a wrong
    // sync gives kBadSync and a bad check gives kBadCrc. Extra input after a valid frame is not
    // read, so the result is still 57. Success writes 240 bytes, and failure writes none.
    const std::vector<Case> cases{
        {"empty", {}, MsbcDecoder::kNoInput},
        {"three bytes", Bytes(good.begin(), good.begin() + 3), MsbcDecoder::kNoInput},
        {"wrong sync", Bytes{0x9C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, MsbcDecoder::kBadSync},
        {"no room for the scale factors", Bytes(good.begin(), good.begin() + 7),
         MsbcDecoder::kNoInput},
        {"flipped scale-factor bit", flipped, MsbcDecoder::kBadCrc},
        {"one byte short", Bytes(good.begin(), good.end() - 1), MsbcDecoder::kNoInput},
        {"longer input: only the frame is consumed", test::joined({good, good}), 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsbcDecoder d;
        Decoded got = decode(d, c.frame);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.pcm.size(), c.result > 0 ? 240u : 0u);
    }

    MsbcDecoder none;
    size_t written = 5;
    // With no input the call fails with kNoInput, and the output count is reset to 0 rather than
    // left at 5.
    EXPECT_EQ(none.msbcDecode(nullptr, 57, nullptr, 0, &written), MsbcDecoder::kNoInput);
    EXPECT_EQ(written, 0u);

    // A small output takes whole samples only; the frame still counts as decoded.
    MsbcDecoder small, full;
    // A 7-byte buffer takes three 16-bit samples, 6 bytes, leaving its last byte unused, and those
    // samples equal the start of a full decode.
    Decoded part = decode(small, good, 7);
    Decoded whole = decode(full, good);
    EXPECT_EQ(part.result, 57);
    EXPECT_EQ(part.pcm, Bytes(whole.pcm.begin(), whole.pcm.begin() + 6));
}

// Where the decoder differs from libsbc on purpose.
TEST(MsbcDecoder, DecodesReservedBytesUnderAGoodCrcAndRecoversFromADamagedFirstFrame) {
    LibSbc encoder(LibSbc::Kind::Msbc);
    std::vector<Bytes> frames = encoder.encode(test::tone(1200, 12000, 1200));

    LibSbc reference(LibSbc::Kind::Msbc);
    MsbcDecoder own;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Reserved bytes 1 and 2 are set non-zero and the CRC is recomputed, so only the reserved
        // bytes differ. The output must still equal libsbc's decoding of the untouched frame.
        Bytes odd = frames[i];
        odd[1] = static_cast<uint8_t>(0x5A + i);
        odd[2] = 0xC3;
        test::fixMsbcCrc(odd);
        std::optional<Bytes> expected = reference.decode(frames[i]);
        ASSERT_TRUE(expected);
        Decoded got = decode(own, odd);
        ASSERT_EQ(got.result, 57);
        EXPECT_EQ(got.pcm, *expected) << "frame " << i;
    }
    LibSbc strict(LibSbc::Kind::Msbc);
    Bytes odd = frames[0];
    odd[1] = 0x01;
    test::fixMsbcCrc(odd);
    // This guards the comparison: if libsbc started accepting such frames, this test would no
    // longer show a difference.
    EXPECT_FALSE(strict.decode(odd)) << "libsbc now accepts reserved bytes";

    for (const auto& [what, bad] : damaged(frames[0])) {
        SCOPED_TRACE(what);
        // A fresh decoder rejects the bad first frame but must still count as initialised, and
        // from frame 1 on it must match a clean libsbc decoder that never saw the bad frame.
        // spoilt is the libsbc decoder that was fed it.
        MsbcDecoder fresh;
        LibSbc clean(LibSbc::Kind::Msbc);
        LibSbc spoilt(LibSbc::Kind::Msbc);
        EXPECT_LT(decode(fresh, bad).result, 0);
        EXPECT_FALSE(spoilt.decode(bad));
        EXPECT_TRUE(fresh.initialised());
        Bytes ours, libsbcAfterIt;
        for (size_t i = 1; i < frames.size(); ++i) {
            Bytes pcm = decode(fresh, frames[i]).pcm;
            EXPECT_EQ(pcm, clean.decode(frames[i]).value_or(Bytes{})) << "frame " << i;
            ours = test::joined({ours, pcm});
            libsbcAfterIt =
                test::joined({libsbcAfterIt, spoilt.decode(frames[i]).value_or(Bytes{})});
        }
        // libsbc itself does not recover from a first frame without sync.
        if (std::string(what) == "sync") {
            EXPECT_NE(libsbcAfterIt, ours);
        }
    }
}

}  // namespace
}  // namespace mivora
