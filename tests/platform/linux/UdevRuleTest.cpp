#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace mivora {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A profile that names a new vendor id must come with access to its nodes.
TEST(UdevRule, GivesAccessToEveryVendorTheProfilesName) {
    const fs::path root = fs::path(MIVORA_SOURCE_RESOURCES).parent_path();
    const std::string rules = readAll(root / "packaging" / "70-mivora.rules");
    ASSERT_FALSE(rules.empty());
    int vendors = 0;
    for (const auto& entry : fs::directory_iterator(root / "resources" / "DeviceConfigs")) {
        const auto doc =
            nlohmann::json::parse(readAll(entry.path() / "device.json"), nullptr, false);
        if (!doc.is_object() || !doc.contains("identification")) continue;
        for (const auto& id : doc["identification"]) {
            if (!id.contains("vid") || !id["vid"].is_string()) continue;
            char pattern[32];
            std::snprintf(pattern, sizeof pattern, "KERNELS==\"*:%04lX:*\"",
                          std::strtoul(id["vid"].get<std::string>().c_str(), nullptr, 16));
            EXPECT_NE(rules.find(std::string(pattern) + ", TAG+=\"uaccess\""), std::string::npos)
                << entry.path() << " " << pattern;
            ++vendors;
        }
    }
    EXPECT_GT(vendors, 0);
}

}  // namespace
}  // namespace mivora
