/*
 * Turns request strings from the pages into CustomPortReply envelopes along two roads. The
 * synchronous road (reply, then route) tries every entry of one static route table against the
 * request, runs each match and keeps the last data a handler gives; a handler that refuses its
 * parameters through textParams sets refused_, and that turns the whole reply into a bad-parameter
 * failure. The asynchronous road (getCustomPortContentWith with a callback, then routeAsync)
 * serves the file picker, the keyword delete, the self-test and the installed-app list, and wraps
 * the callback so it answers at most once. Callbacks that outlive the router hold a weak copy of
 * alive_ and return without effect once it has expired. Both roads log each request through
 * loggedRequest, which masks the values of a feedback mail.
 */
#include "home/api/ApplicationManager.h"

#include <exception>
#include <utility>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/NotificationCenter.h"
#include "core/ValidUtf8.h"
#include "core/language/LanguageManger.h"
#include "core/services/SendEmailManager.h"
#include "core/storage/GDMSqliteOperation.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "core/ui/HXToastManager.h"
#include "device/SendDataManage.h"
#include "home/api/PageRoutes.h"
#include "home/api/WebsiteDataStore.h"
#include "platform/FileDialog.h"
#include "platform/Workspace.h"
#include "profiles/CloudFileManager.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/DpiManger.h"
#include "profiles/MKeyManager.h"
#include "profiles/keys/SearchCmdManager.h"
#include "profiles/keys/SearchCmdModel.h"

#ifndef MIVORA_BUILD_NUMBER
// Used as the shared router's buildNumber whenever the build defines no number of its own.
#define MIVORA_BUILD_NUMBER "1"
#endif

namespace mivora {

namespace {

// Holds the start-at-login action. It stays an empty function until setSharedBootUpAction fills
// it, and the shared router's applyBootUp does nothing while it is empty.
std::function<void()>& sharedBootUpAction() {
    static auto* action = new std::function<void()>();  // never destroyed
    return *action;
}

// These texts are matched only on the asynchronous road in routeAsync. kOneKeyDetect must equal
// the whole request; the others only need to occur in the path.
constexpr std::string_view kOpenDialog = "operation/openDialog";
// Its query is part of the text, and it still passes a path match. For
// "device/setDeviceSetting?fileLocation=undefined" the text is found at 0, before the first '?' at
// 23, so the request matches. A request with any other query does not contain the text and does
// not match.
constexpr std::string_view kChooseMKeyFile = "device/setDeviceSetting?fileLocation=undefined";
constexpr std::string_view kDeleteKeyWord = "voiceSearch/deleteKeyWord";
constexpr std::string_view kInstalledAppList = "voiceSearch/installedAppList";
constexpr std::string_view kOneKeyDetect = "operation/oneKeyDetect";

}  // namespace

// What one handler gave: a result, only an action, or nothing because no handler serves it.
struct ApplicationManager::Outcome {
    // Kind defaults to Action, so a default-constructed Outcome is an action that was served but
    // carries no data.
    enum class Kind { Data, Action, Unserved };
    Kind kind = Kind::Action;
    Json data;

