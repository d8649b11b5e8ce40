#include <glib-unix.h>
#include <gtkmm.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/AppDelegate.h"
#include "app/DesktopSteps.h"
#include "app/SingleInstance.h"
#include "core/Log.h"
#include "core/storage/Paths.h"
#include "platform/linux/WebKitModule.h"
#include "platform/linux/CpuDrawing.h"

namespace {

gboolean quitOnSignal(gpointer data) {
    HXLog("signal received, quitting");
    static_cast<Gtk::Application*>(data)->quit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    // A peer that closes its socket must not end the application.
    std::signal(SIGPIPE, SIG_IGN);

    mivora::preferCpuDrawing();
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr,
                     "mivora needs an X11 display: DISPLAY is not set or cannot be opened\n");
        return 1;
    }

    // Uniqueness is ours rather than the session bus's: there may be no bus at all.
    auto app = Gtk::Application::create("org.mivora.MivoraAI", Gio::APPLICATION_NON_UNIQUE);
    mivora::SingleInstance instance(mivora::SingleInstance::defaultName());
    if (!instance.claim([app] { app->activate(); })) {
        HXLog("MivoraAI is already running; asked it to come forward");
        return 0;
    }
    std::unique_ptr<mivora::AppDelegate> delegate;
    app->signal_startup().connect([app, &delegate] {
        app->hold();  // the home window may be closed: stay until told to quit
        // Before anything makes the data folder's files anew.
        const bool moved = mivora::Paths::moveFromOldDocuments();
        delegate = std::make_unique<mivora::AppDelegate>(mivora::desktopSteps(app));
        delegate->applicationDidFinishLaunching();
        // The web engine's libraries load on a helper thread while the home window maps, ready
        // for its first page. Not sooner: the launch's own library loads (GIO modules, image
        // loaders) would wait for them.
        mivora::startLoadingWebKitModule();
        if (moved) HXLog("files moved to {}", mivora::Paths::documents().string());
        HXLog("MivoraAI {} started", MIVORA_VERSION);
    });
    app->signal_activate().connect([&delegate] {
        // The first activation comes with the launch; later ones are a second launch.
        static bool launched = false;
        if (!std::exchange(launched, true) || !delegate) return;
        HXLog("opened again: the home window comes forward");
        mivora::HomeWindowController* home = delegate->homeWc();
        delegate->applicationShouldHandleReopen(home && home->window().get_visible());
        if (home) home->makeKeyAndOrderFront();
    });
    app->signal_shutdown().connect([] { HXLog("MivoraAI stopped"); });

    g_unix_signal_add(SIGINT, quitOnSignal, app.get());
    g_unix_signal_add(SIGTERM, quitOnSignal, app.get());

    return app->run(argc, argv);
}
