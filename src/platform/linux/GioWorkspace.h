#pragma once

#include "platform/Workspace.h"

namespace mivora {

// The front application from the window manager's active window (_NET_ACTIVE_WINDOW and its
// WM_CLASS, matched to a desktop entry); everything opened through GIO's launchers.
class GioWorkspace : public Workspace {
  public:
    std::optional<FrontApplication> frontApplication() override;
    bool openURL(const std::string& url) override;
    bool openInBrowser(const std::string& url) override;
    bool openFile(const std::string& path) override;
    bool launchApplication(const std::string& target) override;
    bool showDesktop() override;
    bool lockScreen() override;
    std::vector<InstalledApplication> installedApplications() override;
};

}  // namespace mivora
