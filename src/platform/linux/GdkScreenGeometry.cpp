/*
 * Answers screen geometry questions from GDK's default display: each monitor's frame, work area,
 * primary flag and scale, the default seat's pointer position, and whether the window manager
 * advertises both maximize states. Nothing is cached; each call reads GDK afresh and gives an
 * empty list, nullopt or false when there is no default display.
 */
#include "platform/linux/GdkScreenGeometry.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>

namespace mivora {

std::vector<ScreenGeometry::Monitor> GdkScreenGeometry::monitors() const {
    std::vector<Monitor> list;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return list;
    // May be null when no monitor is marked primary; then no entry is flagged primary.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle r{};
        gdk_monitor_get_geometry(monitor, &r);
        GdkRectangle w{};
        gdk_monitor_get_workarea(monitor, &w);
        // Order: frame, primary flag, work area (the frame less what panels reserve), scale. The
        // scale is clamped so a reported 0 becomes 1.
        list.push_back({{double(r.x), double(r.y), double(r.width), double(r.height)},
                        monitor == primary,
                        {double(w.x), double(w.y), double(w.width), double(w.height)},
                        std::max(1, gdk_monitor_get_scale_factor(monitor))});
    }
    return list;
}

std::optional<ScreenGeometry::Point> GdkScreenGeometry::pointerLocation() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    int x = 0, y = 0;
    // No screen is asked for; x and y are the pointer's position in the default display's
    // coordinates.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return Point{double(x), double(y)};
}

bool GdkScreenGeometry::windowManagerMaximizes() const {
    GdkDisplay* display = gdk_display_get_default();
    // The hints live on an X11 root window, so any other kind of display answers false.
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    // The root window's _NET_SUPPORTED, as long as the manager that set it still runs.
    return gdk_x11_screen_supports_net_wm_hint(
               gdk_display_get_default_screen(display),
               gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           gdk_x11_screen_supports_net_wm_hint(
               gdk_display_get_default_screen(display),
               gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

}  // namespace mivora
