#pragma once

#include <optional>
#include <vector>

namespace mivora {

// The monitors and the pointer. Two coordinate systems meet here: GDK's, with the origin at the
// top left of the whole screen and y growing downwards, and the one the application's layout
// rules are written in, with the origin at the bottom left of the primary monitor and y growing
// upwards. Rectangles are converted in exactly one place, toTopLeft/toBottomLeft below.
class ScreenGeometry {
  public:
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Rect&) const = default;
        bool contains(Point p) const {
            return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
        }
    };
    // A monitor in GDK coordinates (logical pixels: a monitor at scale 2 shows each of them as
    // two by two device pixels).
    struct Monitor {
        Rect frame;
        bool primary = false;
        // The part of the frame that panels and docks leave to windows; the desktop reports it.
        // Empty (a list made by hand) stands for the whole frame: see usableArea().
        Rect workArea{};
        int scale = 1;  // device pixels per logical pixel, a whole number
        bool operator==(const Monitor&) const = default;
        Rect usableArea() const {
            return workArea.width > 0 && workArea.height > 0 ? workArea : frame;
        }
    };

    virtual ~ScreenGeometry() = default;

    virtual std::vector<Monitor> monitors() const = 0;
    // The pointer in GDK coordinates; nullopt when it cannot be read.
    virtual std::optional<Point> pointerLocation() const = 0;
    // Whether a window manager runs that maximises windows when asked. Without one a window
    // has to be placed over the work area by hand.
    virtual bool windowManagerMaximizes() const { return false; }

    // The monitor under the pointer, else the primary one, else the first; nullopt without any.
    std::optional<Monitor> screenUnderPointer() const;

    // Pure helpers over a monitor list.
    // The monitor holding the point, else the primary one, else the first.
    static std::optional<Monitor> monitorAt(const std::vector<Monitor>& monitors, Point p);
    static std::optional<Monitor> primaryOf(const std::vector<Monitor>& monitors);
    // A rectangle from bottom-left (primary monitor) coordinates to GDK's, and back. With no
    // monitor at all the primary monitor is taken as empty at the origin.
    static Rect toTopLeft(const Rect& bottomLeft, const std::vector<Monitor>& monitors);
    static Rect toBottomLeft(const Rect& topLeft, const std::vector<Monitor>& monitors);

    // The process-wide instance: the GDK display unless a test installed its own.
    static ScreenGeometry& shared();
    static void setShared(ScreenGeometry* geometry);
};

}  // namespace mivora
