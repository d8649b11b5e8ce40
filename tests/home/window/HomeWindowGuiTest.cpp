#include <gtest/gtest.h>
#include <gtkmm.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
#include "platform/linux/GdkScreenGeometry.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"
#include "support/Screenshot.h"

// Xlib's macros clash with gtkmm and GoogleTest: it comes last.
#include <X11/Xatom.h>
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

// What the user sees of the home window, in screen coordinates: the band and the pages, without
// the margin GTK draws around them inside the X window (a shadow, or a resize border where
// nothing composites). Read from where the X window is and where GTK laid the two out in it.
Gdk::Rectangle visibleFrame(HomeWindowController& home) {
    auto gdkWindow = home.window().get_window();
    if (!gdkWindow) return {};
    int x = 0, y = 0;
    gdkWindow->get_origin(x, y);
    const Gtk::Allocation band = home.homeVc().band().get_allocation();
    const Gtk::Allocation pages = home.homeVc().view().get_allocation();
    return Gdk::Rectangle(x + band.get_x(), y + band.get_y(), band.get_width(),
                          pages.get_y() + pages.get_height() - band.get_y());
}

// 0.8 by 0.7 of the first monitor's whole frame, centred in its work area.
Gdk::Rectangle startFrame() {
    auto monitor = Gdk::Display::get_default()->get_monitor(0);
    Gdk::Rectangle frame, area;
    monitor->get_geometry(frame);
    monitor->get_workarea(area);
    const int w = static_cast<int>(frame.get_width() * 0.8);
    const int h = static_cast<int>(frame.get_height() * 0.7);
    return Gdk::Rectangle(area.get_x() + (area.get_width() - w) / 2,
                          area.get_y() + (area.get_height() - h) / 2, w, h);
}

Gdk::Rectangle workArea() {
    Gdk::Rectangle area;
    Gdk::Display::get_default()->get_monitor(0)->get_workarea(area);
    return area;
}

// Whether the screen is black at a point: nothing drawn there yet.
bool darkAt(int x, int y) {
    auto pixel = Gdk::Pixbuf::create(Gdk::Screen::get_default()->get_root_window(), x, y, 1, 1);
    if (!pixel) return true;
    const guint8* p = pixel->get_pixels();
    return p[0] + p[1] + p[2] < 60;
}

bool sameRect(const Gdk::Rectangle& a, const Gdk::Rectangle& b) {
    return a.get_x() == b.get_x() && a.get_y() == b.get_y() && a.get_width() == b.get_width() &&
           a.get_height() == b.get_height();
}

