/*
 * Keeps per-key press codes and the M key texts in the user defaults. Each code getter asks the
 * device profile for the key's default, then returns the stored code whenever the settings key
 * exists. Codes are written as 64-bit unsigned numbers built from the sign-extended value and read
 * back by taking the low 32 bits, so negative codes survive the round trip. Text settings are
 * loaded into members once, in the constructor, and each setter updates the member and the store
 * together.
 */
#include "profiles/MKeyManager.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/net/ResultCode.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

namespace {

// The settings keys each choice is stored under. These texts are the keys of data already saved,
// so changing one loses the value stored under the old key.
constexpr const char* kMKeyShort = "MKeyShortIndexKey";
constexpr const char* kMKeyLong = "MKeyLongIndexKey";
constexpr const char* kAiKeyShort = "AiKeyShortIndexKey";
constexpr const char* kAiKeyLong = "AiKeyLongIndexKey";
constexpr const char* kVoiceKeyShort = "VoiceKeyShortIndexKey";
constexpr const char* kVoiceKeyLong = "VoiceKeyLongIndexKey";
constexpr const char* kTrKeyShort = "TrKeyShortIndexKey";
constexpr const char* kTrKeyLong = "TrKeyLongIndexKey";
constexpr const char* kType = "MKeyIndexKey";
constexpr const char* kOpenUrl = "openUrlKey";
constexpr const char* kSearchEngine = "MKeysearchEngineKey";
constexpr const char* kFileUrl = "FileUrlIndexKey";

}  // namespace

MKeyManager::MKeyManager(UserDefaults& defaults, DeviceConfigManger& profile,
                         std::string defaultSearchEngine)
    : defaults_(defaults), profile_(profile) {
    // 7 when no type has ever been stored.
    type_ = stored(kType).value_or(7);
    openUrl_ = defaults_.stringForKey(kOpenUrl).value_or("");
    // Once the key exists, the stored text wins, even an empty one. The given default fills in
    // only when the key was never set.
    mKey_searchEngine_ = defaults_.hasKey(kSearchEngine)
                             ? defaults_.stringForKey(kSearchEngine).value_or("")
                             : std::move(defaultSearchEngine);
    fileUrl_ = defaults_.stringForKey(kFileUrl).value_or("");
}

MKeyManager& MKeyManager::sharedMKeyManager() {
    // Built on first call. The service setting for the search engine is read only then, so later
    // changes to it do not reach this instance.
    static MKeyManager* shared = new MKeyManager(  // never destroyed
        UserDefaults::standardUserDefaults(), DeviceConfigManger::sharedDeviceConfigManger(),
        ServiceSettings::shared()
            .lookup("mkey_search_engine")
            .value.value_or(kDefaultSearchEngine));
    return *shared;
}

std::optional<int32_t> MKeyManager::stored(const char* settingsKey) const {
    auto value = defaults_.objectForKey(settingsKey);
    // Only an absent key yields nullopt, which lets callers fall back to the profile default. A
    // value that is present but unreadable gives 0 instead.
    if (!value) return std::nullopt;
    // Codes are kept as unsigned numbers made from the signed value: the low 32 bits carry it
    // (-1 as 2^64 - 1, or as 2^32 - 1 from a 32-bit writer).
    if (value->is_number_unsigned()) return static_cast<int32_t>(value->get<uint64_t>());
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    // Anything else through the range-checked reader; what it cannot read, or what no 32-bit
    // code makes, reads as 0 as an unreadable setting always has.
    const std::optional<int64_t> code = ResultCode::integerValue(*value);
    // Accepts -2^31 up to 2^32 - 1. For example, 4294967295 becomes uint32 0xFFFFFFFF and then -1,
    // while 4294967296 is out of range and gives 0.
    if (!code || *code < INT32_MIN || *code > static_cast<int64_t>(UINT32_MAX)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(*code));
}

void MKeyManager::storeCode(const char* settingsKey, int32_t value) {
    // Sign-extends before the unsigned cast: -1 is stored as 2^64 - 1, which stored() turns back
    // into -1 through its low 32 bits, while 5 is stored as 5.
    defaults_.setObject(static_cast<uint64_t>(static_cast<int64_t>(value)), settingsKey);
}

