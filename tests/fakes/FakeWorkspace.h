#pragma once

#include <string>
#include <vector>

#include "platform/Workspace.h"

namespace mivora::test {

// Records what was opened ("url:...", "browser:...", "file:...", "app:...", "desktop", "lock")
// and answers a set front application and application list.
class FakeWorkspace : public Workspace {
  public:
    std::optional<FrontApplication> front;
    std::vector<InstalledApplication> apps;
    std::vector<std::string> opened;
    // Result shared by every open call. Set it to false to make all of them report failure; each
    // attempt is still recorded.
    bool answer = true;

    std::optional<FrontApplication> frontApplication() override { return front; }
    bool openURL(const std::string& url) override {
        opened.push_back("url:" + url);
        return answer;
    }
    bool openInBrowser(const std::string& url) override {
        opened.push_back("browser:" + url);
        return answer;
    }
    bool openFile(const std::string& path) override {
        opened.push_back("file:" + path);
        return answer;
    }
    bool launchApplication(const std::string& target) override {
        opened.push_back("app:" + target);
        return answer;
    }
    bool showDesktop() override {
        opened.push_back("desktop");
        return answer;
    }
    bool lockScreen() override {
        opened.push_back("lock");
        return answer;
    }
    std::vector<InstalledApplication> installedApplications() override { return apps; }
};

}  // namespace mivora::test
