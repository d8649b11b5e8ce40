/*
 * Serves the operation and voice-search routes of the local web API. answer() handles by name the
 * routes that reply at once and returns nullopt for any other; deleteKeyWord and oneKeyDetect
 * reply later through their callbacks. Every outside effect goes through the Collaborators given
 * at construction (session, keyword database, device profile, notification center, workspace, HTTP
 * client, probes, dialogs, toasts), and shared() wires them to the application's singletons. Each
 * delayed callback holds a weak pointer to alive_ and returns early once it has expired, which
 * happens when the instance is destroyed. clockOff_ is written by the server clock check that
 * follows each one-key detection and is read by the status list route.
 */
#include "home/routes/OperationRoutes.h"

#include <glib.h>

#include <cmath>
#include <set>
#include <utility>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/ModelFields.h"
#include "core/language/LanguageManger.h"
#include "core/language/PWLLocalizedString.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/services/CheckVersionHelper.h"
#include "core/services/HXAlertViewManager.h"
#include "core/storage/GDMSqliteOperation.h"
#include "core/storage/Paths.h"
#include "core/ui/HXToastManager.h"
#include "home/routes/AppStatusManage.h"
#include "home/api/RequestParams.h"
#include "home/routes/HttpDate.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "platform/PermissionProbe.h"
#include "platform/Workspace.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/keys/SearchCmdModel.h"

