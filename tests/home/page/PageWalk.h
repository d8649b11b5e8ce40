#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/GDMSqliteOperation.h"
#include "core/storage/Paths.h"
#include "home/api/ApiWorld.h"
#include "home/page/ApplicationPageRouter.h"
#include "home/page/HomeContentView.h"
#include "home/page/PageHostServices.h"
#include "home/routes/OperationRoutes.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "platform/WebView.h"
#include "platform/linux/GLibDispatch.h"
#include "profiles/keys/SearchCmdModel.h"
#include "support/LoopbackServer.h"
#include "support/Screenshot.h"

namespace mivora::test {

// Collects what the page reports about itself: script errors, finished views and values the test
// asks for. Each report arrives as a request "test/<kind>?<text>" that never reaches the API.
constexpr const char* kWalkScript = R"(
window.__walk = {
  post: function (kind, text) {
    window.webkit.messageHandlers.CefViewQuery.postMessage(
      {request: "test/" + kind + "?" + encodeURIComponent(String(text)), onSuccess: "void"});
  },
  value: function (f) {
    var v;
    try { v = f(); } catch (e) { v = "threw: " + e; }
    __walk.post("value", JSON.stringify(v === undefined ? null : v));
  },
  // Two frames later the page has painted what it drew before.
  frame: function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () { __walk.post("frame", ""); }); });
  }
};
window.addEventListener("error", function (e) {
  __walk.post("error", e.message + " at " + e.filename + ":" + e.lineno);
});
window.addEventListener("unhandledrejection", function (e) {
  __walk.post("error", "unhandled rejection: " + e.reason);
});
window.addEventListener("pageready", function (e) { __walk.post("ready", e.detail); });
)";

// The built-in pages in the application's web engine, through the real page host and the real
// router with its page routes, over the fakes of ApiWorld in a temporary HOME. One page view for
// all the cases of a test.
class PageWalk {
  public:
    // Passes requests to the local web API, keeps every request and reply, and takes the
    // page's reports for itself.
    struct Recorder : PageRequestRouter {
        explicit Recorder(PageWalk& walk) : walk(walk) {}
        void route(const std::string& request, bool async, Completion completion) override {
            if (request.starts_with("test/")) {
                walk.report(request);
                return;
            }
            const size_t index = walk.requests.size();
            walk.requests.push_back({request, async, std::nullopt});
            if (walk.failNext && request.starts_with(*walk.failNext)) {
                walk.failNext.reset();
                nlohmann::json reply = {{"message", "refused by the test"}, {"code", 500},
                                        {"data", ""}, {"request", request}};
                walk.requests[index].reply = reply;
                completion(false, reply.dump());
                return;
            }
            walk.real.route(request, async, [this, index, completion](bool ok, const std::string& text) {
                walk.requests[index].reply = nlohmann::json::parse(text, nullptr, false);
                completion(ok, text);
            });
        }
        PageWalk& walk;
    };
    struct Request {
        std::string text;
        bool async = false;
        std::optional<nlohmann::json> reply;
    };

    PageWalk()
        : db(api.home.root() / "walk.sqlite"),
          routes(OperationRoutes::Collaborators{
              api.session, db, api.profile, api.center, api.workspace, api.http,
              [](std::function<void(bool, bool)> done) { done(true, true); },
              [this] { return accessibility; },
              [] { return std::optional<std::string>("https://api.maker.test"); },
              [] { return OperationRoutes::Clock::now(); },
              [this](std::function<void()> done) {
                  versionChecks++;
                  done();
              },
              [this](const std::string&, const std::string&, const std::string&,
                     const std::string&, std::function<void(int)> completion) {
                  confirm = std::move(completion);
              },
              [](const std::string& t) { return t; }, [](const std::string& t) { return t; },
              [this] { return api.home.documents(); },
              [](bool) {
                  return OperationRoutes::Json::array(
                      {{{"item", "接入网络"}, {"status", 1}, {"timestamp", "2026-01-01 10:00:00"}},
                       {{"item", "麦克风权限未开启"}, {"status", false}, {"timestamp", "2026-01-01 10:00:00"}}});
              },
              [this](const std::string& text) { api.toast.showText(text, 3); }}),
          real(api.router),
          recorder(*this) {
        api.profile.setDataBase(&db);
        db.createTableWithtableName<SearchCmdModel>(SearchCmdModel::kTableName);
        api.router.setPageRoutes(&routes);
        api.session.netStatus = 2;
        services.context = &WebContext::shared();
        services.dispatch = &mainLoop;  // ApiWorld's virtual clock stays the router's
        services.center = &api.center;
        services.router = [this]() -> PageRequestRouter& { return recorder; };
        services.downloadFile = [this](const std::string& u, std::function<void()> finished) {
            downloads.push_back(u);
            finished();
        };
        services.isDownload = [](const std::string&) { return false; };
        services.deviceStatistic = [] {};
        services.setFirstOpened = [] {};
        services.userManualUrl = [this] { return api.profile.getUserManualUrl(); };
        services.webLanguageCode = [this] { return api.language.readWebLanguageCode(); };
        services.userToken = [this] { return api.session.userToken; };
        services.makerHosts = [] { return std::string(); };
        services.vendorDomain = [] { return std::string(); };
        services.workspace = &api.workspace;
        services.pagesFolder = [] { return Paths::resources() / "pages"; };
        services.userScripts = {kWalkScript};
        view = std::make_unique<HomeContentView>(services);
    }
    ~PageWalk() {
        if (window) gtk_widget_destroy(window);
    }

