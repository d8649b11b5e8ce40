/*
 * Reads the desktop's light or dark preference from GSettings, falling back to a source that never
 * reports dark when the schema is absent. create checks the schema before constructing; the object
 * then reads color-scheme or, lacking it, gtk-theme, and watch forwards changes of that key only.
 */
#include "platform/linux/GSettingsAppearanceSource.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mivora {

namespace {
constexpr const char* kSchema = "org.gnome.desktop.interface";

// Without the schema: always light, and watch never calls back.
class LightOnly : public AppearanceSource {
  public:
    std::optional<std::string> interfaceStyle() override { return std::nullopt; }
    void watch(std::function<void()>) override {}
};
}  // namespace

std::unique_ptr<AppearanceSource> AppearanceSource::makeDesktop() {
    if (auto source = GSettingsAppearanceSource::create()) return source;
    return std::make_unique<LightOnly>();
}

std::unique_ptr<GSettingsAppearanceSource> GSettingsAppearanceSource::create() {
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    if (!schemas) return nullptr;
    // TRUE also searches the parent sources; the reference is released once the key is checked.
    GSettingsSchema* schema = g_settings_schema_source_lookup(schemas, kSchema, TRUE);
    if (!schema) return nullptr;
    const bool hasColorScheme = g_settings_schema_has_key(schema, "color-scheme");
    g_settings_schema_unref(schema);
    return std::unique_ptr<GSettingsAppearanceSource>(
        new GSettingsAppearanceSource(g_settings_new(kSchema), hasColorScheme));
}

GSettingsAppearanceSource::GSettingsAppearanceSource(GSettings* settings, bool hasColorScheme)
    : settings_(settings), hasColorScheme_(hasColorScheme) {}

GSettingsAppearanceSource::~GSettingsAppearanceSource() {
    if (handler_) g_signal_handler_disconnect(settings_, handler_);
    g_object_unref(settings_);
}

std::optional<std::string> GSettingsAppearanceSource::interfaceStyle() {
    bool dark = false;
    if (hasColorScheme_) {
        gchar* scheme = g_settings_get_string(settings_, "color-scheme");
        // Only "prefer-dark" counts; "default" and "prefer-light" read as light.
        dark = scheme && std::strcmp(scheme, "prefer-dark") == 0;
        g_free(scheme);
    } else {
        gchar* theme = g_settings_get_string(settings_, "gtk-theme");
        std::string name = theme ? theme : "";
        g_free(theme);
        // Lowercased first, so "Adwaita-Dark" is dark while "Adwaita" is light.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        dark = name.ends_with("-dark");
    }
    // Light is reported as no style rather than by name.
    if (!dark) return std::nullopt;
    return std::string("Dark");
}

void GSettingsAppearanceSource::watch(std::function<void()> changed) {
    changed_ = std::move(changed);
    // Connected once; later calls only replace the callback.
    if (!handler_) {
        handler_ = g_signal_connect(settings_, "changed", G_CALLBACK(onChanged), this);
    }
}

void GSettingsAppearanceSource::onChanged(GSettings*, gchar* key, gpointer self) {
    auto* source = static_cast<GSettingsAppearanceSource*>(self);
    // "changed" fires for every key of the schema; only the key interfaceStyle reads reaches the
    // callback.
    const char* watched = source->hasColorScheme_ ? "color-scheme" : "gtk-theme";
    if (key && std::strcmp(key, watched) == 0 && source->changed_) source->changed_();
}

}  // namespace mivora
