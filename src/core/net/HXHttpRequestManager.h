#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpClient.h"

namespace mivora {

// Holds the base URL the host race chose, and the requests the voice input and the unused
// twins of the API requests make. One shared instance; main loop only.
class HXHttpRequestManager {
  public:
    using Success = std::function<void(const nlohmann::json&)>;
    using Failure = std::function<void(const HttpFailure&)>;

    static HXHttpRequestManager& sharedHXHttpRequestManager();

    // Empty until the host race has ended.
    const std::optional<std::string>& baseUrl() const { return baseUrl_; }
    // Sets the base URL and ends a race's wait for it: what waited runs, in the order it came.
    void setBaseUrl(std::optional<std::string> url);
    // A host race has started: until it sets the base URL, whenBaseUrlChosen holds its work.
    void beginChoosingBaseUrl() { choosing_ = true; }
    bool choosingBaseUrl() const { return choosing_; }
    // Runs send now, or once the running race has set the base URL.
    void whenBaseUrlChosen(std::function<void()> send);

    std::function<void(bool)> networkStatusCallback;
    void networkStatusChangeCallBack(std::function<void(bool)> callback) {
        networkStatusCallback = std::move(callback);
    }

    // Hands dictated text to the local chat service; the outcome is logged, and told to done
    // (true when the service answered) when one is given.
    void sendMessageBots(const std::optional<std::string>& text,
                         std::function<void(bool delivered)> done = nullptr);

    // Twins of the API requests that nothing calls; each logs "请求失败---%@" on failure.
    void getMainAppConfigLanguse(const std::string& languageCode, Success success, Failure failure);
    void getAppUILanguse(Success success, Failure failure);
    void checkUpdate(const std::map<std::string, std::string>& parameters, Success success,
                     Failure failure);
    void updateDeviceMessage(const std::map<std::string, std::string>& parameters, Success success,
                             Failure failure);
    // Why a general translation gave no text: the transfer failed (transfer holds why), or the
    // reply held no translation (replyText holds the reply).
    struct TranslateFailure {
        std::optional<HttpFailure> transfer;
        std::string replyText;
    };
    using TranslateSuccess = std::function<void(const std::string&)>;
    using TranslateFailureHandler = std::function<void(const TranslateFailure&)>;

    // The general translation of q from one code to another. success gets the "dst" of the
    // reply's only element, or every element's "dst" each after a line feed. Right after sending,
    // whatever the outcome, the usage statistics get q's length in UTF-16 code units.
    std::shared_ptr<HttpTask> httpBaiduTranslateRequestWithQ(const std::string& q,
                                                             const std::string& from,
                                                             const std::string& to,
                                                             TranslateSuccess success,
                                                             TranslateFailureHandler failure);
    // The translated text of a general translation reply; none when it holds none.
    static std::optional<std::string> translationInReply(const nlohmann::json& reply);
    // The length of UTF-8 text in UTF-16 code units (a byte that is not UTF-8 counts as one).
    static int64_t utf16Length(std::string_view text);

    // Usage statistics after a general translation.
    void baiduTranslationStatisticsWord(int64_t count);
    static std::string generateSignWithBaiduDict(const std::string& appId, const std::string& q,
                                                 const std::string& salt);

  private:
    void twin(HttpRequest request, Success success, Failure failure);
    std::optional<std::string> baseUrl_;
    bool choosing_ = false;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace mivora