    static Outcome of(Json data) { return {Kind::Data, std::move(data)}; }
    static Outcome action() { return {}; }
    static Outcome unserved() { return {Kind::Unserved, {}}; }
};

// A request matches the entry when it passes text or, if otherText is not empty, otherText. Each
// equals flag chooses between an exact match and a match anywhere in the path (see passes).
struct ApplicationManager::Route {
    std::string_view text;
    bool equals;
    std::string_view otherText;  // empty: one text
    bool otherEquals;
    // The handler receives the text that matched, so the one shared page handler can forward the
    // exact route to PageRoutes.
    Outcome (*handler)(ApplicationManager&, std::string_view route, const std::string& request);
};

using Self = ApplicationManager;

// The table is built once, on the first call, as a function-local static. Order matters because
// route() runs every matching entry in table order and keeps the data of the last one that gives
// data.
const std::vector<ApplicationManager::Route>& ApplicationManager::routes() {
    using O = Outcome;
    using R = std::string_view;
    using S = const std::string&;
    // Handlers of the page host: operations, the self-test and the voice keywords.
    constexpr auto page = +[](Self& self, R route, S request) {
        // Without a page host the entry counts as unmatched, so a request that only page entries
        // match ends as an unknown route.
        if (!self.pageRoutes_) return O::unserved();
        auto answer = self.pageRoutes_->answer(route, request);
        if (!answer) return O::unserved();
        // An answer without data still counts as served, but it leaves the result of any earlier
        // matching entry untouched.
        return answer->data ? O::of(std::move(*answer->data)) : O::action();
    };
    static const std::vector<Route> table = {
        {"device/mouse/dpiConfig",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getDpiConfig()); }},
        {"device/deviceSetting", true, "device/setDeviceSetting", false,
         +[](Self& s, R, S r) { return O::of(s.getDeviceSetting(r)); }},
        {"device/productInfo",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getProductInfo()); }},
        {"device/mouse/hardwareSetting", false, "device/mouse/setHardwareSetting", false,
         +[](Self& s, R, S r) { return O::of(s.getHardwareSetting(r)); }},
        {"device/checkDeStatus",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.checkDeviceStatus()); }},
        {"app/baiduOcrList",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getTransFromLanguageDicList()); }},
        {"app/searchEngineList",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getSearchEngineList()); }},
        {"voiceSearch/getKeyWords", false, {}, false, page},
        {"app/outputMode",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getOutputMode()); }},
        {"app/openMouseSettings",
         true,
         {},
         false,
         +[](Self& s, R, S) {
             // No data, so the reply keeps what an earlier match gave, or the "" that route()
             // starts with.
             s.openSystmSetting();
             return O::action();
         }},
        {"voiceSearch/addKeyWord", false, {}, false, page},
        {"voiceSearch/editKeyWord", false, {}, false, page},
        {"app/appSetting",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getAppSetting()); }},
        {"app/setAppSetting",
         false,
         {},
         false,
         +[](Self& s, R, S r) {
             // Any refusal inside setAppSettings surfaces through refused_, not through this
             // outcome.
             s.setAppSettings(r);
             return O::action();
         }},
        {"app/exportLogs",
         true,
         {},
         false,
         +[](Self& s, R, S) {
             s.exportLogs();
             return O::action();
         }},
        {"operation/checkUpdate", false, {}, false, page},
        {"device/serialNum",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getSerialNum()); }},
        {"app/qrCode", true, {}, false, +[](Self& s, R, S) { return O::of(s.getQrCode()); }},
        {"app/mkeySearchEngineList",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getMkeySearchEngineList()); }},
        {"operation/btnSearchDevice", true, {}, false, page},
        {"operation/upgradeFirmware", true, {}, false, page},
        {"operation/aiPageList", true, {}, false, page},
        {"operation/setAiPageList", false, {}, false, page},
        {"app/userArea",
         true,
         {},
         false,
         +[](Self&, R, S) {
             return O::of(Json::array({"111", "222"}));
         }},
        {"app/systemAuthority",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.settingSystemAuthority()); }},
        {"app/setSystemAuthority",
         false,
         {},
         false,
         +[](Self& s, R, S r) {
             s.openSystemAuthority(r);
             return O::action();
         }},
        {"device/getImageList",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getImageList()); }},
        {"device/getImage?",
         false,
         {},
         false,
         +[](Self& s, R, S r) { return O::of(s.getImage(r)); }},
        {"operation/openPath", false, {}, false, page},
        {"app/sendEmail",
         false,
         {},
         false,
         +[](Self& s, R, S r) {
             s.sendEmail(r);
             return O::action();
         }},
        {"device/productInfo/v2",
         true,
         {},
         false,
         +[](Self& s, R, S) { return O::of(s.getProductInfoV2()); }},
        {"device/getIsFirstOpenedStatus",
         true,
         {},
         false,
         +[](Self&, R, S) {
             return O::of(Json{{"isFirstOpened", 0}});
         }},
        {"device/deviceToken",
         true,
         {},
         false,
         +[](Self& s, R, S) {
             // A session with no token yet gives an empty string rather than null.
             return O::of(Json{{"deviceToken", s.c_.session.userToken.value_or("")}});
         }},
        {"device/getBatteryValue",
         true,
         {},
         false,
         +[](Self& s, R, S) {
             // Always a point, whatever the locale.
             return O::of(Json{
                 {"batteryValue", fmt::format("{:.2f}", s.c_.session.mouseInfoItem()->power)}});
         }},
        {"app/langList",
         false,
         {},
         false,
         +[](Self& s, R, S r) { return O::of(s.getLanguageDicList(r)); }},
        {"operation/checkStatusList", true, {}, false, page},
    };
    return table;
}

