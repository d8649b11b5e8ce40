/*
 * Builds the process-wide PageHostServices instance and wires each member to one of the
 * application's singletons. The web context, dispatch, notification center and workspace are plain
 * pointers. Downloads, statistics, user defaults, the device profile, language, user info, service
 * settings, resource paths and the file dialog are reached through lambdas that look their
 * singleton up on each call rather than holding it. The router is built lazily, and building it is
 * what attaches the website data store and the operation routes to the API manager.
 */
#include "home/page/PageHostServices.h"

#include <nlohmann/json.hpp>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/language/LanguageManger.h"
#include "core/storage/Paths.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "home/DownloadFileManager.h"
#include "home/StatisticManager.h"
#include "home/api/ApplicationManager.h"
#include "home/page/ApplicationPageRouter.h"
#include "home/api/WebsiteDataStore.h"
#include "home/page/WebKitWebsiteDataStore.h"
#include "home/page/PageRequestRouter.h"
#include "home/routes/OperationRoutes.h"
#include "platform/Dispatch.h"
#include "platform/FileDialog.h"
#include "platform/Workspace.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

namespace {

// The local web API with the routes the page host serves and WebKit's website data.
ApplicationManager& connectedManager() {
    // Static so the pointer handed to setShared stays valid for the whole process; this function
    // is only reached from the router's static initialiser below, so the wiring happens once.
    static WebKitWebsiteDataStore websiteData(WebContext::shared());
    WebsiteDataStore::setShared(&websiteData);
    auto& manager = ApplicationManager::sharedApplicationManager();
    manager.setPageRoutes(&OperationRoutes::shared());
    return manager;
}

}  // namespace

PageHostServices& PageHostServices::shared() {
    // Initialised once, on the first call, and never deleted, so the reference stays valid even
    // during static destruction.
    static PageHostServices* services = [] {
        auto* s = new PageHostServices;
        s->context = &WebContext::shared();
        s->dispatch = &Dispatch::shared();
        s->center = &NotificationCenter::defaultCenter();
        s->router = []() -> PageRequestRouter& {
            // Made on the first call of router rather than when shared() first runs, and that
            // first call is also what connects the API manager to the data store and routes.
            static ApplicationPageRouter router(connectedManager());
            return router;
        };
        s->downloadFile = [](const std::string& url, std::function<void()> finished) {
            DownloadFileManager::shared().downloadFile(url, std::move(finished));
        };
        s->isDownload = [](const std::string& url) { return DownloadFileManager::isDownload(url); };
        s->deviceStatistic = [] {
            StatisticManager::deviceStatisticWtihState(0, nlohmann::json::object());
        };
        s->setFirstOpened = [] {
            UserDefaults::standardUserDefaults().setObject(true, "isFirstOpened");
        };
        s->userManualUrl = [] {
            return DeviceConfigManger::sharedDeviceConfigManger().getUserManualUrl();
        };
        s->webLanguageCode = [] {
            return LanguageManger::sharedLanguageManger().readWebLanguageCode();
        };
        s->userToken = [] { return HXUserInfoData::sharedHXUserInfoData().userToken; };
        s->makerHosts = [] { return ServiceSettings::shared().value(kMakerHostsKey); };
        s->vendorDomain = [] { return ServiceSettings::shared().value(kVendorDomainKey); };
        s->workspace = &Workspace::shared();
        s->pagesFolder = [] { return Paths::resources() / "pages"; };
        s->runFileChooser = [](const WebView::FileChooser& chooser,
                               std::function<void(std::vector<std::string>)> done) {
            FileDialog::Options options;
            options.allowsMultiple = chooser.multiple;
            FileDialog::shared().open(options, std::move(done));
        };
        return s;
    }();
    return *services;
}

}  // namespace mivora
