/*
 * Gives the Linux workspace: the front application is read from the X server's _NET_ACTIVE_WINDOW
 * and that window's WM_CLASS, then matched to an installed desktop entry. Addresses, files and
 * applications open through GIO's launchers with a launch context from launchContext, or are
 * spawned directly with environmentForPrograms. showDesktop and lockScreen send requests to the
 * window manager, the screensaver service or loginctl. Launch failures are logged through
 * reportLaunch and returned as false.
 */
#include "platform/linux/GioWorkspace.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdk.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <strings.h>

#include <algorithm>
#include <memory>

#include "core/Log.h"
#include "platform/linux/CpuDrawing.h"
#include "platform/linux/XDisplayConnection.h"

namespace mivora {

namespace {

// Deleter for GPtr: drops one GObject reference and skips null, so an empty GPtr needs no check.
template <class T>
struct GUnref {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

// Splits a Categories value at ';' and drops empty pieces: "AudioVideo;Player;" gives
// {"AudioVideo", "Player"}; null gives an empty list.
std::vector<std::string> splitCategories(const char* text) {
    std::vector<std::string> out;
    if (!text) return out;
    std::string piece;
    for (const char* c = text; *c; ++c) {
        if (*c == ';') {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += *c;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}

// Fields GIO leaves null stay empty; path and categories are filled only for desktop entries.
Workspace::InstalledApplication describe(GAppInfo* info) {
    Workspace::InstalledApplication app;
    if (const char* id = g_app_info_get_id(info)) app.id = id;
    if (const char* name = g_app_info_get_display_name(info)) app.name = name;
    if (G_IS_DESKTOP_APP_INFO(info)) {
        auto* desktop = G_DESKTOP_APP_INFO(info);
        if (const char* file = g_desktop_app_info_get_filename(desktop)) app.path = file;
        app.categories = splitCategories(g_desktop_app_info_get_categories(desktop));
    }
    return app;
}

// Case-insensitive match where an empty a or a null b never matches, so a window without res_name
// cannot match an entry lacking StartupWMClass.
bool sameText(const std::string& a, const char* b) {
    return b && !a.empty() && strcasecmp(a.c_str(), b) == 0;
}

// The desktop entry of a window class: by its StartupWMClass, else by the entry's id
// ("org.example.Files.desktop" answers to "files" and "org.example.Files").
GPtr<GAppInfo> entryForClass(const std::string& resName, const std::string& resClass) {
    // The list holds a reference to every entry; found only borrows one until the g_object_ref
    // below.
    GList* all = g_app_info_get_all();
    GAppInfo* found = nullptr;
    // First pass: StartupWMClass, which is matched against either WM_CLASS part; it stops at the
    // first hit.
    for (GList* l = all; l && !found; l = l->next) {
        auto* info = G_APP_INFO(l->data);
        if (!G_IS_DESKTOP_APP_INFO(info)) continue;
        const char* wm = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info));
        if (sameText(resClass, wm) || sameText(resName, wm)) found = info;
    }
    // Runs only when the first pass found nothing, and stops at the first entry whose id matches.
    for (GList* l = all; l && !found; l = l->next) {
        auto* info = G_APP_INFO(l->data);
        const char* id = g_app_info_get_id(info);
        if (!id) continue;
        std::string stem(id);
        // Trace: "org.example.Files.desktop" gives stem "org.example.Files" and last "Files". The
        // size check keeps a bare ".desktop" id whole.
        if (stem.size() > 8 && stem.ends_with(".desktop")) stem.resize(stem.size() - 8);
        const std::string last =
            stem.substr(stem.rfind('.') == std::string::npos ? 0 : stem.rfind('.') + 1);
        for (const auto& name : {resName, resClass}) {
            if (sameText(name, stem.c_str()) || sameText(name, last.c_str())) found = info;
        }
    }
    // Taken before the list is freed, so the returned entry outlives the list.
    if (found) g_object_ref(found);
    g_list_free_full(all, g_object_unref);
    return GPtr<GAppInfo>(found);
}

// GDK's context when a display exists, a plain GIO one otherwise; the caller owns the returned
// reference.
GAppLaunchContext* launchContext() {
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context =
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                : g_app_launch_context_new();
    forgetCpuDrawing(context);
    return context;
}

// The child gets environmentForPrograms rather than this process's environment, and the current
// working directory; the vector is freed once the call returns.
bool spawn(gchar** argv, GSpawnFlags flags, GError** error) {
    gchar** environment = environmentForPrograms();
    const bool ok =
        g_spawn_async(nullptr, argv, environment, flags, nullptr, nullptr, nullptr, error);
    g_strfreev(environment);
    return ok;
}

// Frees error in every case, so a caller can pass its GError straight in and return the result.
bool reportLaunch(bool ok, GError* error, const std::string& what) {
    if (!ok) {
        HXLog("cannot open {}: {}", what, error ? error->message : "unknown error");
    }
    if (error) g_error_free(error);
    return ok;
}

// The login manager's own command, as an argument vector.
bool lockThroughLoginManager() {
    // Null-terminated; G_SPAWN_SEARCH_PATH finds loginctl through PATH.
    gchar* argv[] = {const_cast<gchar*>("loginctl"), const_cast<gchar*>("lock-session"), nullptr};
    GError* error = nullptr;
    const bool ok = spawn(argv, G_SPAWN_SEARCH_PATH, &error);
    return reportLaunch(ok, error, "loginctl lock-session");
}

}  // namespace

std::optional<Workspace::FrontApplication> GioWorkspace::frontApplication() {
    Display* display = x11::connection();
    if (!display) return std::nullopt;
    Window active = 0;
    x11::withoutErrors([&](Display* d) {
        const Atom property = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads one item of type WINDOW; Xlib stores format-32 data as unsigned long on every
        // platform, hence the cast below.
        if (XGetWindowProperty(d, DefaultRootWindow(d), property, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32) {
            active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) XFree(data);
    });
    // 0 covers no active window, a missing property and a failed read alike.
    if (active == 0) return std::nullopt;

    std::string resName, resClass;
    // The active window can close between the two requests; only when withoutErrors reports
    // success and some class part was read does the lookup go on.
    const bool ok = x11::withoutErrors([&](Display* d) {
        XClassHint hint{};
        if (XGetClassHint(d, active, &hint)) {
            if (hint.res_name) resName = hint.res_name;
            if (hint.res_class) resClass = hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    });
    if (!ok || (resName.empty() && resClass.empty())) return std::nullopt;

    FrontApplication app;
    // Prefers res_class: for WM_CLASS "files", "Files" this is "Files". name keeps it unless a
    // matching entry has a display name.
    app.wmClass = resClass.empty() ? resName : resClass;
    app.name = app.wmClass;
    if (auto entry = entryForClass(resName, resClass)) {
        const auto described = describe(entry.get());
        if (!described.name.empty()) app.name = described.name;
        app.categories = described.categories;
    }
    return app;
}

bool GioWorkspace::openURL(const std::string& url) {
    // An embedded NUL would cut c_str short; g_uri_is_valid needs an absolute URI, so a bare path
    // is refused without a log.
    if (url.find('\0') != std::string::npos ||
        !g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr))
        return false;
    GError* error = nullptr;
    GPtr<GAppLaunchContext> context(launchContext());
    const bool ok = g_app_info_launch_default_for_uri(url.c_str(), context.get(), &error);
    return reportLaunch(ok, error, url);
}

bool GioWorkspace::openInBrowser(const std::string& url) {
    // An address as a browser writes it: no blank or control character anywhere.
    const bool plain = std::none_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
    GUri* uri = plain ? g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr;
    const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
    const char* host = uri ? g_uri_get_host(uri) : nullptr;
    const bool web = scheme && host && *host &&
                     (g_ascii_strcasecmp(scheme, "http") == 0 ||
                      g_ascii_strcasecmp(scheme, "https") == 0);
    if (uri) g_uri_unref(uri);
    if (!web) {
        HXLog("not opened in the browser: not a web address");
        return false;
    }
    // The https handler opens http pages too.
    GPtr<GAppInfo> browser(g_app_info_get_default_for_type("x-scheme-handler/https", FALSE));
    if (!browser) {
        HXLog("no web browser to open a page in");
        return false;
    }
    // A one-node list on the stack, used only for the duration of this call.
    GList uris = {const_cast<char*>(url.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    GPtr<GAppLaunchContext> context(launchContext());
    const bool ok = g_app_info_launch_uris(browser.get(), &uris, context.get(), &error);
    return reportLaunch(ok, error, "a page in the browser");
}

bool GioWorkspace::openFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    GPtr<GFile> file(g_file_new_for_path(path.c_str()));
    if (!g_file_query_exists(file.get(), nullptr)) {
        HXLog("cannot open {}: no such file", path);
        return false;
    }
    char* uri = g_file_get_uri(file.get());
    GError* error = nullptr;
    GPtr<GAppLaunchContext> context(launchContext());
    const bool ok = g_app_info_launch_default_for_uri(uri, context.get(), &error);
    g_free(uri);
    return reportLaunch(ok, error, path);
}

bool GioWorkspace::launchApplication(const std::string& target) {
    if (target.empty() || target.find('\0') != std::string::npos) return false;
    GPtr<GAppInfo> info;
    // Three forms: an absolute path not ending in .desktop is an executable, an absolute .desktop
    // path is an entry file, and anything else is a desktop id such as "files.desktop".
    if (target.front() == '/' && !target.ends_with(".desktop")) {
        // A plain executable: started as the only argument, never through a shell.
        if (!g_file_test(target.c_str(), G_FILE_TEST_IS_EXECUTABLE) ||
            g_file_test(target.c_str(), G_FILE_TEST_IS_DIR)) {
            HXLog("cannot open {}: not an executable", target);
            return false;
        }
        // Without a shell, spaces or quotes in the path are part of the file name.
        gchar* argv[] = {const_cast<gchar*>(target.c_str()), nullptr};
        GError* error = nullptr;
        const bool ok = spawn(argv, G_SPAWN_DEFAULT, &error);
        return reportLaunch(ok, error, target);
    }
    if (target.front() == '/') {
        info.reset(G_APP_INFO(g_desktop_app_info_new_from_filename(target.c_str())));
    } else {
        info.reset(G_APP_INFO(g_desktop_app_info_new(target.c_str())));
    }
    if (!info) {
        HXLog("cannot open {}: no such application", target);
        return false;
    }
    GError* error = nullptr;
    GPtr<GAppLaunchContext> context(launchContext());
    // Started with no files.
    const bool ok = g_app_info_launch(info.get(), nullptr, context.get(), &error);
    return reportLaunch(ok, error, target);
}

bool GioWorkspace::showDesktop() {
    // EWMH client message to the root window: l[0] = 1 asks to enter show-desktop mode, and the
    // substructure masks are what the window manager listens on. The result is withoutErrors'
    // result.
    return x11::withoutErrors([](Display* d) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = DefaultRootWindow(d);
        event.xclient.message_type = XInternAtom(d, "_NET_SHOWING_DESKTOP", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    });
}

bool GioWorkspace::lockScreen() {
    // Without a session bus GIO would try to start one; go straight to the login manager.
    GDBusConnection* bus = nullptr;
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
        // Asynchronous with a 5000 ms timeout; lockScreen returns true at once, before the outcome
        // is known, and the callback falls back to loginctl on any error.
        g_dbus_connection_call(
            bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
            "org.freedesktop.ScreenSaver", "Lock", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr,
            [](GObject* source, GAsyncResult* result, gpointer) {
                GError* error = nullptr;
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (reply) {
                    g_variant_unref(reply);
                    return;
                }
                HXLog("the screensaver service did not lock: {}", error ? error->message : "");
                if (error) g_error_free(error);
                lockThroughLoginManager();
            },
            nullptr);
        g_object_unref(bus);
        return true;
    }
    return lockThroughLoginManager();
}

// Only entries g_app_info_should_show accepts, sorted by name bytewise; the stable sort keeps
// GIO's order among equal names.
std::vector<Workspace::InstalledApplication> GioWorkspace::installedApplications() {
    std::vector<InstalledApplication> apps;
    GList* all = g_app_info_get_all();
    for (GList* l = all; l; l = l->next) {
        auto* info = G_APP_INFO(l->data);
        if (g_app_info_should_show(info)) apps.push_back(describe(info));
    }
    g_list_free_full(all, g_object_unref);
    std::stable_sort(apps.begin(), apps.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    return apps;
}

}  // namespace mivora