std::string describe(const Gdk::Rectangle& r) {
    return std::to_string(r.get_width()) + "x" + std::to_string(r.get_height()) + " at " +
           std::to_string(r.get_x()) + "," + std::to_string(r.get_y());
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
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.deviceView() != nullptr; }));
    EXPECT_FALSE(pageBeforeMap) << "the window maps before any web view is made";

    // What the user sees, band included and GTK's margin not, is 0.8 by 0.7 of the monitor's
    // whole frame, centred.
    const Gdk::Rectangle start = startFrame();
    Gdk::Rectangle seen = visibleFrame(home);
    EXPECT_EQ(seen.get_width(), start.get_width());
    EXPECT_EQ(seen.get_height(), start.get_height());
    EXPECT_NEAR(seen.get_x(), start.get_x(), 1);
    EXPECT_NEAR(seen.get_y(), start.get_y(), 1);
    int x = seen.get_x(), y = seen.get_y();
    const int w = seen.get_width();
    EXPECT_EQ(vc.deviceView()->webView().view().url(), noDevice);
    EXPECT_TRUE(vc.deviceViewVisible());
    EXPECT_FALSE(vc.addBtn.get_visible());
    ASSERT_TRUE(runMainLoopUntil([&] { return !vc.deviceView()->webView().view().isLoading(); }));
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
        })) << "the window follows the band";
        home.window().move(x, y);
        runMainLoopUntil([&] {
            int nx = 0, ny = 0;
            home.window().get_position(nx, ny);
            return nx == x && ny == y;
        });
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
    })) << pageOf(vc.otherSetWindow())
        << " " << pageOf(vc.addTabWindow());
    vc.otherSetWindow()->closeWindow();
    vc.addTabWindow()->closeWindow();

    // Maximise twice: the work area exactly, then the start size again, centred.
    vc.rightButtonAction(&vc.maxBtn);
    EXPECT_TRUE(vc.isMax());
    const Gdk::Rectangle area = workArea();
    EXPECT_TRUE(runMainLoopUntil([&] { return sameRect(visibleFrame(home), area); }))
        << describe(visibleFrame(home)) << " in " << describe(area);
    // The picture once the pages have been drawn out to the work area's far corner.
    runMainLoopUntil([&] {
        return !darkAt(area.get_x() + area.get_width() - 8, area.get_y() + area.get_height() - 8);
    });
    savePicture(home.window(), "home-maximised");
    vc.rightButtonAction(&vc.maxBtn);
    EXPECT_FALSE(vc.isMax());
    EXPECT_TRUE(runMainLoopUntil([&] { return sameRect(visibleFrame(home), start); }))
        << describe(visibleFrame(home)) << " for " << describe(start);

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
    ASSERT_TRUE(runMainLoopUntil([&] { return permission->window().get_mapped(); }));
    HomeWindowController home(services);
    home.showWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return home.window().get_mapped(); }));
    EXPECT_TRUE(
        runMainLoopUntil([&] { return stackedAbove(permission->window(), home.window()); }));
    permission->closeWindow();
}

TEST_F(HomeWindowGuiTest, ADevicesTabsFromALoopbackServer) {
    HomeWindowController home(services);
    HomeViewController& vc = home.homeVc();
    home.showWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.deviceView() != nullptr; }));

    // A device over Bluetooth LE whose first tab row is hidden.
    connect(69);
    center.post("RefreshViewNotification");
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.webViewList().size() == 3; }));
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
    EXPECT_TRUE(runMainLoopUntil([&] {
        return static_cast<bool>(device->deviceImageView().get_pixbuf());
    })) << "the picture arrives from the background";
    ASSERT_TRUE(runMainLoopUntil([&] { return served("/mail") && served("/chat"); }))
        << "hidden rows load their page too";
    HomeContentView& mail = *vc.webViewList()[1];
    ASSERT_TRUE(runMainLoopUntil([&] { return !mail.webView().view().isLoading(); }));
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

    // A saved tab list rebuilds the pages on the next turn, not under the page that saved it. A
    // tab whose row stays keeps its page as it is; a changed one loads anew.
    auto requestsFor = [&](const std::string& path) {
        return std::count_if(server.requests().begin(), server.requests().end(),
                             [&](const auto& r) { return r.path == path; });
    };
    const auto pages = [&] {
        std::vector<const HomeContentView*> out;
        for (const auto& v : vc.webViewList()) out.push_back(v.get());
        return out;
    };
    const auto before = pages();
    const auto mailLoads = requestsFor("/mail");
    rows[0].url = server.url("/chat") + "?v=2";
    center.post("AddAiTabNotification");
    EXPECT_EQ(pages(), before) << "no page view is destroyed inside the post";
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.webViewList()[0].get() != before[0]; }));
    EXPECT_EQ(vc.webViewList()[1].get(), before[1]);
    EXPECT_EQ(vc.webViewList()[2].get(), before[2]);
    EXPECT_EQ(vc.visibleTab(), 1u);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !vc.webViewList()[0]->webView().view().isLoading(); }));
    EXPECT_EQ(vc.webViewList()[0]->webView().view().url(), server.url("/chat") + "?v=2");
    EXPECT_EQ(requestsFor("/mail"), mailLoads) << "the kept page is not loaded again";
    EXPECT_EQ(vc.topBarView().buttons().size(), 2u);
    ASSERT_TRUE(waitForInk(vc.webViewList()[1]->widget())) << "the kept tab still paints";
    savePicture(home.window(), "home-tabs-rebuilt", HomeViewController::kBandHeight);

    // Asked again (twice) while the same device stays: at most one road, one set, no reloads.
    const auto kept = pages();
    const int roads = tokenRequests;
    center.post("RefreshViewNotification");
    center.post("RefreshViewNotification");
    runMainLoopFor(0.2);
    EXPECT_LE(tokenRequests - roads, 1);
    EXPECT_EQ(pages(), kept);
    EXPECT_EQ(vc.topBarView().buttons().size(), 2u);
    EXPECT_EQ(requestsFor("/mail"), mailLoads);

    // The device leaves: back to the no-device page, no buttons, nothing selected.
    session.setMouseInfoItem(nullptr);
    center.post("RefreshViewNotification");
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.webViewList().empty(); }));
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

