/*
 * Loads the service settings file once into a string map guarded by a mutex; lookup, value and set
 * all go through that map. shared() builds one process-wide instance from defaultFile() on first
 * use.
 */
#include "core/storage/ServiceSettings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

ServiceSettings::ServiceSettings(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    // A missing or unopenable file leaves the map empty, so every key reads as not configured.
    if (!in) return;
    struct stat info {};
    // Any group or other permission bit triggers the warning: mode 0644 has other-read and warns,
    // 0600 does not. The file is still read.
    if (::stat(file_.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)))
        HXLog(
            "warning: service settings file {} holds credentials and is open to other users "
            "(mode {:o}); chmod 600 it",
            file_.string(), info.st_mode & 0777);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<nlohmann::json> parsed = JsonParse::parse(text);
    if (!parsed || !parsed->is_object()) {
        HXLog("service settings file {} is not a JSON object; every service is not configured",
              file_.string());
        return;
    }
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        // Strings are kept as they are and numbers as their JSON text (587 becomes "587");
        // booleans, null, arrays and objects are dropped.
        if (it.value().is_string()) {
            values_[it.key()] = it.value().get<std::string>();
        } else if (it.value().is_number()) {
            values_[it.key()] = it.value().dump();
        }
    }
    HXLog("service settings read from {} ({} entries)", file_.string(), values_.size());
}

std::filesystem::path ServiceSettings::defaultFile() {
    // An empty variable counts as unset.
    if (const char* f = std::getenv(kFileEnv); f && *f) return f;
    return Paths::configFolder() / "services.json";
}

ServiceSettings& ServiceSettings::shared() {
    // Allocated once and never deleted, so it stays usable during static destruction.
    static ServiceSettings* settings = new ServiceSettings(defaultFile());
    return *settings;
}

ServiceSettings::Lookup ServiceSettings::lookup(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    // A key set to an empty string counts as not configured, the same as a missing key.
    if (it == values_.end() || it->second.empty()) return {key, std::nullopt};
    return {key, it->second};
}

std::string ServiceSettings::value(const std::string& key) const {
    return lookup(key).value.value_or("");
}

void ServiceSettings::set(const std::string& key, const std::string& v) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = v;
}

}  // namespace mivora