ApplicationManager::ApplicationManager(Collaborators collaborators)
    : c_(std::move(collaborators)) {}

// Clears the shared flag. The weak copies held by pending callbacks expire when alive_ itself is
// released as the object is destroyed, and from then on those callbacks return without touching
// this router.
ApplicationManager::~ApplicationManager() {
    *alive_ = false;
}

ApplicationManager& ApplicationManager::sharedApplicationManager() {
    static ApplicationManager* shared = [] {
        // Runs only once, inside the initializer of the static, before the router is built.
        GDMSqliteOperation::shareOperation().createTableWithtableName<SearchCmdModel>(
            "FMDBCustomizeCmdList");
        auto& websiteData = WebsiteDataStore::shared();  // WebKit's once the page host is up
        // The fields follow the declared order of Collaborators. input and dispatch are null and
        // selectionTranslate is empty, which the header defines as using the shared ports and
        // button.
        return new ApplicationManager(Collaborators{
            // never destroyed
            HXUserInfoData::sharedHXUserInfoData(),
            UserDefaults::standardUserDefaults(),
            LanguageManger::sharedLanguageManger(),
            MKeyManager::sharedMKeyManager(),
            DpiManger::sharedDpiManger(),
            SendDataManage::sharedManager(),
            DeviceConfigManger::sharedDeviceConfigManger(),
            NotificationCenter::defaultCenter(),
            ServiceSettings::shared(),
            Workspace::shared(),
            HXToastManager::sharedHXToastManager(),
            websiteData,
            [] { return CloudFileManager::getAllImageNames(); },
            [](const std::string& name) { return CloudFileManager::getImageCodeWith(name); },
            [](const std::string& phone, const std::string& text, const std::string& contact,
               bool withLog) { SendEmailManager::sendEmail(phone, text, contact, withLog); },
            [] {
                // The action is read on every call, so one installed later through
                // setSharedBootUpAction takes effect without rebuilding the router.
                if (sharedBootUpAction()) sharedBootUpAction()();
            },
            [](std::function<void(int64_t, const std::string&)> chosen) {
                // Adapts SearchCmdManager's file callback to the FilePicker shape that routeAsync
                // calls.
                SearchCmdManager::sharedSearchCmdManager().openFileCallback(std::move(chosen));
            },
            [](std::function<void(const nlohmann::json&)> done) {
                SearchCmdManager::sharedSearchCmdManager().getinstalledAppList(std::move(done));
            },
            FileDialog::shared(),
            MIVORA_VERSION,
            MIVORA_BUILD_NUMBER,
            "MivoraAI",
            nullptr,
            nullptr,
            {},
        });
    }();
    return *shared;
}

// This replaces the whole action. The shared router's applyBootUp reads it on its next call.
void ApplicationManager::setSharedBootUpAction(std::function<void()> action) {
    sharedBootUpAction() = std::move(action);
}

ApplicationManager::Params ApplicationManager::getParamsWithUrlString(
    const std::string& request) const {
    // Parsing is left to request_params. The language manager's codeName is supplied as the text
    // converter.
    return request_params::getParamsWithUrlString(
        request, [this](const std::string& text) { return c_.language.codeName(text); });
}

std::optional<ApplicationManager::Params> ApplicationManager::textParams(
    const std::string& request) {
    // A single bad key or value refuses the whole request, for example a value holding the byte
    // 0xFF, which is never valid UTF-8. refused_ then makes route() answer with a bad-parameter
    // failure even when other handlers gave data.
    Params params = getParamsWithUrlString(request);
    for (const auto& [key, value] : params)
        if (!isValidUtf8(key) || !isValidUtf8(value)) {
            HXLog("refused a request whose parameters are not UTF-8 text");
            refused_ = true;
            return std::nullopt;
        }
    return params;
}

