#pragma once

#include <gio/gio.h>

#include "platform/AppearanceSource.h"

namespace mivora {

// Reads org.gnome.desktop.interface: "color-scheme" ("prefer-dark"), and where an older desktop
// lacks that key, a "gtk-theme" whose name ends in "-dark".
class GSettingsAppearanceSource : public AppearanceSource {
  public:
    // Null when the schema is not installed (g_settings_new would abort the process).
    static std::unique_ptr<GSettingsAppearanceSource> create();
    ~GSettingsAppearanceSource() override;

    std::optional<std::string> interfaceStyle() override;
    void watch(std::function<void()> changed) override;

  private:
    GSettingsAppearanceSource(GSettings* settings, bool hasColorScheme);
    static void onChanged(GSettings*, gchar* key, gpointer self);

    GSettings* settings_;
    bool hasColorScheme_;
    std::function<void()> changed_;
    gulong handler_ = 0;
};

}  // namespace mivora
