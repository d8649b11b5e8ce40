#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/NotificationCenter.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/RecordingPageRouter.h"
#include "home/page/PageHostServices.h"
#include "platform/Dispatch.h"
#include "platform/WebView.h"

namespace mivora::test {

// Page-host services on the real engine and the main loop, for display tests: a recording
// router, a fake desktop and a record of the files handed to the downloader (each over at once).
// No maker host, no download address, no pages folder: the tests set what they need.
struct GuiPageHost {
    GuiPageHost() {
        services.context = &WebContext::shared();
        services.dispatch = &Dispatch::shared();
        services.center = &center;
        services.router = [this]() -> PageRequestRouter& { return router; };
        services.downloadFile = [this](const std::string& u, std::function<void()> finished) {
            downloads.push_back(u);
            finished();
        };
        services.isDownload = [](const std::string&) { return false; };
        services.workspace = &workspace;
        services.webLanguageCode = [] { return std::string("en"); };
        services.userToken = [] { return std::optional<std::string>(); };
    }

    NotificationCenter center;
    RecordingPageRouter router;
    FakeWorkspace workspace;
    PageHostServices services;
    std::vector<std::string> downloads;
};

}  // namespace mivora::test