// A window manager from the desktop's own packages on the test's display, stopped when dropped;
// null where the machine has none.
class WindowManager {
  public:
    static std::unique_ptr<WindowManager> start() {
        gchar* path = g_find_program_in_path("metacity");
        if (!path) return nullptr;
        gchar* argv[] = {path, const_cast<gchar*>("--replace"), nullptr};
        GPid pid = 0;
        const bool ok = g_spawn_async(
            nullptr, argv, nullptr,
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                        G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid, nullptr);
        g_free(path);
        if (!ok) return nullptr;
        return std::unique_ptr<WindowManager>(new WindowManager(pid));
    }
    // Whether it has taken over the display: it maximises windows when asked.
    bool cameUp() const {
        GdkScreenGeometry screen;
        return runMainLoopUntil([&] { return screen.windowManagerMaximizes(); });
    }
    ~WindowManager() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        g_spawn_close_pid(pid_);
    }

  private:
    explicit WindowManager(GPid pid) : pid_(pid) {}
    GPid pid_;
};

// The margin the window tells the window manager it draws around its frame (left, right, top,
// bottom); none when it tells nothing.
std::optional<std::array<long, 4>> frameExtents(Gtk::Window& window) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::array<long, 4>> extents;
    if (XGetWindowProperty(display, gdk_x11_window_get_xid(window.get_window()->gobj()),
                           XInternAtom(display, "_GTK_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 4 && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        extents = std::array<long, 4>{values[0], values[1], values[2], values[3]};
    }
    if (data) XFree(data);
    return extents;
}

// Where a window manager runs, the window is maximised by it, and what the user sees still fills
// the work area exactly; a maximise of the manager's own counts as the button's. Without one on
// the machine this is left to the test above.
TEST_F(HomeWindowGuiTest, AWindowManagersMaximiseFillsTheWorkAreaAndGivesBackTheStartSize) {
    auto manager = WindowManager::start();
    if (!manager) GTEST_SKIP() << "no window manager installed";
    ASSERT_TRUE(manager->cameUp()) << "the window manager never came up";

    HomeWindowController home(services);
    HomeViewController& vc = home.homeVc();
    home.showWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return vc.deviceView() != nullptr; }));
    const Gdk::Rectangle start = startFrame();
    ASSERT_TRUE(runMainLoopUntil([&] {
        const Gdk::Rectangle seen = visibleFrame(home);
        return seen.get_width() == start.get_width() && seen.get_height() == start.get_height();
    })) << describe(visibleFrame(home));
    // The margin the manager is told of is the one measured around the band and the pages.
    if (auto extents = frameExtents(home.window())) {
        auto gdkWindow = home.window().get_window();
        int x = 0, y = 0;
        gdkWindow->get_origin(x, y);
        const Gdk::Rectangle seen = visibleFrame(home);
        EXPECT_EQ((*extents)[0], seen.get_x() - x);
        EXPECT_EQ((*extents)[2], seen.get_y() - y);
        EXPECT_EQ((*extents)[0] + (*extents)[1] + seen.get_width(), gdkWindow->get_width());
        EXPECT_EQ((*extents)[2] + (*extents)[3] + seen.get_height(), gdkWindow->get_height());
    }

    const Gdk::Rectangle area = workArea();
    vc.rightButtonAction(&vc.maxBtn);
    EXPECT_TRUE(runMainLoopUntil([&] {
        return (home.window().get_window()->get_state() & Gdk::WINDOW_STATE_MAXIMIZED) &&
               sameRect(visibleFrame(home), area);
    })) << describe(visibleFrame(home))
        << " in " << describe(area);
    EXPECT_TRUE(vc.isMax());
    runMainLoopUntil([&] {
        return !darkAt(area.get_x() + area.get_width() - 8, area.get_y() + area.get_height() - 8);
    });
    EXPECT_TRUE(waitForInk(vc.deviceView()->widget())) << "the maximised page paints";
    savePicture(home.window(), "home-maximised-by-window-manager");

    vc.rightButtonAction(&vc.maxBtn);
    EXPECT_TRUE(runMainLoopUntil([&] { return sameRect(visibleFrame(home), start); }))
        << describe(visibleFrame(home)) << " for " << describe(start);
    EXPECT_FALSE(vc.isMax());

    // Maximised by the manager itself (its key or menu): the button then gives the size back.
    home.window().maximize();
    EXPECT_TRUE(runMainLoopUntil([&] { return vc.isMax(); }));
    vc.rightButtonAction(&vc.maxBtn);
    EXPECT_TRUE(runMainLoopUntil([&] { return sameRect(visibleFrame(home), start); }))
        << describe(visibleFrame(home)) << " for " << describe(start);
    EXPECT_FALSE(vc.isMax());
}


