/*
 * Reads the packaged udev rules and the device profiles under resources/DeviceConfigs. It checks
 * that the rules grant uaccess to two fixed vendor:product pairs, to every pair a profile names,
 * and to nothing else. The firmware vendor is handled apart: one line only marks its nodes with an
 * environment flag, and exactly one other grants access to flagged nodes that are HID interfaces
 * with protocol 00.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace mivora {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A profile that names a new device must come with access to its nodes, and access goes no
// further than the devices named: a keyboard of the same vendor stays out of reach.
TEST(UdevRule, GivesAccessToTheNamedDevicesOnly) {
    // The parent of MIVORA_SOURCE_RESOURCES is taken as the source root.
    const fs::path root = fs::path(MIVORA_SOURCE_RESOURCES).parent_path();
    const std::string rules = readAll(root / "packaging" / "70-mivora.rules");
    ASSERT_FALSE(rules.empty());
    std::vector<std::string> named = {"1EA7:0066", "ABC8:CA10"};
    for (const auto& entry : fs::directory_iterator(root / "resources" / "DeviceConfigs")) {
        // With exceptions off, bad JSON gives a discarded value that is not an object, so that
        // profile is skipped.
        const auto doc =
            nlohmann::json::parse(readAll(entry.path() / "device.json"), nullptr, false);
        if (!doc.is_object() || !doc.contains("identification")) continue;
        for (const auto& id : doc["identification"]) {
            if (!id.contains("vid") || !id["vid"].is_string() || !id.contains("pid") ||
                !id["pid"].is_string())
                continue;
            // Both ids are read as hex and printed as four uppercase digits, so "1ea7" and
            // "0x1EA7" both give "1EA7".
            char pair[16];
            std::snprintf(pair, sizeof pair, "%04lX:%04lX",
                          std::strtoul(id["vid"].get<std::string>().c_str(), nullptr, 16),
                          std::strtoul(id["pid"].get<std::string>().c_str(), nullptr, 16));
            named.emplace_back(pair);
        }
    }
    // At least one pair must come from a profile.
    EXPECT_GT(named.size(), 2u);
    for (const auto& pair : named)
        EXPECT_NE(rules.find("KERNELS==\"*:" + pair + ".*\", TAG+=\"uaccess\""),
                  std::string::npos)
            << pair;

    std::istringstream lines(rules);
    int firmware = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank and comment lines grant nothing and are skipped.
        if (line.empty() || line.starts_with('#')) continue;
        SCOPED_TRACE(line);
        if (line.find("KERNELS==\"*:046A:*\"") != std::string::npos) {
            // The firmware vendor's nodes are only marked here...
            EXPECT_EQ(line.find("uaccess"), std::string::npos);
            EXPECT_NE(line.find("ENV{MIVORA_FIRMWARE_VENDOR}=\"1\""), std::string::npos);
            continue;
        }
        if (line.find("ENV{MIVORA_FIRMWARE_VENDOR}==\"1\"") != std::string::npos) {
            // ...and granted when they are non-boot HID interfaces.
            EXPECT_NE(line.find("ATTRS{bInterfaceClass}==\"03\""), std::string::npos);
            EXPECT_NE(line.find("ATTRS{bInterfaceProtocol}==\"00\""), std::string::npos);
            ++firmware;
            continue;
        }
        // Every other line must match one of the named pairs.
        bool listed = false;
        for (const auto& pair : named)
            listed |= line.find("KERNELS==\"*:" + pair + ".*\"") != std::string::npos;
        EXPECT_TRUE(listed) << "a line for a device no profile names";
    }
    // Exactly one line may grant access on the firmware vendor's flag.
    EXPECT_EQ(firmware, 1);
}

}  // namespace
}  // namespace mivora
