/*
 * Builds one ApplicationManager router wired to fakes under a temporary home directory, so tests
 * can send request strings and inspect what each collaborator recorded. Members are built in
 * declaration order: home comes first because defaults, profile and services take paths under its
 * root, and router comes last because its collaborators take references to the members above it
 * and callbacks that capture this. SharedPorts installs the fake HTTP client and workspace as the
 * shared ports and resets them to null when the world is destroyed. Tests call connect to place a
 * device item in the session, and ask to parse the router's synchronous reply.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "core/language/LanguageManger.h"
#include "core/storage/Paths.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "core/ui/HXToastManager.h"
#include "device/SendDataManage.h"
#include "fakes/FakeFileDialog.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeInputMonitor.h"
#include "fakes/FakePacketSink.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/FakeToastSurface.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "home/api/ApplicationManager.h"
#include "home/api/WebsiteDataStore.h"
#include "platform/HttpClient.h"
#include "platform/Workspace.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/DpiManger.h"
#include "profiles/MKeyManager.h"
#include "support/TempHome.h"

namespace mivora::test {

// Counts the requests to clear the web views' data and completes them at once.
class RecordingWebsiteDataStore : public WebsiteDataStore {
  public:
    // Counts the request first, then runs the completion synchronously when one is given, so a
    // test can read removals as soon as the router returns. A null done is only counted.
    void removeAllWebsiteData(std::function<void()> done) override {
        ++removals;
        if (done) done();
    }
    int removals = 0;
};

// A router over fakes in a temporary HOME: stores of its own, packets recorded, the workspace,
// permission probe and toasts faked; mail and file picker recorded, save panels scripted. Nothing it does
// can open a window, launch a program, send mail or reach the network.
struct ApiWorld {
    // Installs the fakes as the process-wide ports for the world's life.
    struct SharedPorts {
        // Stores raw pointers in the process-wide slots and takes no ownership; the fakes must
        // outlive this object.
        SharedPorts(HttpClient* http, Workspace* workspace) {
            HttpClient::setShared(http);
            Workspace::setShared(workspace);
        }
        // Resets both ports to null rather than to whatever was installed before, so no earlier
        // shared client or workspace is restored.
        ~SharedPorts() {
            HttpClient::setShared(nullptr);
            Workspace::setShared(nullptr);
        }
    };
    // One recorded feedback mail, with fields in the order the router's mail callback receives its
    // arguments.
    struct Mail {
        std::string phoneNum, text, contact;
        bool withLog;
    };

    // The language manager receives the defaults store, a lookup that reads device settings from
    // profile, the resources path, a fixed list holding only en-US and a callback that always
    // returns true.
    ApiWorld()
        : defaults("standard", home.root() / "config"),
          profile(session, defaults, home.root() / "resources"),
          language(LanguageManger::Collaborators{
              defaults, [this](const std::string& name) { return profile.getDeviceSetting(name); },
              Paths::resources(), [] { return std::vector<std::string>{"en-US"}; },
              [] { return true; }}),
          sender(session, &usb, &ble),
          dpi(session, sender),
          keys(defaults, profile, "www.mkey-engine.test"),
          services(home.root() / "services.json"),
          toast(std::make_unique<FakeToastSurface>(), dispatch),
          router(ApplicationManager::Collaborators{
              session,
              defaults,
              language,
              keys,
              dpi,
              sender,
              profile,
              center,
              services,
              workspace,
              toast,
              websiteData,
              [this] { return cloudImages; },
              [this](const std::string& name) {
                  // An image name with no code gets an empty string rather than an exception.
                  auto it = cloudImageCodes.find(name);
                  return it == cloudImageCodes.end() ? std::string() : it->second;
              },
              [this](const std::string& phone, const std::string& text, const std::string& contact,
                     bool withLog) {
                  mails.push_back({phone, text, contact, withLog});
              },
              [this] { ++bootUps; },
              [this](std::function<void(int64_t, const std::string&)> chosen) {
                  // Pickers are stored, not answered. A test completes the file choice later by
                  // calling the saved callback with a flag and a path.
                  pickers.push_back(std::move(chosen));
              },
              [](std::function<void(const nlohmann::json&)> done) {
                  // The installed-app list is answered at once with a one-element array holding a
                  // single name.
                  done(nlohmann::json::array({{{"name", "Editor"}}}));
              },
              dialog,
              "1.2.0",
              "35",
              "MivoraAI",
              &input,
              &dispatch,
              [this] { ++selectionTranslates; },
          }) {}

    // A connected device on a link (1 USB, 2 Bluetooth LE).
    void connect(int64_t mode, double power = 0, int64_t dpiRaw = 0) {
        // Each call replaces the session's device item with fixed serial, device number and
        // version. Power and dpiRaw default to zero.
        auto item = std::make_shared<HXMouseInfoItem>();
        item->deviceConnectionMode = mode;
        item->sn = "SN-1";
        item->deviceNum = 7;
        item->softwareVersion = "2.1";
        item->power = power;
        item->dpi = dpiRaw;
        session.setMouseInfoItem(item);
    }

    nlohmann::json ask(const std::string& request) {
        // Uses the synchronous road and parses the reply text, so a reply that is not JSON makes
        // parse throw and fails the test.
        return nlohmann::json::parse(router.getCustomPortContentWith(request));
    }

    TempHome home;
    UserDefaults defaults;
    HXUserInfoData session;
    DeviceConfigManger profile;
    LanguageManger language;
    FakePacketSink usb, ble;
    SendDataManage sender;
    DpiManger dpi;
    MKeyManager keys;
    NotificationCenter center;
    ServiceSettings services;
    FakeWorkspace workspace;
    FakeHttpClient http;
    // Declared after workspace and http, so both exist before they are installed. Because members
    // are destroyed in reverse order, the slots are cleared before the fakes go away.
    SharedPorts ports{&http, &workspace};
    FakePermissionProbe probe;
    ManualDispatch dispatch;
    HXToastManager toast;
    RecordingWebsiteDataStore websiteData;
    FakeFileDialog dialog;

    std::vector<std::string> cloudImages;
    std::map<std::string, std::string> cloudImageCodes;
    std::vector<Mail> mails;
    int bootUps = 0;
    std::vector<std::function<void(int64_t, const std::string&)>> pickers;
    FakeInputMonitor input;
    int selectionTranslates = 0;

    ApplicationManager router;
};

}  // namespace mivora::test