// With equals set, only the identical string passes. Otherwise the text must start before the
// first '?' of the request. For example, "device/getImage?" is found at 0 in
// "device/getImage?imageListName=a", before the '?' at 15, so it passes. It does not pass for
// "device/getImageList".
bool ApplicationManager::passes(std::string_view text, bool equals, std::string_view request) {
    if (equals) return request == text;
    // Only an occurrence in the path counts, not one inside the query.
    const size_t at = request.find(text);
    // With no '?' in the request, find returns npos, so any occurrence passes. In
    // "x?y=app/sendEmail" the text is found at 4, after the '?' at 1, so it does not pass.
    return at != std::string_view::npos && at < request.find('?');
}

std::string ApplicationManager::loggedRequest(std::string_view request) {
    const size_t query = request.find('?');
    // Only feedback-mail requests that carry a query are masked; every other request is just
    // clipped.
    if (!passes("app/sendEmail", false, request) || query == std::string_view::npos)
        return log::clip(request);
    std::string masked(request.substr(0, query));
    char separator = '?';
    std::string_view rest = request.substr(query + 1);
    // Each pair keeps its key and loses its value. For example,
    // "app/sendEmail?phone=1&text=hi&flag" becomes "app/sendEmail?phone=…&text=…&flag", and a pair
    // without '=' is kept as a bare key.
    while (true) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        // The first pair gets '?' and every later pair gets '&', because the separator is swapped
        // after its first use.
        masked += std::exchange(separator, '&');
        masked += pair.substr(0, eq);
        if (eq != std::string_view::npos) masked += "=…";
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return log::clip(masked);
}

CustomPortReply ApplicationManager::route(const std::string& request) {
    // A handler's notification may route another request before this one is answered.
    const bool outerRefused = std::exchange(refused_, false);
    Json result = "";
    bool served = false;
    // Every entry is tried, not only the first, so one request can be served by several handlers.
    for (const Route& r : routes()) {
        std::string_view text;
        if (passes(r.text, r.equals, request))
            text = r.text;
        else if (!r.otherText.empty() && passes(r.otherText, r.otherEquals, request))
            text = r.otherText;
        else
            continue;
        Outcome out = r.handler(*this, text, request);
        // An unserved outcome counts as if the entry had not matched.
        if (out.kind == Outcome::Kind::Unserved) continue;
        served = true;
        if (out.kind == Outcome::Kind::Data) result = std::move(out.data);
    }
    // The log is written after the handlers run, so it appears after any logging the handlers did.
    HXLog("requestUrl == {}", loggedRequest(request));
    const bool refused = std::exchange(refused_, outerRefused);
    // A refusal wins over served handlers and over any data they gave.
    if (refused)
        return CustomPortReply::failure(CustomPortReply::kBadParameter,
                                        CustomPortReply::kBadParameterMessage, request);
    // No handler served, either because nothing matched or because every match was unserved, such
    // as a page route when no page host is set.
    if (!served)
        return CustomPortReply::failure(CustomPortReply::kUnknownRoute,
                                        CustomPortReply::kUnknownRouteMessage, request);
    // When only actions served the request, data stays the initial "".
    CustomPortReply reply;
    reply.data = std::move(result);
    reply.request = request;
    return reply;
}

CustomPortReply ApplicationManager::reply(const std::string& request) {
    // Any std::exception from a handler becomes a not-done failure envelope instead of leaving the
    // router.
    try {
        return route(request);
    } catch (const std::exception& e) {
        HXLog("request failed: {}", e.what());
        return CustomPortReply::failure(CustomPortReply::kNotDone, CustomPortReply::kNotDoneMessage,
                                        request);
    }
}

std::string ApplicationManager::getCustomPortContentWith(const std::string& request) {
    return reply(request).jsonText();
}

void ApplicationManager::getCustomPortContentWith(const std::string& request,
                                                  ReplyCallback callBack) {
    // With no callback the request is not routed at all.
    if (!callBack) return;
    // At most one answer per request, whatever a picker or a handler calls back.
    callBack = [callBack, answered = std::make_shared<bool>(false)](bool ok,
                                                                    const std::string& text) {
        if (std::exchange(*answered, true)) return;
        callBack(ok, text);
    };
    try {
        routeAsync(request, callBack);
    } catch (const std::exception& e) {
        HXLog("request failed: {}", e.what());
        callBack(false, CustomPortReply::failure(CustomPortReply::kNotDone,
                                                 CustomPortReply::kNotDoneMessage, request)
                            .jsonText());
    }
}

