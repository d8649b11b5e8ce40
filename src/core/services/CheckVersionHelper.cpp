/*
 * Checks whether the store offers a newer version than the running one and, if so, asks the user
 * and opens the store page. check validates the store settings, builds the lookup address and
 * hands it to the injected lookup. The reply goes to handle, which parses the JSON, reads
 * results[0].version and compares it with currentVersion_ through compareVersions. A newer store
 * version leads to showAlert, and anything else to a log line or a toast. The caller's completion
 * runs after handle. sharedInstance wires the lookup, alert and opener to the shared HTTP client,
 * alert manager and workspace.
 */
#include "core/services/CheckVersionHelper.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/language/PWLLocalizedString.h"
#include "core/services/HXAlertViewManager.h"
#include "core/storage/ServiceSettings.h"
#include "core/ui/HXToastManager.h"
#include "platform/HttpClient.h"
#include "platform/Workspace.h"

namespace mivora {

namespace {

std::string localized(const std::string& key) {
    return PWLLocalizedString::pwlAppLocalizedString(key);
}

// Splits at dots and reads each part's leading digits, so "1.2.0" gives {1, 2} and "3a.1" gives
// {3, 1}. Trailing zero parts are dropped so that "1.2" and "1.2.0" compare equal. "" or "0" gives
// an empty list.
std::vector<uint64_t> versionParts(const std::string& v) {
    std::vector<uint64_t> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = v.find('.', start);
        const std::string part = v.substr(start, dot == std::string::npos ? dot : dot - start);
        uint64_t n = 0;
        for (char c : part) {
            if (c < '0' || c > '9') break;
            // Absurdly long digit runs saturate instead of wrapping.
            n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + static_cast<uint64_t>(c - '0');
        }
        parts.push_back(n);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    while (!parts.empty() && parts.back() == 0) parts.pop_back();
    return parts;
}

// Rejects characters that would end the host or add a path, query, fragment or user part to the
// lookup address.
bool hostSafe(const std::string& host) {
    return !host.empty() && host.find_first_of("/?#@ \\\r\n") == std::string::npos;
}

// Digits only, so the id cannot change the query it is appended to.
bool idSafe(const std::string& id) {
    return !id.empty() &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

CheckVersionHelper::CheckVersionHelper(ServiceSettings& settings, HXToastManager& toast,
                                       Lookup lookup, AskUpdate askUpdate, OpenUrl openUrl,
                                       std::string currentVersion)
    : settings_(settings),
      toast_(toast),
      lookup_(std::move(lookup)),
      askUpdate_(std::move(askUpdate)),
      openUrl_(std::move(openUrl)),
      currentVersion_(std::move(currentVersion)) {}

int CheckVersionHelper::compareVersions(const std::string& a, const std::string& b) {
    const auto pa = versionParts(a), pb = versionParts(b);
    if (pa == pb) return 0;
    // Lexicographic over the trimmed parts: {1, 2} sorts before {1, 2, 1}, and {1, 10} sorts after
    // {1, 9}.
    return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end()) ? -1 : 1;
}

void CheckVersionHelper::checkAppVersion(std::function<void()> completion) {
    sharedInstance().check(std::move(completion));
}

void CheckVersionHelper::check(std::function<void()> completion) {
    const std::string host = settings_.value("storeHost");
    const std::string id = settings_.value("appStoreId");
    if (!hostSafe(host) || !idSafe(id)) {
        HXLog("version check: store {}", ServiceSettings::kNotConfigured);
        if (completion) completion();
        return;
    }
    // Whatever the lookup does, the caller hears back once.
    auto once = std::make_shared<std::function<void()>>(std::move(completion));
    lookup_("http://" + host + "/lookup?id=" + id, [this, once](std::optional<std::string> body) {
        // A second call from the lookup finds the completion already taken and does nothing.
        if (!*once) return;
        handle(body);
        auto done = std::exchange(*once, nullptr);
        done();
    });
}

void CheckVersionHelper::handle(const std::optional<std::string>& body) {
    if (!body) {
        HXLog("没有网络");
        return;
    }
    const auto parsed = JsonParse::parse(*body);
    if (!parsed) {
        HXLog("hsUpdateAppError:{}", "the reply is not JSON or nests too deeply");
        return;
    }
    const nlohmann::json& json = *parsed;
    const auto results =
        json.is_object() ? json.value("results", nlohmann::json()) : nlohmann::json();
    // A missing, non-array or empty results list means the store does not know the id, so there is
    // no alert and no toast.
    if (!results.is_array() || results.empty()) {
        HXLog("此APPID为未上架的APP或者查询不到");
        return;
    }
    const auto& first = results.front();
    // A missing or non-text version reads as "", whose parts are empty. The running version then
    // never counts as older, and the up-to-date toast shows.
    const std::string store =
        first.is_object() && first.value("version", nlohmann::json()).is_string()
            ? first["version"].get<std::string>()
            : "";
    HXLog("当前版本号:{}\n商店版本号:{}", currentVersion_, store);
    if (compareVersions(currentVersion_, store) < 0) {
        showAlert();
        return;
    }
    HXLog("版本号好像比商店大噢!检测到不需要更新");
    toast_.showText(localized("当前已是最新版本"), 1);
}

void CheckVersionHelper::showAlert() {
    // The page is built from the settings as they are read now, not from those the lookup used.
    const std::string page = "https://" + settings_.value("storeHost") + "/app/id" +
                             settings_.value("appStoreId") + "?mt=8";
    askUpdate_([this, page](bool update) {
        if (update) openUrl_(page);
    });
}

CheckVersionHelper& CheckVersionHelper::sharedInstance() {
    // Allocated once and never deleted, so the this captured by the lookup callback stays valid.
    static CheckVersionHelper* helper = new CheckVersionHelper(
        ServiceSettings::shared(), HXToastManager::sharedHXToastManager(),
        [](const std::string& url, std::function<void(std::optional<std::string>)> done) {
            HttpRequest request;
            request.url = url;
            request.acceptedTypes = {};  // stores answer JSON under several types
            // Caps the reply at 1 << 20 bytes (1 MiB).
            request.maxBytes = 1u << 20;
            HttpClient::shared().fetchBytes(
                request,
                [done](HttpReply reply) {
                    done(std::string(reply.body.begin(), reply.body.end()));
                },
                [done](HttpFailure failure) {
                    HXLog("version check: store lookup failed: {}", failure.reason);
                    // Any failure becomes no body, which handle logs as no network.
                    done(std::nullopt);
                });
        },
        [](std::function<void(bool)> answer) {
            // Only the right button (kFirstButton) counts as yes. The left one, or closing the
            // alert, answers false.
            HXAlertViewManager::showDoubleBtnAlertViewWithTitle(
                localized("发现新版本"), localized("是否前往更新") + "?", localized("取消"),
                localized("确定"),
                [answer](int code) { answer(code == HXAlertViewManager::kFirstButton); });
        },
        [](const std::string& url) {
            if (!Workspace::shared().openURL(url)) HXLog("could not open the store page");
        },
        MIVORA_VERSION);
    return *helper;
}

}  // namespace mivora
