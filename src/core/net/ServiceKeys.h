#pragma once

// Names of the service settings (ServiceSettings) that the cloud and outside-service requests
// read. Addresses carry their scheme ("https://api.example.com"); none of the values is logged.
namespace mivora::service_keys {

// The three candidate API hosts, in race order; the third is also the fallback. A value with a
// scheme is an origin used as given; a bare host name is probed over http and used over https.
inline constexpr const char* kApiHosts[3] = {"apiHost1", "apiHost2", "apiHost3"};
// Base address of the development API (ends in "/api"), used by the firmware comparison.
inline constexpr const char* kDevApiBaseUrl = "devApiBaseUrl";

inline constexpr const char* kOcrServiceUrl = "ocrServiceUrl";
inline constexpr const char* kOcrApiKey = "ocrApiKey";
inline constexpr const char* kOcrSecretKey = "ocrSecretKey";

inline constexpr const char* kTranslateRelayUrl = "translateRelayUrl";
inline constexpr const char* kTranslateApiKey = "translateApiKey";

// Empty means the loopback address the local chat service listens on by default.
inline constexpr const char* kLocalChatUrl = "localChatUrl";
inline constexpr const char* kDefaultLocalChatUrl = "http://localhost:10668/api";

inline constexpr const char* kBaiduTranslateUrl = "baiduTranslateUrl";
inline constexpr const char* kBaiduTranslateAppId = "baiduTranslateAppId";
inline constexpr const char* kBaiduTranslateSecret = "baiduTranslateSecret";

// The translator engines' web pages, and the address a Youdao query text is appended to (it
// ends in "/translate?i=").
inline constexpr const char* kBaiduTranslateWebUrl = "baiduTranslateWebUrl";
inline constexpr const char* kGoogleTranslateWebUrl = "googleTranslateWebUrl";
inline constexpr const char* kGoogleCnTranslateWebUrl = "googleCnTranslateWebUrl";
inline constexpr const char* kYoudaoTranslateWebUrl = "youdaoTranslateWebUrl";
inline constexpr const char* kYoudaoQueryUrl = "youdaoQueryUrl";
inline constexpr const char* kMicrosoftTranslateWebUrl = "microsoftTranslateWebUrl";
// The name of the translation preferences' own autostart entry (a plain file name without
// ".desktop"); empty leaves its launch-at-login switch unconfigured.
inline constexpr const char* kTranslateLoginItemId = "translateLoginItemId";

// Partner tab signing secrets.
inline constexpr const char* kTovelSalt = "tovelSalt";
inline constexpr const char* kValdorSalt = "valdorSalt";
inline constexpr const char* kBrelleKey = "brelleKey";
inline constexpr const char* kBrelleToken = "brelleToken";

}  // namespace mivora::service_keys
