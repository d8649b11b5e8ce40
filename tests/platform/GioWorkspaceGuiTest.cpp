#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "platform/linux/GioWorkspace.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/X11Input.h"

// Xlib's macros break gtkmm's headers: included after them.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace mivora {
namespace {

class GioWorkspaceOnX : public test::GtkmmTest {
  protected:
    // Xvfb has no window manager: play its part by naming the active window on the root.
    static void setActive(Window w) {
        Display* d = gdk_x11_get_default_xdisplay();
        const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        if (w == 0) {
            XDeleteProperty(d, DefaultRootWindow(d), active);
        } else {
            XChangeProperty(d, DefaultRootWindow(d), active, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&w), 1);
        }
        XSync(d, False);
    }
    test::ClipboardLock lock;  // the active window is the display's too
};

TEST_F(GioWorkspaceOnX, FrontApplicationIsTheActiveWindowsClass) {
    Gtk::Window window;
    window.show();
    ASSERT_TRUE(test::runUntil([&] { return window.get_realized(); }, std::chrono::seconds(3)));
    XClassHint hint{const_cast<char*>("mivora-probe"), const_cast<char*>("Mivora-probe")};
    Display* d = gdk_x11_get_default_xdisplay();
    const Window xid = gdk_x11_window_get_xid(window.get_window()->gobj());
    XSetClassHint(d, xid, &hint);

    GioWorkspace workspace;
    setActive(0);
    EXPECT_FALSE(workspace.frontApplication());
    setActive(xid);
    const auto front = workspace.frontApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->wmClass, "Mivora-probe");
    EXPECT_EQ(front->name, "Mivora-probe");  // no desktop entry: the class stands in
    EXPECT_TRUE(front->categories.empty());
    // A window that is gone is no front application.
    setActive(0x1fffffff);
    EXPECT_FALSE(workspace.frontApplication());
    setActive(0);

    EXPECT_FALSE(workspace.openURL("no scheme here"));
    EXPECT_FALSE(workspace.openFile("/nonexistent/file"));
    EXPECT_FALSE(workspace.launchApplication("/nonexistent/program"));
    EXPECT_FALSE(workspace.launchApplication("no-such-application.desktop"));
}

}  // namespace
}  // namespace mivora
