/*
 * Tests AudioReportDecoder reached through ConnectionDataManager. SBC and mSBC frames are encoded
 * by the test's libsbc wrapper, laid into reports the way each transport carries them, and then
 * compared with libsbc's decoding of the frames that should survive. A fake manufacturer string
 * and a fake BLE write characteristic select the mSBC variant, and a fake callback collects the
 * PCM.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/ConnectionDataManager.h"
#include "device/audio/AudioReportDecoder.h"
#include "device/audio/SBCUtil.h"
#include "fakes/FakeDeviceInfoReports.h"
#include "fakes/FakeLinkState.h"
#include "support/SbcFrames.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

using test::Bytes;
using test::LibSbc;

Bytes cat(std::initializer_list<Bytes> parts) {
    return test::joined(parts);
}

// n must not exceed b.size(); this gives the first n bytes, used to build a partial frame.
Bytes head(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
}

Bytes corrupt(Bytes frame, size_t at) {
    // Flipping bits inside a frame makes that frame fail to decode in the cases that use it.
    frame[at] ^= 0x5A;
    return frame;
}

// libsbc decoding the given frames in order with one decoder, as the mouse's stream would be.
Bytes referenceSbc(const std::vector<Bytes>& frames) {
    LibSbc ref(LibSbc::Kind::Sbc);
    Bytes out;
    for (const Bytes& f : frames) {
        auto pcm = ref.decode(f);
        // A frame libsbc itself rejects fails the test and adds no PCM to the reference.
        EXPECT_TRUE(pcm);
        if (pcm) out.insert(out.end(), pcm->begin(), pcm->end());
    }
    return out;
}

struct Fixture {
    // These hold frames from tones long enough to provide at least s[0], s[1] and m[0], which the
    // cases index.
    std::vector<Bytes> sbc = LibSbc(LibSbc::Kind::Sbc).encode(test::tone(500, 9000, 128 * 6));
    std::vector<Bytes> msbc = LibSbc(LibSbc::Kind::Msbc).encode(test::tone(500, 9000, 120 * 4));
};

TEST(AudioReportDecoder, EachVariantCutsTheReportAsTheMouseSendsIt) {
    Fixture fx;
    const auto& s = fx.sbc;
    const auto& m = fx.msbc;
    ASSERT_EQ(s[0].size(), 32u);
    ASSERT_EQ(m[0].size(), 57u);
    const Bytes usbId{0x0A};
    const Bytes tlHead{0x0A, 0x01, 0x39};
    Bytes msbcRef = LibSbc(LibSbc::Kind::Msbc).decode(m[0]).value();

    struct Case {
        const char* name;
        std::string manufacturer, uuid;
        bool isBooth;
        Bytes report;
        Bytes pcm;
    };
    // BLE SBC reports are cut into 32-byte pieces decoded one by one, so a damaged piece loses
    // only itself and a trailing partial piece is dropped. USB SBC reports skip the leading 0x0A;
    // any damaged frame loses the whole report, and a remainder under 32 bytes is ignored. For
    // mSBC, selected by the exact manufacturer string or by characteristic B03F even over USB, the
    // frame starts at byte 3 of a 64-byte report or fills a 57-byte report, and 40 bytes yield
    // nothing.
    const std::vector<Case> cases{
        {"BLE 64: two frames", "", "", true, cat({s[0], s[1]}), referenceSbc({s[0], s[1]})},
        {"BLE 48: the last 16 bytes are ignored", "", "", true, cat({s[0], head(s[1], 16)}),
         referenceSbc({s[0]})},
        {"BLE 64, first piece damaged: only that piece is lost", "", "", true,
         cat({corrupt(s[0], 3), s[1]}), referenceSbc({s[1]})},
        {"BLE 64, second piece damaged", "", "", true, cat({s[0], corrupt(s[1], 3)}),
         referenceSbc({s[0]})},
        {"USB 64: one frame, 31 bytes left over", "", "", false, cat({usbId, s[0], head(s[1], 31)}),
         referenceSbc({s[0]})},
        {"USB 33: one frame", "", "", false, cat({usbId, s[0]}), referenceSbc({s[0]})},
        {"USB 65: two frames", "", "", false, cat({usbId, s[0], s[1]}), referenceSbc({s[0], s[1]})},
        {"USB, second frame damaged: the whole report is lost",
         "",
         "",
         false,
         cat({usbId, s[0], corrupt(s[1], 3)}),
         {}},
        {"TL by manufacturer, 64 bytes: the frame from byte 3", "Tovel.TL.USB", "", false,
         cat({tlHead, m[0], Bytes(4, 0xFF)}), msbcRef},
        {"TL by characteristic over BLE, 57 bytes: the whole report", "", "B03F", true, m[0],
         msbcRef},
        {"TL asks the characteristic also for a USB report", "", "B03F", false,
         cat({tlHead, m[0], Bytes(4, 0)}), msbcRef},
        {"TL, 64 bytes with a damaged frame",
         "Tovel.TL.USB",
         "",
         false,
         cat({tlHead, corrupt(m[0], 6), Bytes(4, 0)}),
         {}},
        {"TL, 40 bytes: too short for a frame", "", "B03F", true, head(m[0], 40), {}},
        {"manufacturer compared exactly", "tovel.tl.usb", "", true, cat({s[0], s[1]}),
         referenceSbc({s[0], s[1]})},
        {"other characteristic", "", "FFF2", false, cat({usbId, s[0]}), referenceSbc({s[0]})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SBCUtil sbc;
        test::FakeDeviceInfoReports info;
        info.manufacturer = c.manufacturer;
        test::FakeBleLinkState ble;
        ble.writeCharacteristic = c.uuid;
        AudioReportDecoder decoder(sbc, &info, &ble);
        ConnectionDataManager parser(&info, &decoder);
        Bytes got;
        int calls = 0;
        parser.pcmAudioCallBack([&](const Bytes& pcm, bool) {
            got.insert(got.end(), pcm.begin(), pcm.end());
            ++calls;
        });
        parser.beginProcessingTheConnectionData(c.report, c.isBooth);
        EXPECT_EQ(got, c.pcm);
        // PCM from all frames of a report is joined into one callback, and a report with nothing
        // decoded makes no call.
        EXPECT_EQ(calls, c.pcm.empty() ? 0 : 1) << "one hand-off per report";
    }
}

// The application's parser reaches the real decoders.
TEST(AudioReportDecoder, TheSharedParserDecodes) {
    test::TempHome home;
    Fixture fx;
    ConnectionDataManager& shared = ConnectionDataManager::sharedConnectionDataManager();
    Bytes got;
    shared.pcmAudioCallBack([&](const Bytes& pcm, bool) { got = pcm; });
    shared.beginProcessingTheConnectionData(cat({fx.sbc[0], fx.sbc[1]}), true);
    // The consumer is removed because the shared instance outlives this test and its lambda refers
    // to the local got.
    shared.pcmAudioCallBack(nullptr);
    // The two SBC frames together give 512 bytes of PCM. An empty manufacturer keeps the shared
    // parser on the SBC path.
    EXPECT_EQ(got.size(), 512u);
    EXPECT_EQ(shared.getManufacturer(), "");
}

}  // namespace
}  // namespace mivora
