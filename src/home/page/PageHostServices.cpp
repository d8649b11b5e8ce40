#include "home/page/PageHostServices.h"

#include <nlohmann/json.hpp>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/language/LanguageManger.h"
#include "core/storage/Paths.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "home/StatisticManager.h"
#include "home/page/PageRequestRouter.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

namespace {

// Until the route table is connected every request is answered as an unknown route.
class UnroutedRequests : public PageRequestRouter {
  public:
    void route(const std::string& request, bool async, Completion completion) override {
        HXLog("requestUrl == {}", request);
        if (async) return;
        const nlohmann::ordered_json envelope = {
            {"message", "未知请求"}, {"code", 1}, {"data", ""}, {"request", request}};
        completion(false, envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
};

}  // namespace

PageHostServices& PageHostServices::shared() {
    static PageHostServices* services = [] {
        auto* s = new PageHostServices;
        s->context = &WebContext::shared();
        s->dispatch = &Dispatch::shared();
        s->center = &NotificationCenter::defaultCenter();
        s->router = []() -> PageRequestRouter& {
            static UnroutedRequests router;
            return router;
        };
        s->downloadFile = [](const std::string&) { HXLog("download not available"); };
        s->isDownload = [](const std::string&) { return false; };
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
        s->openInBrowser = [](const std::string& url) { Workspace::shared().openURL(url); };
        s->pagesFolder = [] { return Paths::resources() / "pages"; };
        s->runFileChooser = [](const WebView::FileChooser&,
                               std::function<void(std::vector<std::string>)> done) {
            HXLog("file input not available");
            done({});
        };
        return s;
    }();
    return *services;
}

}  // namespace mivora
