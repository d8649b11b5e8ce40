#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "device/ConnectionDataManager.h"
#include "device/MouseInfoReports.h"
#include "device/usb/UsbManager.h"
#include "fakes/FakeHidBackend.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeKeyEventSink.h"
#include "fakes/ManualDispatch.h"
#include "home/window/HomeDeviceRoad.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace keys = service_keys;

struct TabsView : HomeDeviceView {
    std::vector<double> tabSets;  // when the tabs were shown
    ManualDispatch* dispatch = nullptr;
    void showNoDevice() override {}
    void hideDeviceView() override {}
    void showTabs(const std::vector<HomeTab>&, std::optional<size_t>) override {
        tabSets.push_back(dispatch->now());
    }
    void setAddButtonVisible(bool) override {}
    void setLogo(const std::optional<std::string>&, bool) override {}
    void openUpdateWindow(const nlohmann::json&) override {}
};

// The launch with every API host accepting connections and never answering (the HTTP fake
// leaves every request pending), the real host race, the USB link over a fake backend with the
// real parser, and the home window's device road on the real cloud client.
class SlowCloudLaunch : public ::testing::Test {
  protected:
    SlowCloudLaunch() {
        HttpClient::setShared(&http);
        for (int i = 0; i < 3; ++i)
            ServiceSettings::shared().set(keys::kApiHosts[i], "api" + std::to_string(i + 1) + ".test");
        view.dispatch = &dispatch;
        auto ports = HomeDeviceRoad::Ports::desktop();
        ports.session = &session;
        ports.dispatch = &dispatch;
        road = std::make_unique<HomeDeviceRoad>(std::move(ports), view);
        refresh = center.addObserver("RefreshViewNotification", [this] { road->refreshUI(); });
    }
    ~SlowCloudLaunch() override {
        // A race the test left running would hold every later test's API requests.
        HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(std::nullopt);
        HttpClient::setShared(nullptr);
        for (const char* key : keys::kApiHosts) ServiceSettings::shared().set(key, "");
        session.setMouseInfoItem(nullptr);
        session.deviceConfig = nullptr;
        session.deviceModel.reset();
        session.userToken.reset();
    }

    AppDelegate::Steps steps() {
        AppDelegate::Steps s;
        s.getIpAddress = [](std::function<void()> done) {
            BWHTTPRequest::getIpAddressWithSuccess(std::move(done));
        };
        s.getAppUILanguse = [](auto success, auto failure) {
            BWHTTPRequest::getAppUILanguseWithSuccess(
                std::move(success), [failure](const HttpFailure&) { failure(); });
        };
        s.makeBluetoothLink = [this] { links.push_back("Bluetooth LE"); };
        s.makeUsbLink = [this] {
            links.push_back("USB");
            usb = std::make_unique<UsbManager>(backend, dispatch, session, parser, center,
                                               [] { return pidList(); });
            reports.setUsbLinkState(usb.get());
        };
        return s;
    }
    static std::vector<nlohmann::json> pidList() {
        return {nlohmann::json{{"vid", "0xE1A5"}, {"pid", "0x0105"}}};
    }
    // The API requests sent so far, by path, in the order they went out.
    std::vector<std::string> apiRequests() {
        std::vector<std::string> paths;
        for (const auto& call : http.calls()) {
            const auto at = call.url.find("/api-product/");
            if (at != std::string::npos && call.url.find("ipBlack") == std::string::npos)
                paths.push_back(call.url.substr(0, call.url.find('?')));
        }
        return paths;
    }

    ManualDispatch dispatch;
    FakeHttpClient http;
    TempHome home;
    HXUserInfoData& session = HXUserInfoData::sharedHXUserInfoData();
    NotificationCenter center;
    FakeKeyEventSink keys;
    MouseInfoReports reports{session, center, &dispatch};
    ConnectionDataManager parser{&reports, nullptr, &keys};
    FakeHidBackend backend;
    std::unique_ptr<UsbManager> usb;
    std::vector<std::string> links;
    TabsView view;
    std::unique_ptr<HomeDeviceRoad> road;
    NotificationCenter::Token refresh;
};

