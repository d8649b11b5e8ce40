/*
 * Reads and writes a widget's frame in its parent's coordinates. Inside a GtkFixed the frame comes
 * from the Fixed's recorded child position and the requested size; elsewhere it comes from the
 * last allocation. setFrame compares against frameOf and writes only the size request or the Fixed
 * position where they differ.
 */
#include "core/ui/ViewFrame.h"

#include <gtk/gtk.h>
#include <gtkmm/fixed.h>

#include <algorithm>
#include <cmath>

namespace mivora::frame {

namespace {

GtkFixed* fixedParent(const Gtk::Widget& view) {
    GtkWidget* parent = gtk_widget_get_parent(const_cast<GtkWidget*>(view.gobj()));
    return parent && GTK_IS_FIXED(parent) ? GTK_FIXED(parent) : nullptr;
}

int pixels(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

bool isFlipped(const Gtk::Widget&) {
    return true;
}

FrameRect frameOf(const Gtk::Widget& view) {
    auto* widget = const_cast<GtkWidget*>(view.gobj());
    if (GtkFixed* fixed = fixedParent(view)) {
        // What the Fixed will allocate: its recorded position and the child's minimum size,
        // both current right after a change. A hidden widget asks for nothing, so its size
        // request stands in.
        int x = 0;
        int y = 0;
        gtk_container_child_get(GTK_CONTAINER(fixed), widget, "x", &x, "y", &y, nullptr);
        GtkRequisition minimum{};
        gtk_widget_get_preferred_size(widget, &minimum, nullptr);
        int width = -1;
        int height = -1;
        gtk_widget_get_size_request(widget, &width, &height);
        // For example, a size request of -1 by 40 with a minimum of 80 by 24 gives 80 by 40.
        return FrameRect(x, y, std::max(width, minimum.width), std::max(height, minimum.height),
                         isFlipped(view));
    }
    GtkAllocation a{};
    gtk_widget_get_allocation(widget, &a);
    return FrameRect(a.x, a.y, a.width, a.height, isFlipped(view));
}

void setFrame(Gtk::Widget& view, const FrameRect& frame) {
    const FrameRect current = frameOf(view);
    if (frame.width() != current.width() || frame.height() != current.height()) {
        // Negative sizes become 0 and values are rounded, so 10.5 becomes 11.
        view.set_size_request(std::max(0, pixels(frame.width())),
                              std::max(0, pixels(frame.height())));
    }
    if (frame.x() != current.x() || frame.y() != current.y()) {
        // Outside a Fixed the position cannot be set, so a changed x or y is dropped.
        if (GtkFixed* fixed = fixedParent(view)) {
            gtk_fixed_move(fixed, view.gobj(), pixels(frame.x()), pixels(frame.y()));
        }
    }
}

}  // namespace mivora::frame