// The top-level windows in the window manager's stacking order, bottom to top.
std::vector<::Window> managedStacking() {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<::Window> windows;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0, 4096,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        windows.assign(ids, ids + count);
    }
    if (data) XFree(data);
    return windows;
}

bool managedAbove(Gtk::Window& a, Gtk::Window& b) {
    const auto stacking = managedStacking();
    const auto at = std::find(stacking.begin(), stacking.end(),
                              gdk_x11_window_get_xid(a.get_window()->gobj()));
    const auto bt = std::find(stacking.begin(), stacking.end(),
                              gdk_x11_window_get_xid(b.get_window()->gobj()));
    return at != stacking.end() && bt != stacking.end() && at > bt;
}

// A window manager keeps a new window that may not take the focus below the focused one: the
// settings button of the home window the user works in must bring its window to the front.
TEST_F(HomeWindowGuiTest, TheSettingsButtonBringsItsWindowInFrontUnderAWindowManager) {
    auto manager = WindowManager::start();
    if (!manager) GTEST_SKIP() << "no window manager installed";
    ASSERT_TRUE(manager->cameUp()) << "the window manager never came up";

    HomeWindowController home(services);
    HomeViewController& vc = home.homeVc();
    home.makeKeyAndOrderFront();
    ASSERT_TRUE(runMainLoopUntil([&] { return home.window().is_active(); }));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opened" : "shown again after the home window came back");
        vc.rightButtonAction(&vc.settingBtn);
        AppOtherSettingWindow* settings = vc.otherSetWindow();
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(runMainLoopUntil([&] {
            return settings->window().get_mapped() && settings->window().is_active() &&
                   managedAbove(settings->window(), home.window());
        }));
        home.makeKeyAndOrderFront();
        ASSERT_TRUE(runMainLoopUntil([&] {
            return home.window().is_active() && managedAbove(home.window(), settings->window());
        }));
    }
}

}  // namespace
}  // namespace mivora::test
