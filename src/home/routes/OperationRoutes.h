#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "home/api/PageRoutes.h"

namespace mivora {

class DeviceConfigManger;
class Dispatch;
class GDMSqliteOperation;
class HttpClient;
class HXUserInfoData;
class NotificationCenter;
class PermissionProbe;
class UserDefaults;
class Workspace;

// The routes that run operations: the one-key self-test with its server clock check, the status
// list, the update check, the Documents folder, the AI page list, the custom voice keywords and
// the device page's two notifications. Main loop only.
class OperationRoutes : public PageRoutes {
  public:
    using Json = nlohmann::ordered_json;
    using Clock = std::chrono::system_clock;
    // title, message, left and right button, completion with the button's code.
    using Confirm = std::function<void(const std::string&, const std::string&, const std::string&,
                                       const std::string&, std::function<void(int)>)>;

    static constexpr double kClockTolerance = 120;
    static constexpr const char* kClockPath = "/api-product/ipBlack/getClientIpAddress";
    static constexpr const char* kOpenFolderFailedText = "无法打开数据文件夹";

    struct Collaborators {
        HXUserInfoData& session;
        GDMSqliteOperation& database;
        DeviceConfigManger& profile;
        NotificationCenter& center;
        Workspace& workspace;
        // Asked for the server's Date.
        HttpClient& http;
        // Asks the sound system once, off the main loop: done(a capture source exists, this
        // application may record from the default one) comes on the main loop.
        std::function<void(std::function<void(bool hasSource, bool authorized)>)> probeMicrophone;
        std::function<bool()> accessibilityTrusted;
        std::function<std::optional<std::string>()> baseUrl;
        std::function<Clock::time_point()> now;
        std::function<void(std::function<void()>)> checkAppVersion;
        Confirm confirm;
        std::function<std::string(const std::string&)> localized;    // interface texts
        std::function<std::string(const std::string&)> keywordText;  // keyword type descriptions
        std::function<std::filesystem::path()> documents;
        // The status list, given whether the last clock check found the clock off.
        std::function<Json(bool clockOff)> statusList;
        // A short message to the user, in the toast panel.
        std::function<void(const std::string& text)> toast;
    };

    explicit OperationRoutes(Collaborators collaborators);
    ~OperationRoutes() override;
    OperationRoutes(const OperationRoutes&) = delete;
    OperationRoutes& operator=(const OperationRoutes&) = delete;

    // Wired to the application's stores and services.
    static OperationRoutes& shared();

    // route: the route text that passed; nullopt for a route served elsewhere.
    std::optional<Answer> answer(std::string_view route, const std::string& request) override;
    // "voiceSearch/deleteKeyWord": as deleteCustomKeyWord; true, it is served here.
    bool deleteKeyWord(const std::string& request, std::function<void(bool)> done) override;
    // "operation/oneKeyDetect": as getOneKeyDetect; true, it is served here.
    bool oneKeyDetect(std::function<void(nlohmann::ordered_json)> done) override;

    // done(the self-test object) once the sound system has answered; the clock check starts
    // then. Never called when these routes are gone by then.
    void getOneKeyDetect(std::function<void(Json)> done);
    // probeMicrophone over a probe and a dispatch: the probe runs on the background queue.
    static std::function<void(std::function<void(bool, bool)>)> soundProbe(PermissionProbe& probe,
                                                                            Dispatch& dispatch);
    // Asks the API host for any reply and compares its Date with the local clock; more than
    // 120 s apart posts "CheckServerTimeInterval".
    void checkTimeInterval();
    void checkUpdate();
    // Opens the data folder with the desktop's file manager; says so when nothing could.
    void openFilePath();
    Json aiPageList();
    void setAiPageList(const std::string& request);
    Json getKeyWords();
    void addCustomKeyWord(const std::string& request);
    void editCustomKeyWord(const std::string& request);
    // done(the database's result) after "确定"; never called otherwise.
    void deleteCustomKeyWord(const std::string& request, std::function<void(bool)> done);

    // Whether the last finished clock check found the clocks more than 120 s apart.
    bool clockOff() const { return clockOff_; }

  private:
    // A keyword id not yet in the table: the current second, else the next free one after it.
    std::string newKeyId();

    Collaborators c_;
    bool clockOff_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora
