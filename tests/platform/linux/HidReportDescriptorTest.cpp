#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/HidReportDescriptor.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

// A boot mouse: Generic Desktop / Mouse, no report ids.
const Bytes kBootMouse{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05,
                       0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03,
                       0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05,
                       0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F,
                       0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0xC0, 0xC0};

// A receiver's vendor interface: page FF01 (two-byte usage page item), usage 1, report id 0x0A
// for 64-byte input and 8-byte output reports.
const Bytes kVendorFF01{0x06, 0x01, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x0A, 0x09,
                        0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F,
                        0x81, 0x02, 0x09, 0x02, 0x95, 0x07, 0x91, 0x02, 0xC0};

// The firmware interface: Generic Desktop with usage 0 and unnumbered 64-byte reports.
const Bytes kFirmware{0x05, 0x01, 0x09, 0x00, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                      0x08, 0x95, 0x40, 0x09, 0x00, 0x81, 0x02, 0x09, 0x00, 0x91, 0x02, 0xC0};

// A composite keyboard interface: keyboard first, then a consumer collection with report ids.
const Bytes kKeyboardAndConsumer{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x05,
                                 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x75, 0x01, 0x95, 0x08,
                                 0x81, 0x02, 0xC0, 0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,
                                 0x85, 0x02, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0};

// Usage page given inside a four-byte usage; a long item and push/pop before the collection.
const Bytes kExtendedUsage{0xFE, 0x02, 0x10, 0xAA, 0xBB,                     // long item
                           0x05, 0x01, 0xA4, 0x06, 0x02, 0xFF, 0xB4,         // push, page, pop
                           0x0B, 0x05, 0x00, 0x03, 0xFF, 0xA1, 0x01, 0xC0};  // usage FF03:0005

TEST(HidReportDescriptor, PrimaryUsageOfRealWorldShapes) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint16_t page, usage;
        bool numbered;
    };
    const std::vector<Case> cases{
        {"boot mouse", kBootMouse, 0x0001, 0x0002, false},
        {"vendor FF01 with report id", kVendorFF01, 0xFF01, 0x0001, true},
        {"firmware interface", kFirmware, 0x0001, 0x0000, false},
        {"first of two top-level collections", kKeyboardAndConsumer, 0x0001, 0x0006, true},
        {"extended usage, long item, push and pop", kExtendedUsage, 0xFF03, 0x0005, false},
        {"usage page of the pushed state restored",
         {0x05, 0x0C, 0xA4, 0x05, 0x01, 0xB4, 0x09, 0x01, 0xA1, 0x01, 0xC0},
         0x000C,
         0x0001,
         false},
        {"no collection", {0x05, 0x01, 0x09, 0x02}, 0, 0, false},
        {"empty", {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidReportDescriptor d = HidReportDescriptor::parse(c.bytes);
        EXPECT_EQ(d.primaryUsagePage, c.page);
        EXPECT_EQ(d.primaryUsage, c.usage);
        EXPECT_EQ(d.numberedReports, c.numbered);
    }
}

TEST(HidReportDescriptor, HostileInputIsReadSafely) {
    // Every truncation of a real descriptor stops cleanly and keeps what was complete.
    for (size_t n = 0; n <= kVendorFF01.size(); ++n) {
        const HidReportDescriptor d = HidReportDescriptor::parse(kVendorFF01.data(), n);
        EXPECT_EQ(d.primaryUsagePage, n >= 7 ? 0xFF01 : 0) << n;  // once the collection is whole
    }
    // A long item claiming more than there is, unbalanced end collections, deep nesting and
    // pushes far past any real stack.
    EXPECT_EQ(HidReportDescriptor::parse(Bytes{0xFE, 0xFF, 0x00, 0x01}).primaryUsagePage, 0);
    Bytes hostile{0xC0, 0xC0, 0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01};
    for (int i = 0; i < 10000; ++i) hostile.insert(hostile.end(), {0xA4, 0xA1, 0x00});
    for (int i = 0; i < 20000; ++i) hostile.push_back(0xB4);
    hostile.insert(hostile.end(), {0x09, 0x02, 0xA1, 0x01});
    const HidReportDescriptor d = HidReportDescriptor::parse(hostile);
    EXPECT_EQ(d.primaryUsagePage, 0x000C);
    EXPECT_EQ(d.primaryUsage, 0x0001);
}

}  // namespace
}  // namespace mivora
