#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/ui/Color.h"
#include "platform/ScreenGeometry.h"

namespace mivora {

class TranslateView;
class TranslateViewWindow;

// The small floating window of the selection-translate button: borderless, above the other
// windows, never taking the keyboard focus or activating the application, so keystrokes stay
// with the application the user selected in; a click still reaches the button. Its content is
// the rounded button view, the button 5 px inside each edge; its size is the view's. Main loop
// only.
class TranslateWindow {
  public:
    using Rect = ScreenGeometry::Rect;
    using Point = ScreenGeometry::Point;

    struct ButtonStyle {
        Color background;
        std::optional<Color> border;  // none: no border colour set
        double borderWidth = 0;
        bool operator==(const ButtonStyle&) const = default;
    };

    virtual ~TranslateWindow() = default;

    // A press of the button runs action.
    virtual void setButtonAction(std::function<void()> action) = 0;
    virtual void setButtonStyle(const ButtonStyle& style) = 0;
    // The button view's hidden flag; the window itself stays as it is.
    virtual void setButtonHidden(bool hidden) = 0;
    virtual bool isButtonHidden() const = 0;

    // In GDK coordinates.
    virtual Rect frame() const = 0;
    virtual void setFrameTopLeftPoint(Point topLeft) = 0;
    // On screen above the others, without taking the focus.
    virtual void orderFront() = 0;
    // Unmapped: a hidden window left mapped would still take the clicks over it.
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;

    // Shows the translate view in place of the button view. While it hosts the view the window
    // accepts the keyboard focus; with the button alone it never takes it. The answer is the
    // window as the view's controller sizes, moves and closes it (held by this window; keep it
    // weakly), or none when the view cannot be hosted here.
    virtual std::shared_ptr<TranslateViewWindow> hostTranslateView(TranslateView& view) = 0;
    // Brings the window front and asks for the keyboard focus; whether the window has it.
    virtual bool makeKeyAndOrderFront() = 0;
    // Whether the window has the keyboard focus.
    virtual bool isKeyWindow() const = 0;
};

}  // namespace mivora