namespace mivora {

namespace {

constexpr int kConfirmButton = 1001;  // the left button, "确定"
const char* kTable = SearchCmdModel::kTableName;

// Validates all s.size() bytes as UTF-8, not just the bytes up to a terminator.
bool isText(const std::string& s) {
    return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

// The record's members out of a request's parameters; nullopt when a value is not text.
std::optional<SearchCmdModel> keywordFrom(const request_params::Params& params) {
    // A json object can only be dumped when its text is valid UTF-8, so each key and value is
    // checked first.
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [key, value] : params) {
        if (!isText(key) || !isText(value)) return std::nullopt;
        j[key] = value;
    }
    return SearchCmdModel::fromJSON(j);
}

}  // namespace

OperationRoutes::OperationRoutes(Collaborators collaborators) : c_(std::move(collaborators)) {
    // Creates the keyword table at construction, so the selects and inserts below find it.
    c_.database.createTableWithtableName<SearchCmdModel>(kTable);
}

OperationRoutes::~OperationRoutes() {
    *alive_ = false;
}

// Answer{} answers with no data; nullopt means the route is not one of these.
std::optional<OperationRoutes::Answer> OperationRoutes::answer(std::string_view route,
                                                          const std::string& request) {
    auto data = [](Json j) { return Answer{std::move(j)}; };
    if (route == "operation/checkStatusList")
        return data(c_.statusList ? c_.statusList(clockOff_) : Json::array());
    if (route == "operation/checkUpdate") {
        checkUpdate();
        return Answer{};
    }
    if (route == "operation/openPath") {
        openFilePath();
        return Answer{};
    }
    if (route == "operation/aiPageList") return data(aiPageList());
    if (route == "operation/setAiPageList") {
        setAiPageList(request);
        return Answer{};
    }
    if (route == "voiceSearch/getKeyWords") return data(getKeyWords());
    if (route == "voiceSearch/addKeyWord") {
        addCustomKeyWord(request);
        return Answer{};
    }
    if (route == "voiceSearch/editKeyWord") {
        editCustomKeyWord(request);
        return Answer{};
    }
    if (route == "operation/btnSearchDevice") {
        c_.center.post("RefreshViewNotification");
        return Answer{};
    }
    if (route == "operation/upgradeFirmware") {
        c_.center.post("UpgradeFirmwareNotification");
        return Answer{};
    }
    return std::nullopt;
}

// Always takes the request; done runs only once the user presses the confirm button, and never for
// the other button.
bool OperationRoutes::deleteKeyWord(const std::string& request, std::function<void(bool)> done) {
    deleteCustomKeyWord(request, std::move(done));
    return true;
}

bool OperationRoutes::oneKeyDetect(std::function<void(nlohmann::ordered_json)> done) {
    getOneKeyDetect(std::move(done));
    return true;
}

// Later checks overwrite code, so the last failing one wins: no network plus no microphone access
// gives 7, and accessibility off gives 9 whatever else failed; 0 means all checks passed.
void OperationRoutes::getOneKeyDetect(std::function<void(Json)> done) {
    std::weak_ptr<bool> alive = alive_;
    auto answer = [this, alive, done = std::move(done)](bool hasSource, bool authorized) {
        if (alive.expired()) return;
        int code = 0;
        const int64_t net = c_.session.netStatus;
        if (net == 0 || net == -1) {
            HXLog("无网络");
            code = 1;
        }
        if (!hasSource) {
            HXLog("无麦克风设备");
            code = 6;
        }
        if (!authorized) {
            HXLog("无麦克风访问权限");
            code = 7;
        }
        // A missing accessibilityTrusted function counts as trusted.
        if (c_.accessibilityTrusted && !c_.accessibilityTrusted()) {
            HXLog("辅助功能权限未开启");
            code = 9;
        }
        Json reply = {{"desc", ""}, {"deviceCode", 0}, {"deviceError", code}};
        // Each detection also starts a server clock check; its result arrives later and does not
        // change this reply.
        checkTimeInterval();
        if (done) done(std::move(reply));
    };
    // The sound server may take a while: the main loop goes on meanwhile.
    if (c_.probeMicrophone) c_.probeMicrophone(std::move(answer));
    else answer(true, true);
}

// The returned function runs probe.soundInput on a background thread and hands the result to done
// afterwards through dispatch. probe and dispatch are held by reference, so they must outlive it.
std::function<void(std::function<void(bool, bool)>)> OperationRoutes::soundProbe(
    PermissionProbe& probe, Dispatch& dispatch) {
    return [&probe, &dispatch](std::function<void(bool, bool)> done) {
        dispatch.backgroundThen([&probe] { return probe.soundInput(); },
                                [done = std::move(done)](PermissionProbe::SoundInput in) {
                                    // Authorized only when the access equals kAuthorized.
                                    done(in.hasSource, in.access == PermissionProbe::kAuthorized);
                                });
    };
}

void OperationRoutes::checkTimeInterval() {
    const auto base = c_.baseUrl ? c_.baseUrl() : std::nullopt;
    // Without a base address nothing is sent, and clockOff_ keeps its value.
    if (!base || base->empty()) {
        HXLog("server time not checked: no API host yet");
        return;
    }
    HttpRequest request;
    request.url = *base + kClockPath;
    request.timeoutSeconds = 30;
    std::weak_ptr<bool> alive = alive_;
    // Any reply carries the server's clock, whatever its status or type.
    c_.http.send(
        request,
        [this, alive](HttpReply reply) {
            if (alive.expired()) return;
            const auto date = reply.header("Date");
            const auto server = date ? http_date::parse(*date) : std::nullopt;
            if (!server) {
                HXLog("Failed to parse server time string.");
                return;
            }
            // Positive when the local clock is ahead of the server's; the absolute value is
            // compared, so either direction counts.
            const double difference = std::chrono::duration<double>(c_.now() - *server).count();
            // A later check within tolerance resets it to false; a failed request or an unparsable
            // Date leaves it as it was.
            clockOff_ = std::fabs(difference) > kClockTolerance;
            if (clockOff_) {
                HXLog("Time interval is greater than 120 seconds. Performing some actions...");
                c_.center.post("CheckServerTimeInterval");
            }
        },
        [](HttpFailure failure) { HXLog("server time not checked: {}", failure.reason); });
}

// Passes an empty completion, as the page is not kept waiting for the check.
void OperationRoutes::checkUpdate() {
    // The check shows its own sheet or toast; the page is answered at once.
    if (c_.checkAppVersion) c_.checkAppVersion([] {});
}

void OperationRoutes::openFilePath() {
    // With no documents function the route does nothing.
    if (!c_.documents) return;
    const std::string folder = c_.documents().string();
    // true means an application opened the folder; the toast is shown only otherwise.
    if (c_.workspace.openFile(folder)) return;
    // With the path, so the user can go there another way.
    HXLog("no application opened the data folder");
    if (c_.toast) {
        const std::string text =
            c_.localized ? c_.localized(kOpenFolderFailedText) : kOpenFolderFailedText;
        c_.toast(text + "\n" + folder);
    }
}

OperationRoutes::Json OperationRoutes::aiPageList() {
    Json list = Json::array();
    // Each row is a copy, so the tab name is replaced only in the answer, not in the stored
    // profile.
    for (DeviceConfigModel row : c_.profile.getAiList()) {
        row.tabName = c_.profile.getTabName(row.tabName.value_or(""));
        // Going through text converts the model's JSON into Json.
        list.push_back(Json::parse(model::toJson(row).dump()));
    }
    return list;
}

void OperationRoutes::setAiPageList(const std::string& request) {
    // The list parameter is Base64 text of a JSON array.
    const auto params = request_params::getParamsWithUrlString(request);
    std::optional<nlohmann::json> list;
    if (auto it = params.find("list"); it != params.end())
        if (auto text = coding::hx_base64DecodeString(it->second)) list = JsonParse::parse(*text);
    // Anything but a list would replace the stored tabs by none.
    if (list && list->is_array()) {
        c_.profile.updateAiList(*list);
        c_.center.post("AddAiTabNotification");
    } else {
        HXLog("Error parsing JSON: {}", "the list is missing, not Base64 or not a JSON array");
    }
    // Posted whatever the outcome of the update.
    c_.center.post("SendEmailCloseNotification");
}

OperationRoutes::Json OperationRoutes::getKeyWords() {
    Json array = Json::array();
    const auto rows = c_.database.selectAllDataBaseWithtableName<SearchCmdModel>(kTable);
    for (const auto& row : rows) array.push_back(Json::parse(row.toJSON().dump()));
    // totalNum is the number of rows, the same as the array's length.
    return Json{{"array", array}, {"totalNum", rows.size()}};
}

std::string OperationRoutes::newKeyId() {
    std::set<std::string> taken;
    for (const auto& row : c_.database.selectAllDataBaseWithtableName<SearchCmdModel>(kTable))
        if (row.keyId) taken.insert(*row.keyId);
    // The id is the current second since the epoch, raised past any id already taken: at
    // 1700000000, with "1700000000" and "1700000001" stored, it becomes "1700000002".
    int64_t id = std::chrono::duration_cast<std::chrono::seconds>(c_.now().time_since_epoch()).count();
    while (taken.count(std::to_string(id))) ++id;
    return std::to_string(id);
}

void OperationRoutes::addCustomKeyWord(const std::string& request) {
    auto model = keywordFrom(request_params::getParamsWithUrlString(request, c_.keywordText));
    if (!model) {
        HXLog("添加数据失败--{}", "a value is not text");
        return;
    }
    // The target stays a plain path or address: the matcher opens it as it stands.
    model->keyId = newKeyId();
    c_.database.insertDataBaseWithtableName(
        kTable, *model, [](bool ok, const std::optional<std::string>& message) {
            if (!ok) HXLog("添加数据失败--{}", message.value_or(""));
        });
}

void OperationRoutes::editCustomKeyWord(const std::string& request) {
    auto model = keywordFrom(request_params::getParamsWithUrlString(request, c_.keywordText));
    // The row to update is found by keyId, so an edit without one is dropped.
    if (!model || !model->keyId) {
        HXLog("更新数据失败--{}", "no id, or a value that is not text");
        return;
    }
    c_.database.updataTableWithtableName(
        kTable, "keyId", *model, [](bool ok, const std::optional<std::string>& message) {
            if (ok) HXLog("更新数据成功");
            else HXLog("更新数据失败--{}", message.value_or(""));
        });
}

void OperationRoutes::deleteCustomKeyWord(const std::string& request,
                                          std::function<void(bool)> done) {
    const auto params = request_params::getParamsWithUrlString(request);
    const auto id = params.find("id");
    const std::string keyId = id == params.end() ? std::string() : id->second;
    // Without localized, the texts are shown as they stand.
    auto text = [this](const char* t) { return c_.localized ? c_.localized(t) : std::string(t); };
    std::weak_ptr<bool> alive = alive_;
    c_.confirm(text("确定要删除语音指令"), text("删除后该语音指令将失效！"), text("确定"),
               text("取消"), [this, alive, keyId, done = std::move(done)](int code) {
                   // The dialog may answer after the routes are gone.
                   if (alive.expired()) return;
                   if (code != kConfirmButton) {
                       HXLog("All Other return code {}", code);
                       return;
                   }
                   bool deleted = false;
                   // deleted is read right after the call, so done reports success only if the
                   // database callback runs inside it; otherwise done gets false.
                   c_.database.delectDataBaseWithtableName(
                       kTable, "keyId", keyId,
                       [&](bool ok, const std::optional<std::string>& message) {
                           deleted = ok;
                           if (ok) HXLog("删除数据成功");
                           else HXLog("删除数据失败--{}", message.value_or(""));
                       });
                   if (done) done(deleted);
               });
}

OperationRoutes& OperationRoutes::shared() {
    // Never deleted, so callbacks still pending at exit find it alive. The collaborators are given
    // by position and must follow the order of Collaborators' members.
    static auto* routes = new OperationRoutes(Collaborators{
        HXUserInfoData::sharedHXUserInfoData(),
        GDMSqliteOperation::shareOperation(),
        DeviceConfigManger::sharedDeviceConfigManger(),
        NotificationCenter::defaultCenter(),
        Workspace::shared(),
        HttpClient::shared(),
        soundProbe(PermissionProbe::shared(), Dispatch::shared()),
        [] { return PermissionProbe::shared().accessibilityTrusted(); },
        [] { return HXHttpRequestManager::sharedHXHttpRequestManager().baseUrl(); },
        [] { return Clock::now(); },
        [](std::function<void()> done) { CheckVersionHelper::checkAppVersion(std::move(done)); },
        [](const std::string& title, const std::string& message, const std::string& left,
           const std::string& right, std::function<void(int)> completion) {
            // completion receives the pressed button's code, which deleteCustomKeyWord compares
            // with kConfirmButton.
            HXAlertViewManager::showDoubleBtnAlertViewWithTitle(title, message, left, right,
                                                                std::move(completion));
        },
        [](const std::string& text) { return PWLLocalizedString::pwlAppLocalizedString(text); },
        [](const std::string& text) { return LanguageManger::sharedLanguageManger().codeName(text); },
        [] { return Paths::documents(); },
        [](bool clockOff) {
            // Fresh facts are gathered for each request, together with the routes' current clock
            // result.
            return AppStatusManage::getStatusList(AppStatusManage::currentFacts(clockOff));
        },
        [](const std::string& text) { HXToastManager::sharedHXToastManager().showText(text, 3); },
    });
    return *routes;
}

}  // namespace mivora