void MKeyManager::storeText(const char* settingsKey, const std::string& value) {
    defaults_.setObject(value, settingsKey);
}

int32_t MKeyManager::keyDefault(const char* keyName, bool isLong) {
    // Narrows the profile's value to 32 bits.
    return static_cast<int32_t>(profile_.getKeyDefaultNum(keyName, isLong));
}

int32_t MKeyManager::code(const char* keyName, bool isLong, const char* settingsKey) {
    const int32_t fallback = keyDefault(keyName, isLong);
    // The default has already been fetched by this point, even when a stored code is what gets
    // returned.
    return stored(settingsKey).value_or(fallback);
}

// clang-format off
int32_t MKeyManager::mKeyShort() { return code("m_key", false, kMKeyShort); }
int32_t MKeyManager::mKeyLong() { return code("m_key", true, kMKeyLong); }
// Each getter pairs a profile key name and press kind with its own settings key. The short and
// long presses of one key share the profile name.
int32_t MKeyManager::aiKeyShort() { return code("ai_key", false, kAiKeyShort); }
int32_t MKeyManager::voiceKeyShort() { return code("voice_key", false, kVoiceKeyShort); }
int32_t MKeyManager::voiceKeyLong() { return code("voice_key", true, kVoiceKeyLong); }
int32_t MKeyManager::trKeyShort() { return code("translate_key", false, kTrKeyShort); }
int32_t MKeyManager::trKeyLong() { return code("translate_key", true, kTrKeyLong); }
// clang-format on

// The one getter that reads the stored choice before asking for the default.
int32_t MKeyManager::aiKeyLong() {
    // Gives the same result as code("ai_key", true, kAiKeyLong), with the two reads in the
    // opposite order.
    const auto value = stored(kAiKeyLong);
    const int32_t fallback = keyDefault("ai_key", true);
    return value.value_or(fallback);
}

void MKeyManager::setMKeyShort(int32_t c) {
    // Setting the member does not change what mKeyShort() returns, because that getter reads the
    // store; the stored value is what later reads see.
    mKeyShort_ = c;
    storeCode(kMKeyShort, c);
}
void MKeyManager::setMKeyLong(int32_t c) {
    mKeyLong_ = c;
    storeCode(kMKeyLong, c);
}
void MKeyManager::setAiKeyShort(int32_t c) {
    aiKeyShort_ = c;
    storeCode(kAiKeyShort, c);
}
void MKeyManager::setAiKeyLong(int32_t c) {
    aiKeyLong_ = c;
    storeCode(kAiKeyLong, c);
}
void MKeyManager::setVoiceKeyShort(int32_t c) {
    voiceKeyShort_ = c;
    storeCode(kVoiceKeyShort, c);
}
void MKeyManager::setVoiceKeyLong(int32_t c) {
    voiceKeyLong_ = c;
    storeCode(kVoiceKeyLong, c);
}
void MKeyManager::setTrKeyShort(int32_t c) {
    trKeyShort_ = c;
    storeCode(kTrKeyShort, c);
}
void MKeyManager::setTrKeyLong(int32_t c) {
    trKeyLong_ = c;
    storeCode(kTrKeyLong, c);
}

void MKeyManager::setType(int32_t type) {
    // type() returns the member, so the member and the store are set together to keep them in
    // step.
    type_ = type;
    storeCode(kType, type);
}
void MKeyManager::setOpenUrl(const std::string& url) {
    // openUrl() returns the member, so it must change alongside the stored text; the same holds
    // for the search engine and file setters below.
    openUrl_ = url;
    storeText(kOpenUrl, url);
}
void MKeyManager::setMKey_searchEngine(const std::string& engine) {
    mKey_searchEngine_ = engine;
    storeText(kSearchEngine, engine);
}
void MKeyManager::setFileUrl(const std::string& url) {
    fileUrl_ = url;
    storeText(kFileUrl, url);
}

}  // namespace mivora
