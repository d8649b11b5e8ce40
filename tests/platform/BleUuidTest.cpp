/*
 * Checks bleuuid::normalise over a table of inputs: 16- and 32-bit values, alone or inside the
 * Bluetooth base UUID, come back as four or eight upper-case hex digits. Other 128-bit values come
 * back upper-case and dashed, even when given without dashes. Whitespace around the text is
 * dropped, and empty, short, non-hex or wrongly separated text yields no value.
 */
#include <gtest/gtest.h>

#include "platform/BleUuid.h"

namespace mivora {
namespace {

TEST(BleUuid, NormalisesEveryFormToTheComparedText) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"fff0", "FFF0"},
        {"B03f", "B03F"},
        {"0000fff0-0000-1000-8000-00805f9b34fb", "FFF0"},
        {"0000B03F-0000-1000-8000-00805F9B34FB", "B03F"},
        {"12345678-0000-1000-8000-00805f9b34fb", "12345678"},
        {"0000fff0", "FFF0"},
        {"0783fff1-8535-b5a0-7140-a304d2495cb8", "0783FFF1-8535-B5A0-7140-A304D2495CB8"},
        {"02f00000-0000-0000-0000-00000000ff01", "02F00000-0000-0000-0000-00000000FF01"},
        {"0783fff18535b5a07140a304d2495cb8", "0783FFF1-8535-B5A0-7140-A304D2495CB8"},
        {" fff0\n", "FFF0"},
        {"", std::nullopt},
        {"fff", std::nullopt},
        {"ffg0", std::nullopt},
        {"0783fff1-8535-b5a0-7140+a304d2495cb8", std::nullopt},
        {"0783fff1-8535-b5a0-7140-a304d2495cbz", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // Names the input on failure, since one test walks every case.
        SCOPED_TRACE(text);
        EXPECT_EQ(bleuuid::normalise(text), expected);
    }
}

}  // namespace
}  // namespace mivora
