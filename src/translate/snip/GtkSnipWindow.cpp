/*
 * Implements the snip window with a GTK popup holding one drawing area: setFrame positions and
 * sizes both, draw events go to the content controller, and left-button and motion events go to it
 * in root coordinates. Making the window main and key asks for a seat grab of pointer and
 * keyboard; when the window is not viewable yet, the map event takes it, and a broken grab clears
 * the holder so a later makeKeyAndOrderFront tries again. The file-wide holder names the window
 * that owns the grab, so at most one window is main and key, and close ungrabs only from that
 * window.
 */
#include "translate/snip/GtkSnipWindow.h"

#include <cairomm/context.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "translate/snip/SnipViewController.h"

namespace mivora {

namespace {

// The window of ours that holds the seat's grab; there is one seat.
GtkSnipWindow* holder = nullptr;

// Rounds to the nearest integer, halves away from zero: 10.5 gives 11 and -10.5 gives -11.
int whole(double v) {
    return static_cast<int>(std::lround(v));
}

// Only the failure log line of grab uses this text.
const char* grabText(GdkGrabStatus status) {
    switch (status) {
        case GDK_GRAB_ALREADY_GRABBED:
            return "another program holds it";
        case GDK_GRAB_INVALID_TIME:
            return "invalid time";
        case GDK_GRAB_NOT_VIEWABLE:
            return "the window is not viewable";
        case GDK_GRAB_FROZEN:
            return "frozen by another grab";
        default:
            return "failed";
    }
}

}  // namespace

GtkSnipWindow::GtkSnipWindow() {
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    // GTK owns toplevel windows; this extra reference keeps window_ valid until the destructor's
    // unref, after gtk_widget_destroy.
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), "Snip");
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
    // The drawing area paints the whole surface, so GTK draws no theme background under it.
    gtk_widget_set_app_paintable(window_, TRUE);
    // Input handlers connect to the window, not to the area; only draw goes to the area.
    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                       GDK_STRUCTURE_MASK);
    area_ = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window_), area_);
    gtk_widget_show(area_);
    // this is the handler data; the destructor disconnects every handler by it.
    g_signal_connect(area_, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(onButton), this);
    g_signal_connect(window_, "button-release-event", G_CALLBACK(onButton), this);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKey), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(onMap), this);
    g_signal_connect(window_, "grab-broken-event", G_CALLBACK(onGrabBroken), this);
    // The cursor can only be set once the window is realised and has a GdkWindow; the GdkWindow
    // keeps its own reference, so this one is dropped at once.
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                         GdkCursor* cursor =
                             gdk_cursor_new_for_display(gtk_widget_get_display(w), GDK_CROSSHAIR);
                         gdk_window_set_cursor(gtk_widget_get_window(w), cursor);
                         g_object_unref(cursor);
                     }),
                     nullptr);
}

GtkSnipWindow::~GtkSnipWindow() {
    // Closing first ungrabs and clears holder, so holder never names a destroyed window.
    close();
    // GTK keeps the widget alive while one of its signals runs: destroying it from inside one
    // of our handlers is safe, as long as no handler of ours runs for it afterwards.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(area_, this);
    gtk_widget_destroy(window_);
    // Drops the reference taken by g_object_ref_sink in the constructor.
    g_object_unref(window_);
}

void GtkSnipWindow::setFrame(const ScreenGeometry::Rect& frame) {
    // frame_ keeps the given values unrounded; GTK gets rounded ones, at least 1 wide and high, so
    // a width of 0.4 becomes 1.
    frame_ = frame;
    gtk_window_move(GTK_WINDOW(window_), whole(frame.x), whole(frame.y));
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, whole(frame.width)),
                      std::max(1, whole(frame.height)));
    gtk_widget_set_size_request(area_, std::max(1, whole(frame.width)),
                                std::max(1, whole(frame.height)));
}

void GtkSnipWindow::setContentViewController(SnipViewController* controller) {
    // The controller is not owned; a redraw is queued so the new one paints.
    controller_ = controller;
    gtk_widget_queue_draw(area_);
}

void GtkSnipWindow::setNeedsDisplay() {
    gtk_widget_queue_draw(area_);
}

void GtkSnipWindow::orderFront() {
    gtk_widget_show(window_);
}

void GtkSnipWindow::makeKeyAndOrderFront() {
    // Set before showing, so the map event takes the grab when the window is not viewable yet.
    wantsGrab_ = true;
    gtk_widget_show(window_);
    GdkWindow* w = gtk_widget_get_window(window_);
    // Not viewable yet: the map event takes the grab.
    if (w && gdk_window_is_viewable(w)) grab();
}

