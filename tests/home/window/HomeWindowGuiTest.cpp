#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "core/ui/ImagePZ.h"
#include "home/AppOtherSettingWindow.h"
#include "home/HomeWindowController.h"
#include "home/page/HomeContentView.h"
#include "home/window/HomeFirstBtn.h"
#include "home/window/HomeMenuView.h"
#include "platform/Dispatch.h"
#include "platform/WebView.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"
#include "support/Screenshot.h"

// Xlib's macros clash with gtkmm and GoogleTest: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace mivora::test {
namespace {

using nlohmann::json;

constexpr const char* kTabPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#eef6ff;font:20px sans-serif"><h2 style="padding:24px">%s</h2>
</body></html>)";

ServedReply page(const std::string& title) {
    ServedReply r;
    r.contentType = "text/html";
    r.body = kTabPage;
    r.body.replace(r.body.find("%s"), 2, title);
    return r;
}

void savePicture(Gtk::Window& window, const std::string& name, int height = -1) {
    const auto folder = testOutputFolder("HomeWindowGuiTest");
    ASSERT_TRUE(saveScreenshot(folder / (name + ".png")));
    if (height <= 0) return;
    auto gdkWindow = window.get_window();
    auto band = Gdk::Pixbuf::create(gdkWindow, 0, 0, gdkWindow->get_width(), height);
    ASSERT_TRUE(band);
    band->save((folder / (name + "-band.png")).string(), "png");
}

// The test's own X client playing the pointer.
class Pointer {
  public:
    Pointer() : display_(XOpenDisplay(nullptr)) {}
    ~Pointer() {
        if (display_) XCloseDisplay(display_);
    }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down, CurrentTime);
        XFlush(display_);
    }

  private:
    Display* display_;
};

// A small drawn mouse as the profile holds it: base64 of a PNG in CR LF broken lines.
std::string devicePicture() {
    auto image = pz::pz_imageWithSize({50, 50}, [](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->set_source_rgb(0.3, 0.3, 0.35);
        cr->arc(25, 25, 20, 0, 6.3);
        cr->fill();
    });
    const auto png = pz::pz_PNGData(image);
    std::string text = Glib::Base64::encode(std::string(png.begin(), png.end()));
    for (size_t at = 64; at < text.size(); at += 66) text.insert(at, "\r\n");
    return text;
}

class HomeWindowGuiTest : public GtkmmTest {
  protected:
    void SetUp() override {
        server.on("/chat", page("chat tab"));
        server.on("/mail", page("mail tab"));
        server.on("/device", page("device page"));
        rows = {row("chat", server.url("/chat"), 1), row("mail", server.url("/mail"), 0),
                row("Mouse", "", 0)};
        services = HomeViewServices::desktop();
        services.center = &center;
        services.look.center = &center;
        services.look.session = &session;
        services.look.themeColorName = [] { return std::string("0861D4"); };
        services.look.tabImage = [] { return devicePicture(); };
        auto& road = services.road;
        road.session = &session;
        road.loadProfile = [] {};
        road.cloudConfiguration = [](std::function<void()> done) { done(); };
        road.deviceToken = [this](const auto&, auto ok, auto) {
            ++tokenRequests;
            Dispatch::shared().async([ok] { ok(json{{"resp_code", 0}, {"datas", "tok"}}); });
        };
        road.firmwareCheck = [](const auto&, auto, auto) {};
        road.tabList = [this] { return rows; };
        road.tabName = [](const std::string& code) { return code; };
        road.signUrl = [](const std::string& url, const auto&) { return url; };
        road.showHiddenTab = [] { return true; };
        road.titleImage = [] { return std::optional<std::string>(); };
        road.devicePage = [this] { return server.url("/device"); };
        road.bluetoothUuid = [] { return std::string("0000FFF0"); };
    }

