#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    ASSERT_TRUE(test::runUntil([&] { return window.get_realized(); }));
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

// Writes the desktop entries of a browser (the handler of https addresses) and of another
// program for http and sftp addresses, each recording the addresses it was given; opens
// addresses in the browser; answers 0 when only the web addresses reached the browser.
int openInTheTestBrowser() {
    namespace fs = std::filesystem;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data) return 10;
    const fs::path applications = fs::path(data) / "applications";
    fs::create_directories(applications);
    const auto program = [&](const std::string& name) {
        const fs::path script = applications / (name + ".sh");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
                              << (applications / (name + ".txt")).string() << "'\n";
        ::chmod(script.c_str(), 0755);
        std::ofstream(applications / ("mivora-test-" + name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << script.string()
            << " %u\n";
    };
    program("browser");
    program("other");
    std::ofstream(applications / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=mivora-test-browser.desktop\n"
           "x-scheme-handler/http=mivora-test-other.desktop\n"
           "x-scheme-handler/sftp=mivora-test-other.desktop\n";

    GioWorkspace workspace;
    for (const char* refused : {"sftp://vendor.test/x", "file:///etc/passwd", "javascript:1",
                                "x-handler:https://vendor.test/", "no scheme", "https://a b/"})
        if (workspace.openInBrowser(refused)) return 11;
    if (!workspace.openInBrowser("https://vendor.test/kb?a=1&b=2")) return 12;
    if (!workspace.openInBrowser("http://docs.maker.test/manual")) return 13;
    // The programs run on their own, in either order: wait for both.
    const std::vector<std::string> expected = {"http://docs.maker.test/manual",
                                               "https://vendor.test/kb?a=1&b=2"};
    std::vector<std::string> seen;
    test::waitUntil([&] { return seen.size() >= expected.size(); },
                    [&] {
                        seen.clear();
                        std::ifstream in(applications / "browser.txt");
                        for (std::string line; std::getline(in, line);) seen.push_back(line);
                        return false;
                    });
    std::sort(seen.begin(), seen.end());
    if (seen != expected) {
        for (const auto& line : seen) std::fprintf(stderr, "the browser got: %s\n", line.c_str());
        return 14;
    }
    return fs::exists(applications / "other.txt") ? 15 : 0;
}

// A page's address goes to the web browser, never to whatever handles its scheme. Run in a
// process of its own (the test program is started again), so that the desktop entries GIO reads
// are this test's.
TEST(GioWorkspaceBrowser, OpensOnlyWebAddressesAndOnlyInTheBrowser) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(openInTheTestBrowser()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mivora