    // A device of a model (a profile of the tree, resources/DeviceConfigs by default) on a
    // link; 0: none.
    void connect(int64_t model, const std::filesystem::path& tree = Paths::resources() / "DeviceConfigs") {
        if (model == 0) {
            api.session.setMouseInfoItem(std::make_shared<HXMouseInfoItem>());
        } else {
            api.connect(2, 85, 1200);
            auto item = std::make_shared<HXMouseInfoItem>(*api.session.mouseInfoItem());
            item->deviceNum = model;
            api.session.setMouseInfoItem(item);
        }
        api.profile.listFilesAndDirectoriesAt(tree);
    }

    static std::string page(const std::string& set, const std::string& fragment = "") {
        return "file://" + (Paths::resources() / "pages" / set / "index.html").string() + fragment;
    }

    // Loads a page and waits until it has drawn the view named ready.
    bool open(const std::string& url, const std::string& ready) {
        readies.clear();
        view->loadURL(url);
        return waitReady(ready);
    }
    // Moves the page to another fragment in place.
    bool go(const std::string& fragment, const std::string& ready) {
        readies.clear();
        run("location.hash = '" + fragment + "';");
        return waitReady(ready);
    }
    bool waitReady(const std::string& ready) {
        return runMainLoopUntil(
            [&] { return std::find(readies.begin(), readies.end(), ready) != readies.end(); });
    }

    void run(const std::string& script) { view->webView().view().evaluateJavaScript(script, {}); }

    // The value of a JavaScript expression, as JSON; null when it did not arrive.
    nlohmann::json value(const std::string& expression) {
        const size_t before = values.size();
        run("__walk.value(function () { return (" + expression + "); });");
        if (!runMainLoopUntil([&] { return values.size() > before; })) return nullptr;
        return values.back();
    }

    // Runs script and waits for the first new request that begins with prefix.
    std::optional<Request> act(const std::string& script, const std::string& prefix) {
        const size_t before = requests.size();
        run(script);
        std::optional<Request> found;
        runMainLoopUntil([&] {
            for (size_t i = before; i < requests.size(); ++i)
                if (requests[i].text.starts_with(prefix)) {
                    found = requests[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    // Waits until every request so far has its reply and the page has had a moment to use it.
    void settle() {
        runMainLoopUntil([&] {
            for (const auto& r : requests)
                if (!r.reply && !r.async) return false;
            return true;
        });
        value("0");  // one round trip: the page's reply callbacks have run
    }

    // Requests whose reply said the route is unknown or a parameter was refused.
    std::vector<std::string> refused() const {
        std::vector<std::string> out;
        for (const auto& r : requests)
            if (r.reply && r.reply->is_object() && r.reply->value("code", 0) != 0 &&
                r.reply->value("message", "") != "refused by the test")
                out.push_back(r.text + " -> " + r.reply->dump());
        return out;
    }

    // Shows the page view in a window of the home window's size, for screenshots.
    void show(int width = 1000, int height = 680) {
        if (!window) {
            window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_default_size(GTK_WINDOW(window), width, height);
            gtk_window_move(GTK_WINDOW(window), 0, 0);
            gtk_container_add(GTK_CONTAINER(window), view->widget());
            gtk_widget_show_all(window);
        } else {
            gtk_window_resize(GTK_WINDOW(window), width, height);
        }
    }
    // Saves the page as the engine draws it, once it has drawn what it has been told to.
    bool screenshot(const std::filesystem::path& file) {
        frames = 0;
        run("__walk.frame();");
        if (!runMainLoopUntil([&] { return frames > 0; })) return false;
        struct Shot {
            std::filesystem::path file;
            int done = 0;  // 1 saved, -1 failed
        };
        // Held by the callback too, which may come after a time-out.
        auto shot = std::make_shared<Shot>(Shot{file});
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(view->widget()), WEBKIT_SNAPSHOT_REGION_VISIBLE,
            WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Shot>> held(static_cast<std::shared_ptr<Shot>*>(data));
                Shot* shot = held->get();
                cairo_surface_t* surface =
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                shot->done = surface && cairo_surface_write_to_png(surface, shot->file.c_str()) ==
                                            CAIRO_STATUS_SUCCESS
                                 ? 1
                                 : -1;
                if (surface) cairo_surface_destroy(surface);
            },
            new std::shared_ptr<Shot>(shot));
        return runMainLoopUntil([&] { return shot->done != 0; }) && shot->done == 1;
    }

    void report(const std::string& request) {
        const size_t q = request.find('?');
        const std::string kind = request.substr(5, q == std::string::npos ? std::string::npos : q - 5);
        const std::string text =
            q == std::string::npos ? "" : HttpClient::percentDecode(request.substr(q + 1), false);
        if (kind == "error") errors.push_back(text);
        else if (kind == "ready") readies.push_back(text);
        else if (kind == "value") values.push_back(nlohmann::json::parse(text, nullptr, false));
        else if (kind == "frame") frames++;
    }

    ApiWorld api;
    GLibDispatch mainLoop;
    GDMSqliteOperation db;
    OperationRoutes routes;
    ApplicationPageRouter real;
    Recorder recorder;
    PageHostServices services;
    std::unique_ptr<HomeContentView> view;
    GtkWidget* window = nullptr;

    bool accessibility = true;
    int frames = 0;
    int versionChecks = 0;
    std::function<void(int)> confirm;
    std::optional<std::string> failNext;
    std::vector<Request> requests;
    std::vector<std::string> errors, readies, downloads;
    std::vector<nlohmann::json> values;
};

}  // namespace mivora::test
