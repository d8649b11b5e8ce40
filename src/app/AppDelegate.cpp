/*
 * Runs the application's launch through injected step functions, any of which may be left empty
 * and then does nothing. applicationDidFinishLaunching calls the steps in a fixed order.
 * nodeServerSelection then starts the host race, whose completion asks for the interface language
 * list, and arms a fallback timer on the dispatch. Both the language request and the timer end in
 * makeLinks, which makes the Bluetooth and USB links once and cancels the timer. A file-scope
 * pointer records the live delegate for current(); the constructor sets it and the destructor
 * clears it only while it still points to that delegate.
 */
#include "app/AppDelegate.h"

#include "core/Log.h"
#include "core/net/ResultCode.h"

namespace mivora {

namespace {
// The most recently constructed delegate. Destroying an older delegate after a newer one was made
// leaves the newer one registered.
AppDelegate* live = nullptr;

// Runs f with its arguments when it is set; when it is empty, answers a value-initialized R.
// Example: an empty bleAuthorize answers false, so openAuthWebView runs; an empty unreadSettings
// answers nullopt; an empty makeHomeWindow answers a null pointer.
template <typename F, typename... Args>
auto call(const F& f, Args&&... args) {
    using R = decltype(f(std::forward<Args>(args)...));
    if (!f) return R();
    return f(std::forward<Args>(args)...);
}
}  // namespace

AppDelegate::AppDelegate(Steps steps, Dispatch& dispatch)
    : steps_(std::move(steps)), dispatch_(dispatch) {
    live = this;
}

AppDelegate::~AppDelegate() {
    // The pending fallback timer's callback captures this, so it is cancelled before the delegate
    // goes away.
    linksTimer_.cancel();
    if (live == this) live = nullptr;
}

AppDelegate* AppDelegate::current() {
    return live;
}

void AppDelegate::applicationDidFinishLaunching() {
    // Before anything reads a setting, and before the redirection, so its line reaches the
    // standard output the process started with.
    call(steps_.checkAndClearCacheIfNeeded);
    call(steps_.redirectNSlogToDocumentFolder);
    // The settings store logged its failure when it first read the file, before the launch's
    // log file existed.
    const auto unread = call(steps_.unreadSettings);
    // Logged only now, after the redirection step, so the line lands in this launch's log.
    if (unread) HXLog("{}", *unread);
    keyboardEnentAndCheckSystemAuthorize();
    reachability();
    initWindowController();
    // Shown only after initWindowController has had its chance to make the home window; the toast
    // lasts 2 seconds.
    if (unread) call(steps_.showToast, kSettingsUnreadToast, 2);
    call(steps_.getAllDeviceConfigDatas);
    nodeServerSelection();
    call(steps_.addStatusItem, *this);
    // The default switch (off) would delete the autostart entry of a user whose settings could
    // not be read. A change made on the settings page still acts.
    if (call(steps_.unreadSettings))
        HXLog("start at login left as it is: the settings file is unread");
    else
        setttingBootUpAction();
    // The token is kept as a member for the delegate's life; AppPressEventHost::postOpenApp posts
    // this notification to bring the window forward.
    openAppObserver_ = NotificationCenter::defaultCenter().addObserver("OpenAppNotification",
                                                                       [this] { openApp(); });
}

void AppDelegate::keyboardEnentAndCheckSystemAuthorize() {
    if (!call(steps_.bleAuthorize)) call(steps_.openAuthWebView);
    call(steps_.requestSpeechRecognitionAuthorization);
    call(steps_.requestMicrophoneAuthorization);
    call(steps_.startEventMonitoring);
}

// Codes 0, 1 and 2 have their own labels; any other value, such as -1, gets the default label.
const char* AppDelegate::reachabilityLabel(int64_t status) {
    switch (status) {
        case 0:
            return "没有网络(断网)";
        case 1:
            return "手机自带网络";
        case 2:
            return "WIFI";
        default:
            return "未知网络";
    }
}

void AppDelegate::reachability() {
    // Each status the monitor reports is logged by its label, and the raw number is passed on
    // unchanged.
    call(steps_.startReachability, [this](int64_t status) {
        HXLog("{}", reachabilityLabel(status));
        call(steps_.setNetStatus, status);
    });
}

void AppDelegate::initWindowController() {
    homeWc_ = call(steps_.makeHomeWindow);
    if (homeWc_) homeWc_->showWindow();
}

void AppDelegate::nodeServerSelection() {
    call(steps_.getBaiduOcrToken);
    if (!steps_.getIpAddress) {
        getUiLanguageList();
        return;
    }
    steps_.getIpAddress([this] { getUiLanguageList(); });
    // If getIpAddress ran done at once and the language path already made the links, no timer is
    // armed.
    if (linksMade_) return;
    // After kLinksAfterRaceStart (3.0 seconds) the links are made even if the language request has
    // not ended; makeLinks cancels this timer when the reply wins.
    linksTimer_ = dispatch_.after(kLinksAfterRaceStart, [this] {
        HXLog("the cloud API has not answered yet: the device links come now");
        makeLinks();
    });
}

std::optional<nlohmann::json> AppDelegate::uiLanguageList(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    if (!ResultCode::isZero(reply, "resp_code", ResultCode::IfAbsent::Failure)) return std::nullopt;
    nlohmann::json list = nlohmann::json::array();
    const auto datas = reply.value("datas", nlohmann::json());
    // A missing or non-array "datas" gives an empty list, not none, so the caller still stores an
    // empty list.
    if (!datas.is_array()) return list;
    // Only string values count; a numeric languageCode is treated as absent and the element is
    // skipped.
    auto text = [](const nlohmann::json& e, const char* key) -> std::optional<std::string> {
        auto it = e.find(key);
        if (it == e.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    for (const auto& e : datas) {
        if (!e.is_object()) continue;
        const auto lang = text(e, "languageCode");
        auto name = text(e, "languageName");
        if (!name) name = text(e, "languageCn");
        if (!lang || !name) continue;
        list.push_back({{"lang", *lang}, {"langName", *name}});
    }
    return list;
}

void AppDelegate::getUiLanguageList() {
    if (!steps_.getAppUILanguse) {
        makeLinks();
        return;
    }
    steps_.getAppUILanguse(
        [this](const nlohmann::json& reply) {
            // Whether or not the reply held a list, the links follow; the failure callback also
            // makes them.
            if (auto list = uiLanguageList(reply)) call(steps_.setUiLanguageList, *list);
            makeLinks();
        },
        [this] {
            HXLog("请求app UI 语言列表失败");
            makeLinks();
        });
}

void AppDelegate::makeLinks() {
    // The links are made once: a request that answers twice makes nothing more.
    if (linksMade_) return;
    // Set before the link steps run, so a late timer or a second reply returns at the check above.
    linksMade_ = true;
    linksTimer_.cancel();
    call(steps_.makeBluetoothLink);
    call(steps_.makeUsbLink);
}

void AppDelegate::openApp() {
    if (homeWc_) homeWc_->makeKeyAndOrderFront();
    call(steps_.activateApplication);
}

void AppDelegate::exitApp() {
    call(steps_.terminate);
}

void AppDelegate::setttingBootUpAction() {
    // An empty bootUpSwitch answers false, which turns the login item off; this is why the launch
    // skips this call while the settings file is unread.
    selfStartUponStartup(call(steps_.bootUpSwitch));
}

void AppDelegate::selfStartUponStartup(bool on) {
    call(steps_.setLoginItemEnabled, on);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    // With a visible window, nothing is brought forward, yet the answer is still true.
    if (!hasVisibleWindows && homeWc_) homeWc_->makeKeyAndOrderFront();
    return true;
}

}  // namespace mivora
