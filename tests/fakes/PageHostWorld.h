/*
 * A test fixture that wires PageHostServices to fakes owned by the same object. Each callback
 * captures this and reads a public field, so a test changes a field to change what the page host
 * sees. Construction makes a unique temporary folder holding three page sets, each with an
 * index.html, and destruction deletes that folder. Download requests are recorded in downloads,
 * and their completions wait in running until finishDownloads. Because the lambdas capture this, a
 * world must stay where it was built.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/NotificationCenter.h"
#include "fakes/FakeWebView.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "fakes/RecordingPageRouter.h"
#include "home/page/PageHostServices.h"

namespace mivora::test {

// Page-host services over fakes on virtual time: a temporary pages folder with the sets
// "common" and "pendra_old", a recording router, and records of what left the page host.
// Downloads stay running until the test finishes them.
struct PageHostWorld {
    PageHostWorld() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "mivora-pages-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of pattern in place, which is why the buffer must be
        // mutable, so each world gets its own folder.
        root = ::mkdtemp(pattern.data());
        pages = root / "pages";
        for (const char* set : {"common", "pendra_old", "pendra_new"}) {
            std::filesystem::create_directories(pages / set);
            std::ofstream(pages / set / "index.html") << "<html></html>";
        }
        services.context = &context;
        services.dispatch = &dispatch;
        services.center = &center;
        // The router is handed out by reference, so the page host always reaches this world's
        // RecordingPageRouter.
        services.router = [this]() -> PageRequestRouter& { return router; };
        services.downloadFile = [this](const std::string& u, std::function<void()> finished) {
            downloads.push_back(u);
            running.push_back(std::move(finished));
        };
        // Only a URL that ends in .zip counts: "a.zip" is a download, "a.zip?x=1" is not.
        services.isDownload = [](const std::string& u) { return u.ends_with(".zip"); };
        services.deviceStatistic = [this] { statistics++; };
        services.setFirstOpened = [this] { firstOpened++; };
        services.userManualUrl = [this] { return manual; };
        services.webLanguageCode = [this] { return language; };
        services.userToken = [this] { return token; };
        services.makerHosts = [this] { return makerHosts; };
        services.vendorDomain = [this] { return vendor; };
        services.workspace = &workspace;
        services.pagesFolder = [this] { return pages; };
    }
    // The error_code overload keeps a cleanup failure from throwing out of the destructor.
    ~PageHostWorld() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string page(const std::string& set, const std::string& fragment = "") const {
        return "file://" + (pages / set / "index.html").string() + fragment;
    }
    // Moves the list out first, so a completion that starts another download adds to a fresh
    // running list and waits for the next call.
    void finishDownloads() {
        auto done = std::move(running);
        running.clear();
        for (auto& f : done)
            if (f) f();
    }

    // Declared first, so the dispatch installs itself as shared before the other members are built
    // and is destroyed after them.
    ManualDispatch dispatch;
    NotificationCenter center;
    FakeWebContext context;
    RecordingPageRouter router;
    FakeWorkspace workspace;
    PageHostServices services;
    std::filesystem::path root, pages;

    std::string manual, language = "en", makerHosts = "maker.example", vendor;
    // Set this to nullopt to make userToken report no token.
    std::optional<std::string> token = std::string("tok");
    std::vector<std::string> downloads;
    std::vector<std::function<void()>> running;
    int statistics = 0, firstOpened = 0;
};

}  // namespace mivora::test
