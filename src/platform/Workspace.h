#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mivora {

// The desktop around the application: which application is in front, and opening addresses,
// files and applications through GIO (never a shell).
class Workspace {
  public:
    struct FrontApplication {
        std::string name;                     // the window manager's name of the application
        std::string wmClass;                  // the window's class (WM_CLASS), as set
        std::vector<std::string> categories;  // of its desktop entry, when one was found
        bool hasCategory(const std::string& c) const;
    };
    struct InstalledApplication {
        std::string id;    // desktop id, "org.example.App.desktop"
        std::string name;  // display name
        std::string path;  // the desktop entry's file
        std::vector<std::string> categories;
    };

    virtual ~Workspace() = default;

    // nullopt when no window is active or the window manager does not say.
    virtual std::optional<FrontApplication> frontApplication() = 0;
    // Opens any absolute URI (http, https, file, ...) with its default handler. False when the
    // address is not absolute or nothing could open it.
    virtual bool openURL(const std::string& url) = 0;
    // Opens an absolute http(s) address in the desktop's web browser (the handler of https
    // addresses), whatever handles its scheme otherwise. False for any other address, or when
    // there is no browser.
    virtual bool openInBrowser(const std::string& url) = 0;
    // Opens a file or folder with its default application.
    virtual bool openFile(const std::string& path) = 0;
    // Launches an application given by desktop id, desktop-entry file or executable path.
    virtual bool launchApplication(const std::string& target) = 0;
    // Asks the window manager to show the desktop. False when there is no display.
    virtual bool showDesktop() = 0;
    // Locks the session: the desktop's screensaver service, else the login manager. False when
    // neither could be asked.
    virtual bool lockScreen() = 0;
    // Visible applications of the desktop's menu, in the desktop's order. May be slow: callers
    // run it in the background.
    virtual std::vector<InstalledApplication> installedApplications() = 0;

    // The first installed application of a desktop category ("TerminalEmulator").
    std::optional<InstalledApplication> applicationInCategory(const std::string& category);

    static Workspace& shared();
    static void setShared(Workspace* workspace);
};

}  // namespace mivora