    static DeviceConfigModel row(const std::string& code, const std::string& url, int64_t hidden) {
        DeviceConfigModel m;
        m.tabCode = code;
        if (!url.empty()) m.url = url;
        m.hidden = hidden;
        return m;
    }
    void connect(double power) {
        auto item = std::make_shared<HXMouseInfoItem>();
        item->sn = "SN-1";
        item->deviceNum = 30;
        item->deviceConnectionMode = 2;
        item->power = power;
        session.setMouseInfoItem(item);
    }
    bool served(const std::string& path) {
        for (const auto& r : server.requests())
            if (r.path == path) return true;
        return false;
    }

    LoopbackServer server;
    NotificationCenter center;
    HXUserInfoData session;
    std::vector<DeviceConfigModel> rows;
    HomeViewServices services;
    int tokenRequests = 0;
};

TEST_F(HomeWindowGuiTest, MapsFirstWithTheNoDevicePageAndItsBand) {
    const std::string noDevice = services.noDevicePage();
    HomeWindowController home(services);
    HomeViewController& vc = home.homeVc();
    bool pageBeforeMap = true;
    home.window().signal_map_event().connect(
        [&](GdkEventAny*) {
            pageBeforeMap = vc.deviceView() != nullptr;
            return false;
        },
        false);
    home.showWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.deviceView() != nullptr; }, 10));
    EXPECT_FALSE(pageBeforeMap) << "the window maps before any web view is made";

    // 0.8 by 0.7 of the monitor's whole frame, centred.
    Gdk::Rectangle frame;
    Gdk::Display::get_default()->get_monitor(0)->get_geometry(frame);
    int w = 0, h = 0, x = 0, y = 0;
    home.window().get_size(w, h);
    home.window().get_position(x, y);
    EXPECT_EQ(w, static_cast<int>(frame.get_width() * 0.8));
    EXPECT_EQ(h, static_cast<int>(frame.get_height() * 0.7));
    EXPECT_NEAR(x + w / 2, frame.get_width() / 2, 30);
    EXPECT_NEAR(y + h / 2, frame.get_height() / 2, 30);

    EXPECT_EQ(vc.deviceView()->webView().view().url(), noDevice);
    EXPECT_TRUE(vc.deviceViewVisible());
    EXPECT_FALSE(vc.addBtn.get_visible());
    ASSERT_TRUE(runMainLoopUntil([&] { return !vc.deviceView()->webView().view().isLoading(); }, 20));
    ASSERT_TRUE(waitForInk(vc.deviceView()->widget())) << "the no-device page paints";
    savePicture(home.window(), "home-no-device", HomeViewController::kBandHeight);

    // The band is the title bar: dragging its empty middle moves the window.
    {
        Pointer pointer;
        pointer.moveTo(x + w / 2, y + HomeViewController::kBandHeight / 2);
        runMainLoopFor(0.1);
        pointer.button(true);
        runMainLoopFor(0.1);
        for (int step = 1; step <= 4; ++step) {
            pointer.moveTo(x + w / 2 + 15 * step, y + HomeViewController::kBandHeight / 2 + 10 * step);
            runMainLoopFor(0.05);
        }
        pointer.button(false);
        EXPECT_TRUE(runMainLoopUntil([&] {
            int nx = 0, ny = 0;
            home.window().get_position(nx, ny);
            return nx == x + 60 && ny == y + 40;
        }, 5)) << "the window follows the band";
        home.window().move(x, y);
        runMainLoopUntil([&] {
            int nx = 0, ny = 0;
            home.window().get_position(nx, ny);
            return nx == x && ny == y;
        }, 5);
    }

    // Settings and add open the page windows on their pages; add loads its page every time.
    vc.rightButtonAction(&vc.settingBtn);
    vc.rightButtonAction(&vc.addBtn);
    ASSERT_NE(vc.otherSetWindow(), nullptr);
    ASSERT_NE(vc.addTabWindow(), nullptr);
    EXPECT_TRUE(vc.otherSetWindow()->window().get_visible());
    EXPECT_TRUE(vc.addTabWindow()->window().get_visible());
    auto pageOf = [](AppOtherSettingWindow* w) {
        return w->settingView() ? w->settingView()->webView().view().url() : std::string();
    };
    EXPECT_TRUE(runMainLoopUntil([&] {
        return pageOf(vc.otherSetWindow()).ends_with("#/settings") &&
               pageOf(vc.addTabWindow()).ends_with("#/navTab");
    }, 10)) << pageOf(vc.otherSetWindow()) << " " << pageOf(vc.addTabWindow());
    vc.otherSetWindow()->closeWindow();
    vc.addTabWindow()->closeWindow();

    // Maximise twice: the work area, then the start size again, centred.
    vc.rightButtonAction(&vc.maxBtn);
    runMainLoopUntil([&] {
        int cw = 0, ch = 0;
        home.window().get_size(cw, ch);
        return cw > w;
    }, 5);
    vc.rightButtonAction(&vc.maxBtn);
    ASSERT_TRUE(runMainLoopUntil([&] {
        int cw = 0, ch = 0;
        home.window().get_size(cw, ch);
        return cw == w && ch == h;
    }, 5));
    home.window().get_position(x, y);
    EXPECT_NEAR(x + w / 2, frame.get_width() / 2, 30);
    EXPECT_NEAR(y + h / 2, frame.get_height() / 2, 30);

    // The close button only hides the window.
    vc.rightButtonAction(&vc.closeBtn);
    EXPECT_FALSE(home.window().get_visible());
}

