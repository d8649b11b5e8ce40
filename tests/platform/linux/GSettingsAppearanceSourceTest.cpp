/*
 * Checks that the appearance source reads the desktop colour-scheme key through GSettings and
 * tells its watcher of every change.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/linux/GSettingsAppearanceSource.h"

namespace mivora::test {
namespace {

// The desktop's colour-scheme key in a memory backend: reads and changes as a desktop makes them.
TEST(GSettingsAppearanceSource, FollowsTheColourScheme) {
    // The memory backend keeps every write inside this process and leaves the user's settings
    // alone; it must be set before any settings object exists.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    auto source = GSettingsAppearanceSource::create();
    // Null means the schema is missing.
    if (!source) GTEST_SKIP() << "desktop interface schema not installed";
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    int changes = 0;
    source->watch([&] { ++changes; });

    g_settings_set_string(settings, "color-scheme", "prefer-dark");
    // Only prefer-dark maps to Dark; every other value gives no style.
    EXPECT_EQ(source->interfaceStyle(), std::optional<std::string>("Dark"));
    g_settings_set_string(settings, "color-scheme", "prefer-light");
    EXPECT_EQ(source->interfaceStyle(), std::nullopt);
    g_settings_set_string(settings, "color-scheme", "default");
    EXPECT_EQ(source->interfaceStyle(), std::nullopt);
    // Change signals arrive through the main context, so the count is read only after draining it:
    // three writes, three changes.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(changes, 3);
    g_object_unref(settings);
}

}  // namespace
}  // namespace mivora::test