void GtkSnipWindow::grab() {
    GdkWindow* w = gtk_widget_get_window(window_);
    // A second grab by the holder is skipped; a grab by another window of ours takes the seat from
    // it and holder moves here.
    if (!w || holder == this) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    if (!seat) return;
    // The window's crosshair stays the cursor during the grab.
    GdkCursor* cursor = gdk_window_get_cursor(w);
    const GdkGrabStatus status = gdk_seat_grab(
        seat, w, GdkSeatCapabilities(GDK_SEAT_CAPABILITY_ALL_POINTING | GDK_SEAT_CAPABILITY_KEYBOARD),
        FALSE, cursor, nullptr, nullptr, nullptr);
    if (status != GDK_GRAB_SUCCESS) {
        HXLog("the capture window could not take the pointer and keyboard: {}",
              grabText(status));
        return;
    }
    // Set only on success: after a failure isMainAndKey stays false and a later
    // makeKeyAndOrderFront asks again.
    holder = this;
}

bool GtkSnipWindow::isMainAndKey() const {
    // True only after a successful grab not since broken or closed; being shown is not enough.
    return holder == this;
}

void GtkSnipWindow::released() {
    // No ungrab: the grab is already gone when this runs.
    if (holder == this) holder = nullptr;
}

void GtkSnipWindow::close() {
    // Cleared so a map event after close takes no grab.
    wantsGrab_ = false;
    if (holder == this) {
        holder = nullptr;
        if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_)))
            gdk_seat_ungrab(seat);
    }
    gtk_widget_hide(window_);
}

bool GtkSnipWindow::isVisible() const {
    return gtk_widget_get_visible(window_);
}

int GtkSnipWindow::onDraw(GtkWidget*, void* cr, void* data) {
    auto* self = static_cast<GtkSnipWindow*>(data);
    // FALSE without a controller lets GTK's default drawing run.
    if (!self->controller_) return FALSE;
    // The wrapper does not take ownership of the cairo context; GTK owns it.
    const auto context =
        Cairo::RefPtr<Cairo::Context>(new Cairo::Context(static_cast<cairo_t*>(cr), false));
    self->controller_->draw(context);
    return TRUE;
}

// The handlers below call into the session last: it may destroy this window.
int GtkSnipWindow::onButton(GtkWidget*, void* raw, void* data) {
    auto* self = static_cast<GtkSnipWindow*>(data);
    const auto* event = static_cast<GdkEventButton*>(raw);
    SnipViewController* vc = self->controller_;
    // Only the left button is handled; other buttons go on to GTK. A double-click event is
    // consumed but reaches neither call.
    if (!vc || event->button != 1) return FALSE;
    // Root coordinates, so a release past this window's edge, delivered here by the grab, still
    // gives a global point.
    const ScreenGeometry::Point at{event->x_root, event->y_root};
    if (event->type == GDK_BUTTON_PRESS)
        vc->mouseDown(at);
    else if (event->type == GDK_BUTTON_RELEASE)
        vc->mouseUp(at);
    return TRUE;
}

int GtkSnipWindow::onMotion(GtkWidget*, void* raw, void* data) {
    auto* self = static_cast<GtkSnipWindow*>(data);
    const auto* event = static_cast<GdkEventMotion*>(raw);
    SnipViewController* vc = self->controller_;
    // Only motion with the left button held reaches the controller; FALSE lets the event go on in
    // every case.
    if (vc && (event->state & GDK_BUTTON1_MASK)) vc->mouseDragged({event->x_root, event->y_root});
    return FALSE;
}

int GtkSnipWindow::onKey(GtkWidget*, void* raw, void* data) {
    auto* self = static_cast<GtkSnipWindow*>(data);
    // keyDown's answer decides whether the key stops here or goes on to GTK.
    return self->keyDown(static_cast<GdkEventKey*>(raw)->keyval) ? TRUE : FALSE;
}

int GtkSnipWindow::onMap(GtkWidget*, void*, void* data) {
    auto* self = static_cast<GtkSnipWindow*>(data);
    // Grabs only when makeKeyAndOrderFront asked and close has not cleared the request since.
    if (self->wantsGrab_) self->grab();
    return FALSE;
}

int GtkSnipWindow::onGrabBroken(GtkWidget*, void*, void* data) {
    // Another program took the seat, or the window went away: the next mouse move asks again.
    static_cast<GtkSnipWindow*>(data)->released();
    return FALSE;
}

}  // namespace mivora