// Whether top-level window a lies above b (no window manager: both are children of the root).
bool stackedAbove(Gtk::Window& a, Gtk::Window& b) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const ::Window ax = gdk_x11_window_get_xid(a.get_window()->gobj());
    const ::Window bx = gdk_x11_window_get_xid(b.get_window()->gobj());
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    int at = -1, bt = -1;  // bottom to top
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == ax) at = static_cast<int>(i);
        if (children[i] == bx) bt = static_cast<int>(i);
    }
    XFree(children);
    return at >= 0 && bt >= 0 && at > bt;
}

// The launch opens the permission page before the home window maps; what it asks of a new user
// must not end up hidden behind the larger window.
TEST_F(HomeWindowGuiTest, ThePermissionPageOfTheLaunchStaysInFrontOfTheHomeWindow) {
    AppOtherSettingWindow::openPermissionPage();
    AppOtherSettingWindow* permission = AppOtherSettingWindow::permissionWindow();
    ASSERT_NE(permission, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return permission->window().get_mapped(); }, 10));
    HomeWindowController home(services);
    home.showWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return home.window().get_mapped(); }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return stackedAbove(permission->window(), home.window()); }, 5));
    permission->closeWindow();
}

TEST_F(HomeWindowGuiTest, ADevicesTabsFromALoopbackServer) {
    HomeWindowController home(services);
    HomeViewController& vc = home.homeVc();
    home.showWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.deviceView() != nullptr; }, 10));

    // A device over Bluetooth LE whose first tab row is hidden.
    connect(69);
    center.post("RefreshViewNotification");
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.webViewList().size() == 3; }, 10));
    EXPECT_FALSE(vc.deviceViewVisible());
    auto buttons = vc.topBarView().buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(vc.topBarView().tagOf(buttons[0]), 241);
    EXPECT_EQ(vc.topBarView().tagOf(buttons[1]), 242);
    EXPECT_EQ(vc.topBarView().currBtn(), buttons[0]) << "the first visible tab is selected";
    EXPECT_TRUE(vc.topBarView().isSelected(buttons[0]));
    EXPECT_EQ(vc.visibleTab(), 1u);
    EXPECT_TRUE(vc.addBtn.get_visible());
    auto* device = dynamic_cast<HomeFirstBtn*>(buttons[1]);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->statusImageName(), "ic_bluetooth");
    EXPECT_EQ(device->powerImageName(), "power_40");
    EXPECT_TRUE(runMainLoopUntil([&] { return static_cast<bool>(device->deviceImageView().get_pixbuf()); }, 5))
        << "the picture arrives from the background";
    ASSERT_TRUE(runMainLoopUntil([&] { return served("/mail") && served("/chat"); }, 20))
        << "hidden rows load their page too";
    HomeContentView& mail = *vc.webViewList()[1];
    ASSERT_TRUE(runMainLoopUntil([&] { return !mail.webView().view().isLoading(); }, 20));
    ASSERT_TRUE(waitForInk(mail.widget())) << "the visible tab paints";
    savePicture(home.window(), "home-device-tabs", HomeViewController::kBandHeight);

    // The device tab shows the device page; the battery follows its reports.
    buttons[1]->clicked();
    EXPECT_EQ(vc.visibleTab(), 2u);
    EXPECT_EQ(vc.tabIndex(), 242);
    EXPECT_FALSE(vc.topBarView().isSelected(buttons[0]));
    connect(100);
    center.post("RefreshPowerNotification");
    EXPECT_EQ(device->powerImageName(), "power_100");
    EXPECT_EQ(vc.webViewList()[2]->webView().view().url(), server.url("/device"));
    // "Open the application" selects the first tab after the first.
    center.post("OpenAppNotification");
    EXPECT_EQ(vc.topBarView().currBtn(), buttons[0]);
    EXPECT_EQ(vc.visibleTab(), 1u);

    // A saved tab list rebuilds the pages on the next turn, not under the page that saved it.
    const HomeContentView* before = vc.webViewList()[1].get();
    center.post("AddAiTabNotification");
    ASSERT_EQ(vc.webViewList().size(), 3u);
    EXPECT_EQ(vc.webViewList()[1].get(), before) << "no page view is destroyed inside the post";
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.webViewList()[1].get() != before; }, 5));
    EXPECT_EQ(vc.topBarView().buttons().size(), 2u);

    // Asked again while the same device stays: still one set.
    center.post("RefreshViewNotification");
    ASSERT_TRUE(runMainLoopUntil([&] { return tokenRequests == 2 && vc.webViewList().size() == 3; }, 10));
    runMainLoopFor(0.2);
    EXPECT_EQ(vc.webViewList().size(), 3u);
    EXPECT_EQ(vc.topBarView().buttons().size(), 2u);

    // The device leaves: back to the no-device page, no buttons, nothing selected.
    session.setMouseInfoItem(nullptr);
    center.post("RefreshViewNotification");
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.webViewList().empty(); }, 5));
    EXPECT_TRUE(vc.topBarView().buttons().empty());
    EXPECT_EQ(vc.topBarView().currBtn(), nullptr);
    EXPECT_TRUE(vc.deviceViewVisible());
    EXPECT_FALSE(vc.addBtn.get_visible());
}

// Nothing in the application makes the side menu; made, it reports its three buttons and leaves
// the support button out for the Brelle edition.
TEST_F(HomeWindowGuiTest, SideMenuReportsItsButtons) {
    struct Recorder : HomeMenuViewDelegate {
        std::vector<int64_t> codes;
        void menuOperationWith(int64_t code) override { codes.push_back(code); }
    } recorder;
    bool brelle = false;
    HomeMenuView menu([](const std::string& key) { return "[" + key + "]"; },
                      [&] { return brelle; }, center);
    menu.delegate = &recorder;
    menu.settingBtn.clicked();
    menu.supportBtn.clicked();
    menu.feedbackBtn.clicked();
    menu.btnAction(&menu);
    EXPECT_EQ(recorder.codes, (std::vector<int64_t>{100, 101, 102, 0}));
    EXPECT_EQ(menu.settingBtn.get_label(), "[软件设置]");
    EXPECT_TRUE(menu.supportBtn.get_visible());
    brelle = true;
    center.post("RefreshViewNotification");
    EXPECT_FALSE(menu.supportBtn.get_visible());
    EXPECT_EQ(menu.topTraint, 0);
}

}  // namespace
}  // namespace mivora::test
