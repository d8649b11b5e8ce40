/*
 * GTK tests run against a live display. They cover three things: the home window hides on a delete
 * event, the permission opener reuses one side window whose page view is made only after it is
 * mapped, and the alert helper builds its dialog on a later main-loop turn. They also check how
 * the alert maps button responses to codes, and that the Linux permission probe answers from the
 * display. settle() drains pending GTK events so that showing and hiding have taken effect before
 * each check.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/NotificationCenter.h"
#include "core/services/HXAlertViewManager.h"
#include "core/services/HXAuthorizeManager.h"
#include "home/AppOtherSettingWindow.h"
#include "home/HomeWindowController.h"
#include "home/page/HomeContentView.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"

namespace mivora::test {
namespace {

using HomeWindowsGuiTest = GtkmmTest;

void settle() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

TEST_F(HomeWindowsGuiTest, HomeWindowClosesByHiding) {
    HomeWindowController home;
    home.showWindow();
    settle();
    ASSERT_TRUE(home.window().get_visible());
    // Closing hides it so the menu-bar item can bring it back.
    GdkEvent* del = gdk_event_new(GDK_DELETE);
    // The event gets its own reference to the GdkWindow, because gdk_event_free releases the
    // window it holds.
    del->any.window = GDK_WINDOW(g_object_ref(home.window().get_window()->gobj()));
    gtk_main_do_event(del);
    gdk_event_free(del);
    settle();
    EXPECT_FALSE(home.window().get_visible());
}

TEST_F(HomeWindowsGuiTest, PermissionPageReusesOneSideWindow) {
    // As the application wires it.
    HXAuthorizeManager::setPermissionPageOpener(AppOtherSettingWindow::openPermissionPage);
    // The side window is static and may remain from an earlier test. made records whether this
    // call creates it, and the map-order check below runs only in that case.
    const bool made = AppOtherSettingWindow::permissionWindow() == nullptr;
    HXAuthorizeManager::openAuthWebView();
    AppOtherSettingWindow* first = AppOtherSettingWindow::permissionWindow();
    ASSERT_NE(first, nullptr);
    // The window outlives the test.
    struct Connection {
        sigc::connection c;
        // Disconnecting on scope exit keeps the handler, which captures locals by reference, from
        // running after this test.
        ~Connection() { c.disconnect(); }
    } firstMap;
    bool pageBeforeMap = true;
    firstMap.c = first->window().signal_map_event().connect(
        [&](GdkEventAny*) {
            // Records whether the page view already existed at the first map, then disconnects
            // itself so only that first map counts.
            pageBeforeMap = first->settingView() != nullptr;
            firstMap.c.disconnect();
            return false;
        },
        false);
    settle();
    EXPECT_TRUE(first->window().get_visible());
    first->window().hide();
    HXAuthorizeManager::openAuthWebView();
    // A second open returns the same window and shows it again instead of making a new one.
    EXPECT_EQ(AppOtherSettingWindow::permissionWindow(), first);
    EXPECT_TRUE(first->window().get_visible()) << "the hidden window comes back";
    // The page view comes once the window is on the screen.
    ASSERT_TRUE(runMainLoopUntil([&] { return first->settingView() != nullptr; }));
    if (made) {
        EXPECT_FALSE(pageBeforeMap) << "the window is on the screen before its page view is made";
    }
    const std::string uri = first->settingView()->webView().view().url();
    EXPECT_TRUE(uri.ends_with("/pages/common/index.html#/permission")) << uri;

    // Posting this notification hides the side window synchronously, before any loop turn.
    NotificationCenter::defaultCenter().post("SendEmailCloseNotification");
    EXPECT_FALSE(first->window().get_visible());
}

Gtk::MessageDialog* findAlert() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (auto* d = dynamic_cast<Gtk::MessageDialog*>(w); d && d->get_visible()) return d;
    return nullptr;
}

TEST_F(HomeWindowsGuiTest, AlertSheetButtonsAndReturnCodes) {
    // With a left title there are two buttons and the pressed response passes through unchanged.
    // With an empty left title there is one button, and closing the dialog instead reports code 0.
    const struct {
        std::string left;
        size_t buttons;
        int pressed;
        int code;
    } cases[] = {
        {"不使用", 2, 1000, 1000},
        {"不使用", 2, 1001, 1001},
        {"", 1, 1000, 1000},
        {"", 1, GTK_RESPONSE_DELETE_EVENT, 0},
    };
    for (const auto& c : cases) {
        int got = -1;
        HXAlertViewManager::showDoubleBtnAlertViewWithTitle("title", "msg", c.left, "重新授权",
                                                            [&](int code) { got = code; });
        EXPECT_EQ(findAlert(), nullptr) << "built on a later turn of the main loop";
        settle();
        Gtk::MessageDialog* alert = findAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->get_action_area()->get_children().size(), c.buttons) << c.left;
        alert->response(c.pressed);
        settle();
        EXPECT_EQ(got, c.code) << c.left << " " << c.pressed;
        // After any response the dialog is no longer a visible toplevel.
        EXPECT_EQ(findAlert(), nullptr);
    }
}

// On this display, synthesised keys and the screen's picture are available; asking never
// changes what the display shows.
TEST_F(HomeWindowsGuiTest, LinuxProbeAnswersFromTheDisplay) {
    LinuxPermissionProbe probe;
    EXPECT_TRUE(probe.accessibilityTrusted());
    EXPECT_TRUE(probe.canCaptureScreen());
}

}  // namespace
}  // namespace mivora::test
