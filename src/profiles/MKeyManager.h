#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mivora {

class DeviceConfigManger;
class UserDefaults;

// The function code each of the four keys runs on a short and a long press, and the M key's
// address, search engine and file. Codes are read from the user defaults on every get, the
// profile's default standing in for a key the user has not set; the texts are read once.
// Main thread only.
class MKeyManager {
  public:
    MKeyManager(UserDefaults& defaults, DeviceConfigManger& profile,
                std::string defaultSearchEngine);
    MKeyManager(const MKeyManager&) = delete;
    MKeyManager& operator=(const MKeyManager&) = delete;

    // Wired to the standard user defaults and the shared profile store. The default search
    // engine host is the "mkey_search_engine" service setting, else the built-in one.
    static MKeyManager& sharedMKeyManager();
    static constexpr const char* kDefaultSearchEngine = "www.baidu.com";

    void setType(int32_t type);
    void setOpenUrl(const std::string& url);
    void setMKey_searchEngine(const std::string& engine);
    void setFileUrl(const std::string& url);

    int32_t mKeyShort();
    void setMKeyShort(int32_t code);
    int32_t mKeyLong();
    void setMKeyLong(int32_t code);
    int32_t aiKeyShort();
    void setAiKeyShort(int32_t code);
    int32_t aiKeyLong();
    void setAiKeyLong(int32_t code);
    int32_t voiceKeyShort();
    void setVoiceKeyShort(int32_t code);
    int32_t voiceKeyLong();
    void setVoiceKeyLong(int32_t code);
    int32_t trKeyShort();
    void setTrKeyShort(int32_t code);
    int32_t trKeyLong();
    void setTrKeyLong(int32_t code);

    int32_t type() const { return type_; }
    const std::string& openUrl() const { return openUrl_; }
    const std::string& mKey_searchEngine() const { return mKey_searchEngine_; }
    const std::string& fileUrl() const { return fileUrl_; }

  private:
    // The profile's default for the key and press; asking never drops a stored choice.
    int32_t keyDefault(const char* keyName, bool isLong);
    // Default first, then the stored choice.
    int32_t code(const char* keyName, bool isLong, const char* settingsKey);
    std::optional<int32_t> stored(const char* settingsKey) const;
    void storeCode(const char* settingsKey, int32_t value);
    void storeText(const char* settingsKey, const std::string& value);

    UserDefaults& defaults_;
    DeviceConfigManger& profile_;

    int32_t aiKeyShort_ = 0, aiKeyLong_ = 0, voiceKeyLong_ = 0, voiceKeyShort_ = 0, trKeyLong_ = 0,
            trKeyShort_ = 0, mKeyLong_ = 0, mKeyShort_ = 0;
    int32_t type_ = 7;
    std::string openUrl_;
    std::string mKey_searchEngine_;
    std::string fileUrl_;
};

}  // namespace mivora
