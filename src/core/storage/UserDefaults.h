#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// A named settings domain kept in one JSON file. Values are any JSON value or raw bytes (held as
// a JSON binary). An absent key and an empty value are different things. Every change is written
// to disk at once, atomically, so a killed process leaves either the old or the new file. A file
// that does not parse is set aside; one that cannot be read is left alone and read again before
// the next write.
// Safe to use from any thread.
class UserDefaults {
  public:
    using Value = nlohmann::json;
    using Bytes = std::vector<uint8_t>;

    static constexpr const char* kStandardDomain = "mivora";

    // The domain's file is folder/<domain>.json; the folder is created on the first write.
    UserDefaults(std::string domain, std::filesystem::path folder);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's own domain in the configuration folder, read on first use.
    static UserDefaults& standardUserDefaults();

    std::optional<Value> objectForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const { return objectForKey(key).has_value(); }
    // Typed reads answer the platform's zero value for an absent key or another type.
    std::optional<std::string> stringForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::optional<Bytes> dataForKey(const std::string& key) const;

    void setObject(const Value& value, const std::string& key);
    void setData(const Bytes& data, const std::string& key);
    void removeObjectForKey(const std::string& key);
    // Forgets every key of the domain and deletes its file; refused (logged, nothing changes)
    // while the file has not been read, since what it holds is unknown.
    void removePersistentDomain();
    // True while the domain's file exists but has not been read yet (the store works in memory).
    bool fileUnread() const;
    // Why the file could not be read (the system's text), while it is unread; none otherwise.
    std::optional<std::string> readFailure() const;
    // A copy of the whole domain.
    Value dictionaryRepresentation() const;

    const std::filesystem::path& filePath() const { return file_; }

  private:
    // The file's values (empty when it is absent or was set aside as broken); nullopt when it
    // exists but cannot be read.
    std::optional<Value> read();
    // Applies one change (null removes) and writes the file; called with mutex_ held.
    void change(const std::string& key, const Value& value);
    void save() const;  // called with mutex_ held

    std::string domain_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Value values_ = Value::object();
    // While the file cannot be read, nothing is written over it and changes wait here.
    bool unread_ = false;
    bool readErrorLogged_ = false;
    std::string readError_;
    Value pending_ = Value::object();
};

}  // namespace mivora