// Each of the four branches may serve the request, and more than one can. The unknown-route
// failure goes out only when none does, even for routes the synchronous table would serve.
void ApplicationManager::routeAsync(const std::string& request, const ReplyCallback& callBack) {
    bool served = false;
    // Only a weak reference is captured, so pending callbacks do not keep the flag alive after the
    // router is destroyed.
    std::weak_ptr<bool> alive = alive_;

    // The M key's file, or a file for the page: only the first becomes the M key's file.
    const bool chooseMKeyFile = passes(kChooseMKeyFile, false, request);
    // An empty picker leaves the request unserved, and it then ends as an unknown route.
    if ((chooseMKeyFile || passes(kOpenDialog, false, request)) && c_.openFile) {
        served = true;
        c_.openFile([this, alive, request, callBack, chooseMKeyFile](int64_t status,
                                                                     const std::string& url) {
            // Once the router is gone, the answer is dropped and callBack is never called.
            if (alive.expired()) return;
            // The URL is stored before the reply is sent. A storage failure is only logged, and
            // the page still gets its reply.
            if (chooseMKeyFile) {
                try {
                    c_.keys.setFileUrl(url);
                } catch (const std::exception& e) {
                    HXLog("the M key's file was not stored: {}", e.what());
                }
            }
            // Any nonzero status is a success carrying the path; 0 becomes a not-done failure. By
            // the FilePicker contract, a cancel calls nothing, so callBack may then never run.
            CustomPortReply reply =
                status != 0 ? CustomPortReply{}
                            : CustomPortReply::failure(CustomPortReply::kNotDone,
                                                       CustomPortReply::kNotDoneMessage, request);
            // The data is a JSON string holding JSON text, not a nested object. The replace
            // handler turns invalid UTF-8 in the URL into U+FFFD instead of making dump throw.
            if (status != 0)
                reply.data = nlohmann::json{{"path", url}}.dump(
                    -1, ' ', false, nlohmann::json::error_handler_t::replace);
            reply.request = request;
            callBack(status != 0, reply.jsonText());
        });
    }
    if (passes(kDeleteKeyWord, false, request) && pageRoutes_) {
        // The call is placed before "|| served" so deleteKeyWord always runs. Its own return value
        // decides whether the request was served.
        served = pageRoutes_->deleteKeyWord(request, [alive, request, callBack](bool done) {
            if (alive.expired()) return;
            CustomPortReply reply =
                done ? CustomPortReply{}
                     : CustomPortReply::failure(CustomPortReply::kNotDone,
                                                CustomPortReply::kNotDoneMessage, request);
            reply.request = request;
            callBack(done, reply.jsonText());
        }) || served;
    }
    if (passes(kOneKeyDetect, true, request) && pageRoutes_) {
        // Matched only on the exact request; the self-test answers with whatever data the probe
        // collects.
        served = pageRoutes_->oneKeyDetect([alive, request, callBack](nlohmann::ordered_json data) {
            if (alive.expired()) return;
            CustomPortReply reply;
            reply.data = std::move(data);
            reply.request = request;
            callBack(true, reply.jsonText());
        }) || served;
    }
    if (passes(kInstalledAppList, false, request) && c_.installedAppList) {
        served = true;
        c_.installedAppList([alive, request, callBack](const nlohmann::json& list) {
            if (alive.expired()) return;
            CustomPortReply reply;
            // The list is sent as a string of JSON text, with the same UTF-8 replacement as the
            // picker.
            reply.data = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            reply.request = request;
            callBack(true, reply.jsonText());
        });
    }
    // Logged after every branch has started; callbacks that ran synchronously may already have
    // answered.
    HXLog("requestUrl == {}", loggedRequest(request));
    if (!served)
        callBack(false, CustomPortReply::failure(CustomPortReply::kUnknownRoute,
                                                 CustomPortReply::kUnknownRouteMessage, request)
                            .jsonText());
}

}  // namespace mivora
