#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace mivora {

// Hosts and credentials of the outside services, read from one file outside the repository
// ($MIVORA_SERVICES_FILE, else services.json in the configuration folder). Every value is empty
// until that file sets it, and values are never logged: callers get "not configured" instead of
// a silent failure.
class ServiceSettings {
  public:
    static constexpr const char* kFileEnv = "MIVORA_SERVICES_FILE";
    static constexpr const char* kNotConfigured = "not configured";

    struct Lookup {
        std::string name;
        std::optional<std::string> value;  // absent when the setting is empty
        bool configured() const { return value.has_value(); }
        // Safe to log: the name and whether it is set, never the value ("mailPassword: set",
        // "mailPassword: not configured").
        std::string describe() const { return name + ": " + (value ? "set" : kNotConfigured); }
    };

    explicit ServiceSettings(std::filesystem::path file);
    static ServiceSettings& shared();
    static std::filesystem::path defaultFile();

    Lookup lookup(const std::string& key) const;
    // The text of the setting, empty when not configured.
    std::string value(const std::string& key) const;
    // Replaces a value in memory; for tests and for settings entered at run time.
    void set(const std::string& key, const std::string& value);

  private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

}  // namespace mivora
