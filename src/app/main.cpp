#include <glib-unix.h>
#include <gtkmm.h>

#include <csignal>
#include <cstdio>

#include "core/Log.h"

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

    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr,
                     "mivora needs an X11 display: DISPLAY is not set or cannot be opened\n");
        return 1;
    }

    auto app = Gtk::Application::create("org.mivora.MivoraAI", Gio::APPLICATION_NON_UNIQUE);
    app->signal_startup().connect([app] {
        app->hold();  // no window yet: stay in the main loop until told to quit
        HXLog("MivoraAI {} started", MIVORA_VERSION);
    });
    app->signal_activate().connect([] {});
    app->signal_shutdown().connect([] { HXLog("MivoraAI stopped"); });

    g_unix_signal_add(SIGINT, quitOnSignal, app.get());
    g_unix_signal_add(SIGTERM, quitOnSignal, app.get());

    return app->run(argc, argv);
}