TEST_F(SlowCloudLaunch, TheMouseWorksAtOnceAndItsCloudRequestsWaitForTheRace) {
    AppDelegate delegate(steps());
    delegate.applicationDidFinishLaunching();
    dispatch.runPending();
    ASSERT_EQ(http.calls().size(), 3u) << "the three probes, never answered";

    dispatch.advance(AppDelegate::kLinksAfterRaceStart);
    EXPECT_EQ(links, (std::vector<std::string>{"Bluetooth LE", "USB"}));
    ASSERT_TRUE(usb);

    // The mouse is attached 3 s after the start; its keys reach the dispatcher at once.
    auto mouse = std::make_shared<FakeHidDevice>(0xE1A5, 0x0105, 0xFF01, 1);
    backend.attach(mouse);
    mouse->deliver({0x0A, 0x06, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00});
    EXPECT_EQ(keys.calls, (std::vector<std::string>{"bt:0", "key:21"}));

    // Its information report makes the device road run: the stored tabs come at once, while
    // every request of the road waits for the race.
    dispatch.advance(1);
    mouse->deliver({0x0a, 0x04, 0x00, 0x50, 0x02, 0x00, 0x05, 0x3a, 12, 0x10, 0x12, 0x34, 0x56,
                    0x78, 0x9a, 0xbc});
    ASSERT_TRUE(session.mouseInfoItem()->hasDevice());
    dispatch.runPending();
    EXPECT_EQ(view.tabSets, (std::vector<double>{4.0}));
    dispatch.advance(20);
    EXPECT_EQ(apiRequests(), std::vector<std::string>{}) << "no request to an empty base address";

    // The probes time out at 30 s: the fallback host is chosen, and the road's requests go out
    // in their usual order, before the language request that the race's end starts.
    dispatch.advance(30 - dispatch.now());
    for (size_t i = 0; i < 3; ++i) http.fail(i, "timed out");
    dispatch.runPending();
    EXPECT_EQ(apiRequests(),
              (std::vector<std::string>{
                  "https://api3.test/api/api-product/customerProduct/productReleaseStatus",
                  "https://api3.test/api/api-product/device/checkDevice",
                  "https://api3.test/api/api-product/applicationLanguage/mainAppIdLanguages"}));

    // The road ends as it always did: the tabs again once the cloud has answered.
    http.replyJson(3, R"({"resp_code":0,"datas":0})");
    http.replyJson(4, R"({"resp_code":0,"datas":"device-token"})");
    dispatch.runPending();
    EXPECT_EQ(view.tabSets.size(), 2u);
    EXPECT_EQ(session.userToken, "device-token");
    EXPECT_EQ(links.size(), 2u) << "the links are made once";
}

// With no host configured at all, the race ends at once without a base address: a request of
// the road fails unsent instead of going to a bare path.
TEST_F(SlowCloudLaunch, NoBaseAddressMeansNoRequest) {
    for (const char* key : keys::kApiHosts) ServiceSettings::shared().set(key, "");
    bool ended = false;
    BWHTTPRequest::getIpAddressWithSuccess([&] { ended = true; });
    std::optional<std::string> failure;
    BWHTTPRequest::getDeviceTokenWithParameters(
        {{"sn", "S"}}, [](const nlohmann::json&) {},
        [&](const HttpFailure& f) { failure = f.reason; });
    EXPECT_FALSE(failure) << "waits while the race runs";
    dispatch.runPending();
    EXPECT_TRUE(ended);
    EXPECT_EQ(failure, "no API host");
    EXPECT_TRUE(http.calls().empty());

    // A cancelled request that waited is neither sent nor answered.
    BWHTTPRequest::getIpAddressWithSuccess([] {});
    bool answered = false;
    auto task = BWHTTPRequest::getJsonForDeskTopWithParameters(
        {}, [&](const nlohmann::json&) { answered = true; },
        [&](const HttpFailure&) { answered = true; });
    task->cancel();
    dispatch.runPending();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(http.calls().empty());
}

}  // namespace
}  // namespace mivora::test
