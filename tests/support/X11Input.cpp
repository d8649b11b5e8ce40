/*
 * Helpers for GTK tests on an X display. runUntil turns the default main context until a condition
 * holds. showFocused maps a window and gives it X input focus directly.
 */
#include "support/X11Input.h"

#include <gdk/gdkx.h>
#include <glib.h>

namespace mivora::test {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return waitUntil(
        done, [] { return g_main_context_iteration(nullptr, FALSE) != FALSE; }, limit);
}

bool showFocused(Gtk::Window& window) {
    window.show_all();
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    if (!runUntil([&] {
            GdkWindow* w = gtk_widget_get_window(widget);
            return w && gdk_window_is_viewable(w);
        }))
        return false;
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    // The error trap keeps any X error from XSetInputFocus from aborting the test. XSync makes
    // such an error arrive while the trap is still pushed.
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(gdkWindow),
                   RevertToParent, CurrentTime);
    XSync(gdk_x11_display_get_xdisplay(display), False);
    gdk_x11_display_error_trap_pop_ignored(display);
    // Success is judged by GTK reporting toplevel focus, not by the X call itself.
    return runUntil([&] { return window.has_toplevel_focus(); });
}

}  // namespace mivora::test
