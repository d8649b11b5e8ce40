#include "core/storage/UserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/ModelFields.h"
#include "core/storage/AtomicFile.h"
#include "core/storage/Paths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace mivora {

namespace {

// On disk, raw bytes are an object {"$data": [bytes...]}: JSON has no byte type. Text that is not
// UTF-8 (a file name in another encoding) cannot be a JSON string either: it is {"$text":
// [bytes...]}, and such a key is "$bytes:" with its bytes in hexadecimal, so both read back byte
// for byte. Every other key that starts with '$' gains one more '$', so no stored dictionary can
// pass for either.
constexpr const char* kDataMarker = "$data";
constexpr const char* kTextMarker = "$text";
constexpr std::string_view kKeyBytesPrefix = "$bytes:";

bool validUtf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

template <typename Bytes>
json byteList(const Bytes& bytes) {
    json list = json::array();
    for (auto b : bytes) list.push_back(static_cast<uint8_t>(b));
    return list;
}

std::string keyToDisk(const std::string& key) {
    if (!validUtf8(key)) {
        std::string out(kKeyBytesPrefix);
        for (unsigned char c : key) out += fmt::format("{:02x}", c);
        return out;
    }
    return key.starts_with('$') ? "$" + key : key;
}

// nullopt when the disk key is not one of our byte keys.
std::optional<std::string> keyBytesFromDisk(const std::string& key) {
    if (!key.starts_with(kKeyBytesPrefix)) return std::nullopt;
    const std::string_view hex = std::string_view(key).substr(kKeyBytesPrefix.size());
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (char c : hex.substr(i, 2)) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out += static_cast<char>(value);
    }
    // Only text that needed it is written this way.
    if (validUtf8(out)) return std::nullopt;
    return out;
}

json toDisk(const json& v) {
    if (v.is_binary()) return json{{kDataMarker, byteList(v.get_binary())}};
    if (v.is_string() && !validUtf8(v.get_ref<const std::string&>()))
        return json{{kTextMarker, byteList(v.get_ref<const std::string&>())}};
    if (v.is_object()) {
        json out = json::object();
        for (auto it = v.begin(); it != v.end(); ++it)
            out[keyToDisk(it.key())] = toDisk(it.value());
        return out;
    }
    if (v.is_array()) {
        json out = json::array();
        for (const auto& e : v) out.push_back(toDisk(e));
        return out;
    }
    return v;
}

std::optional<json::binary_t::container_type> bytesOf(const json& v, const char* marker) {
    if (v.size() != 1 || !v.contains(marker) || !v[marker].is_array()) return std::nullopt;
    json::binary_t::container_type bytes;
    for (const auto& b : v[marker]) {
        if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(b.get<uint64_t>()));
    }
    return bytes;
}

std::optional<json> fromDisk(const json& v);

// An object's members with their keys unescaped; nullopt for content the store cannot hold.
std::optional<json> membersFromDisk(const json& v) {
    json out = json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
        const auto bytesKey = keyBytesFromDisk(it.key());
        const std::string key = bytesKey                      ? *bytesKey
                                : it.key().starts_with("$$") ? it.key().substr(1)
                                                             : it.key();
        auto value = fromDisk(it.value());
        // "$$a" and an unescaped "$a" would both become "$a".
        if (!value || out.contains(key)) return std::nullopt;
        out[key] = std::move(*value);
    }
    return out;
}

// A single '$' key that is not the byte marker, or a marker whose list is not bytes, was written
// before keys were escaped and is kept as it stands.
std::optional<json> fromDisk(const json& v) {
    if (v.is_object()) {
        if (auto bytes = bytesOf(v, kDataMarker)) return json::binary(std::move(*bytes));
        if (auto bytes = bytesOf(v, kTextMarker)) return std::string(bytes->begin(), bytes->end());
        return membersFromDisk(v);
    }
    if (v.is_array()) {
        json out = json::array();
        for (const auto& e : v) {
            auto value = fromDisk(e);
            if (!value) return std::nullopt;
            out.push_back(std::move(*value));
        }
        return out;
    }
    return v;
}

}  // namespace

UserDefaults::UserDefaults(std::string domain, fs::path folder)
    : domain_(std::move(domain)), folder_(std::move(folder)), file_(folder_ / (domain_ + ".json")) {
    if (auto values = read())
        values_ = std::move(*values);
    else
        unread_ = true;
}

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults* standard = new UserDefaults(kStandardDomain, Paths::configFolder());
    return *standard;
}

std::optional<json> UserDefaults::read() {
    std::string text;
    int error = 0;
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return json::object();
        error = errno;
    } else {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    }
    if (error) {
        // Not the user's settings being broken: they stay where they are, untouched.
        if (!readErrorLogged_)
            HXLog("settings file {} cannot be read ({}); keeping changes in memory until it can",
                  file_.string(), std::strerror(error));
        readErrorLogged_ = true;
        readError_ = std::strerror(error);
        return std::nullopt;
    }

    std::optional<json> parsed = JsonParse::parse(text);
    std::optional<json> values;
    // The file itself is always the domain's dictionary, never bytes.
    if (parsed && parsed->is_object()) values = membersFromDisk(*parsed);
    if (!values) {
        // Keep the broken file for inspection and start empty rather than fail.
        auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        fs::path aside = file_;
        aside += ".unreadable-" + std::to_string(stamp);
        std::error_code ec;
        fs::rename(file_, aside, ec);
        HXLog("settings file {} could not be read; set aside as {}", file_.string(),
              aside.filename().string());
        return json::object();
    }
    return values;
}

void UserDefaults::change(const std::string& key, const json& value) {
    if (value.is_null())
        values_.erase(key);
    else
        values_[key] = value;
    if (unread_) {
        pending_[key] = value;
        // The file may have become readable: its content comes first, then what changed here.
        auto values = read();
        if (!values) return;
        HXLog("settings file {} read again", file_.string());
        values_ = std::move(*values);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it.value().is_null())
                values_.erase(it.key());
            else
                values_[it.key()] = it.value();
        }
        pending_ = json::object();
        unread_ = false;
        readErrorLogged_ = false;
    }
    save();
}

void UserDefaults::save() const {
    if (!Paths::ensureFolder(folder_)) return;
    // Text that is not UTF-8 has its own form (toDisk); nothing is left for the handler to
    // replace.
    const std::string text =
        toDisk(values_).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    AtomicFile::Options options;
    options.mode = 0600;
    if (auto problem = AtomicFile::write(file_, text, options))
        HXLog("cannot write settings file: {}", *problem);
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
    change(key, value);  // setting nothing removes the key, as the platform store does
}

void UserDefaults::setData(const Bytes& data, const std::string& key) {
    setObject(json::binary(json::binary_t::container_type(data.begin(), data.end())), key);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.contains(key) || unread_) change(key, nullptr);
}

void UserDefaults::removePersistentDomain() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unread_ && !read()) {
        HXLog("settings file {} has not been read; refusing to remove the domain",
              file_.string());
        return;
    }
    values_ = json::object();
    pending_ = json::object();
    unread_ = false;
    std::error_code ec;
    fs::remove(file_, ec);
}

bool UserDefaults::fileUnread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unread_;
}

std::optional<std::string> UserDefaults::readFailure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!unread_) return std::nullopt;
    return readError_;
}

json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

}  // namespace mivora
