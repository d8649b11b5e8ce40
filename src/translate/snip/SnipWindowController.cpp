/*
 * Owns one monitor's capture window and the view controller that draws the selection on it.
 * captureWithScreen takes a screenshot unless one is given and closes any earlier window. It then
 * makes a new window through the factory and gives it a fresh view controller holding the screen,
 * the window, the picture and two callbacks. Those callbacks reach back through a weak reference
 * and run startBlock_ or endBlock_ only while this controller still exists. The destructor hides
 * the window and detaches it from its view controller before either is destroyed.
 */
#include "translate/snip/SnipWindowController.h"

#include "core/Log.h"
#include "platform/ScreenCapture.h"
#include "translate/snip/SnipGeometry.h"

namespace mivora {

SnipWindowController::SnipWindowController(ScreenCapture& capture, MakeWindow makeWindow,
                                           Snip* session)
    : capture_(capture), makeWindow_(std::move(makeWindow)), session_(session) {}

SnipWindowController::~SnipWindowController() {
    close();
    // The window goes first: it must not draw a view controller that is gone.
    if (window_) window_->setContentViewController(nullptr);
    window_.reset();
}

Glib::RefPtr<Gdk::Pixbuf> SnipWindowController::screenshot(
    const ScreenGeometry::Monitor& screen, const std::vector<ScreenGeometry::Monitor>& all,
    ScreenCapture& capture) {
    // For the log: the rectangle from the primary monitor's top left, y downwards.
    const auto f = SnipGeometry::globalFrame(screen, all);
    // With no primary monitor h0 is 0, so the logged y comes out negative.
    const auto primary = ScreenGeometry::primaryOf(all);
    const double h0 = primary ? primary->frame.height : 0;
    // The logged y is measured from the other edge: with a 1080-high primary and a frame at y 100,
    // 500 high, it is 1080 - 100 - 500 = 480.
    HXLog("screenshot: {{{{{}, {}}}, {{{}, {}}}}}", f.x, h0 - f.y - f.height, f.width, f.height);
    auto picture = capture.capture(screen);
    if (!picture) HXLog("the screen could not be read");
    return picture;
}

void SnipWindowController::captureWithScreen(const ScreenGeometry::Monitor& screen,
                                             const std::vector<ScreenGeometry::Monitor>& all,
                                             Glib::RefPtr<Gdk::Pixbuf> picture) {
    // Without a picture one is taken now; if the screen cannot be read the view controller gets a
    // null image.
    if (!picture) picture = screenshot(screen, all, capture_);
    close();
    if (window_) window_->setContentViewController(nullptr);
    window_ = makeWindow_();
    window_->setSession(session_);
    viewController_ = std::make_unique<SnipViewController>();
    auto& vc = *viewController_;
    vc.setScreen(screen, all);
    vc.setWindow(window_.get());
    vc.setImage(std::move(picture));
    vc.setStartBlock([weak = weak_from_this()] {
        const auto self = weak.lock();
        // Nothing happens once the controller is gone or when no start block is set.
        if (self && self->startBlock_) self->startBlock_(*self);
    });
    // Kept alive while the callback runs: it ends the session, which drops this controller.
    vc.setEndBlock([weak = weak_from_this()](Glib::RefPtr<Gdk::Pixbuf> image) {
        const auto self = weak.lock();
        if (!self) return;
        // A copy, so the call runs to its end even if the callback replaces or clears endBlock_.
        const EndBlock end = self->endBlock_;
        if (end) end(*self, std::move(image));
    });
    // The window gets its content before it is placed and brought forward.
    window_->setContentViewController(&vc);
    window_->setFrame(screen.frame);
    window_->orderFront();
}

void SnipWindowController::close() {
    // Before the first capture there is no window, and nothing happens.
    if (window_) window_->close();
}

}  // namespace mivora
