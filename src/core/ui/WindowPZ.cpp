#include "core/ui/WindowPZ.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace mivora::pz {

namespace {

// GTK applies a move or resize of a shown window later, on its main loop, and reports it through
// a configure event. Until then the window answers its old geometry, so two setters in a row
// (setCenterX then setCenterY) would undo each other. The requested geometry is kept on the
// window and answered until the next configure event.
constexpr const char* kPendingKey = "mivora-pending-frame";
constexpr const char* kWatchKey = "mivora-frame-watch";

struct Placement {
    int x, y, width, height;
};

gboolean onConfigure(GtkWidget* widget, GdkEvent*, gpointer) {
    g_object_set_data(G_OBJECT(widget), kPendingKey, nullptr);
    return FALSE;
}

// The bottom of the primary monitor in GTK's coordinates: the line where screen y is zero.
int screenBottom(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) return 0;
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    return r.y + r.height;
}

Placement currentGeometry(GtkWindow* window) {
    if (auto* pending = static_cast<Placement*>(g_object_get_data(G_OBJECT(window), kPendingKey))) {
        return *pending;
    }
    Placement g{};
    gtk_window_get_position(window, &g.x, &g.y);
    gtk_window_get_size(window, &g.width, &g.height);
    return g;
}

int pixels(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

FrameRect frameOf(const Gtk::Window& window) {
    auto* w = const_cast<GtkWindow*>(window.gobj());
    const Placement g = currentGeometry(w);
    return FrameRect(g.x, screenBottom(w) - (g.y + g.height), g.width, g.height);
}

void setFrame(Gtk::Window& window, const FrameRect& frame) {
    GtkWindow* w = window.gobj();
    Placement g{};
    g.width = std::max(1, pixels(frame.width()));
    g.height = std::max(1, pixels(frame.height()));
    g.x = pixels(frame.x());
    g.y = screenBottom(w) - pixels(frame.y()) - g.height;

    if (!g_object_get_data(G_OBJECT(w), kWatchKey)) {
        g_signal_connect(w, "configure-event", G_CALLBACK(onConfigure), nullptr);
        g_object_set_data(G_OBJECT(w), kWatchKey, GINT_TO_POINTER(1));
    }
    gtk_window_move(w, g.x, g.y);
    gtk_window_resize(w, g.width, g.height);
    g_object_set_data_full(G_OBJECT(w), kPendingKey, new Placement(g),
                           [](gpointer p) { delete static_cast<Placement*>(p); });
    gtk_widget_queue_draw(GTK_WIDGET(w));
}

}  // namespace mivora::pz
