#include "core/storage/UserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/ModelFields.h"
#include "core/storage/Paths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace mivora {

namespace {

// On disk, raw bytes are an object {"$data": [bytes...]}: JSON has no byte type.
constexpr const char* kDataMarker = "$data";

json toDisk(const json& v) {
    if (v.is_binary()) {
        json bytes = json::array();
        for (uint8_t b : v.get_binary()) bytes.push_back(b);
        return json{{kDataMarker, bytes}};
    }
    if (v.is_object()) {
        json out = json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = toDisk(it.value());
        return out;
    }
    if (v.is_array()) {
        json out = json::array();
        for (const auto& e : v) out.push_back(toDisk(e));
        return out;
    }
    return v;
}

json fromDisk(const json& v) {
    if (v.is_object()) {
        if (v.size() == 1 && v.contains(kDataMarker) && v[kDataMarker].is_array()) {
            json::binary_t::container_type bytes;
            for (const auto& b : v[kDataMarker]) bytes.push_back(b.get<uint8_t>());
            return json::binary(std::move(bytes));
        }
        json out = json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = fromDisk(it.value());
        return out;
    }
    if (v.is_array()) {
        json out = json::array();
        for (const auto& e : v) out.push_back(fromDisk(e));
        return out;
    }
    return v;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

UserDefaults::UserDefaults(std::string domain, fs::path folder)
    : domain_(std::move(domain)), folder_(std::move(folder)), file_(folder_ / (domain_ + ".json")) {
    load();
}

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults* standard = new UserDefaults(kStandardDomain, Paths::configFolder());
    return *standard;
}

void UserDefaults::load() {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::optional<json> parsed = JsonParse::parse(text.str());
    if (!parsed || !parsed->is_object()) {
        // Keep the unreadable file for inspection and start empty rather than fail.
        auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        fs::path aside = file_;
        aside += ".unreadable-" + std::to_string(stamp);
        fs::rename(file_, aside, ec);
        HXLog("settings file {} could not be read; set aside as {}", file_.string(),
              aside.filename().string());
        return;
    }
    values_ = fromDisk(*parsed);
}

void UserDefaults::save() const {
    if (!Paths::ensureFolder(folder_)) return;
    const std::string text = toDisk(values_).dump(2) + "\n";
    fs::path temp = file_;
    temp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        HXLog("cannot write settings file {}: {}", temp.string(), std::strerror(errno));
        return;
    }
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
        HXLog("cannot write settings file {}: {}", file_.string(), std::strerror(errno));
        ::unlink(temp.c_str());
    }
}

std::optional<json> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
    if (v->is_number()) return v->dump();
    return std::nullopt;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    return model::integerFromJson<int64_t>(*v).value_or(0);
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (v->is_number()) return v->get<double>();
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_string()) return std::strtod(v->get<std::string>().c_str(), nullptr);
    return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        return s == "YES" || s == "yes" || s == "true" || std::strtol(s.c_str(), nullptr, 10) != 0;
    }
    return false;
}

std::optional<UserDefaults::Bytes> UserDefaults::dataForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v || !v->is_binary()) return std::nullopt;
    return Bytes(v->get_binary().begin(), v->get_binary().end());
}

void UserDefaults::setObject(const json& value, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (value.is_null()) {
        values_.erase(key);  // setting nothing removes the key, as the platform store does
    } else {
        values_[key] = value;
    }
    save();
}

void UserDefaults::setData(const Bytes& data, const std::string& key) {
    setObject(json::binary(json::binary_t::container_type(data.begin(), data.end())), key);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.erase(key) > 0) save();
}

void UserDefaults::removePersistentDomain() {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = json::object();
    std::error_code ec;
    fs::remove(file_, ec);
}

json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

}  // namespace mivora
