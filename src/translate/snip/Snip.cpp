/*
 * Runs one snipping session over every monitor: startWithCompletion pictures each monitor, gives
 * each a window controller with its picture, and starts the mouse-move and right-button monitors
 * and the desktop and screen watches. Pointer moves make the controller whose window holds the
 * pointer main and key and keep its magnifier updated; a selection in progress keeps the current
 * controller. The session ends through stopWithImage, reached from a controller's end block, a
 * right press, a desktop or screen change, or an empty monitor list; it tears everything down
 * first and then hands the image, or null, to the completion. isSnapshotting_ keeps sessions from
 * overlapping.
 */
#include "translate/snip/Snip.h"

#include <gdk/gdk.h>

#include "core/Log.h"
#include "platform/ScreenCapture.h"
#include "platform/ScreenGeometry.h"
#include "translate/snip/GtkSnipWindow.h"

namespace mivora {

Snip& Snip::shared() {
    // Leaked on purpose: readers may ask during static destruction.
    static Snip* const instance = new Snip(Collaborators{
        InputMonitor::shared(),
        ScreenGeometry::shared(),
        ScreenCapture::shared(),
        DesktopEvents::shared(),
        [] { return std::make_unique<GtkSnipWindow>(); },
        [] {
            // Sends queued requests, such as the hides and ungrab done in stopWithImage, to the
            // display server before the completion runs.
            if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
        },
    });
    return *instance;
}

Snip::Snip(Collaborators collaborators) : c_(std::move(collaborators)) {}

Snip::~Snip() {
    // Nothing may call back into a session that is gone.
    mouseMoveMonitor_.reset();
    rightMouseDownMonitor_.reset();
    desktopSwitch_.reset();
    screenChange_.reset();
    // Closing the windows also releases the seat grab if one of them holds it.
    windowControllers_.clear();
}

// Built on first use in a session; stopWithImage drops it, so each session gets a new one.
PZEventMonitor& Snip::mouseMoveMonitor() {
    if (!mouseMoveMonitor_)
        mouseMoveMonitor_ = PZEventMonitor::bothMonitorWithEvent(
            kMouseMovedMask, [this](const PZEvent& event) { mouseMoved(&event); }, c_.input);
    return *mouseMoveMonitor_;
}

PZEventMonitor& Snip::rightMouseDownMonitor() {
    if (!rightMouseDownMonitor_)
        rightMouseDownMonitor_ = PZEventMonitor::bothMonitorWithEvent(
            kRightMouseDownMask, [this](const PZEvent&) { stop(); }, c_.input);
    return *rightMouseDownMonitor_;
}

void Snip::startWithCompletion(Completion completion) {
    // A second start while a session runs keeps the windows; a null completion is ignored and the
    // running one kept.
    if (isSnapshotting_) {
        if (!completion) return;
        // The caller replaced hears "no image" at once instead of never.
        auto replaced = std::exchange(completion_, std::move(completion));
        if (replaced) replaced(Glib::RefPtr<Gdk::Pixbuf>());
        return;
    }
    isSnapshotting_ = true;
    completion_ = std::move(completion);
    // Clears anything left over before the new windows are built.
    for (auto& controller : windowControllers_) controller->close();
    windowControllers_.clear();

    // Read once: pictures and controllers follow this order, so pictures[i] belongs to
    // monitors[i].
    const auto monitors = c_.geometry.monitors();
    // Every picture is taken before any capture window shows: none may show in another's
    // picture (mirrored monitors share a frame).
    std::vector<Glib::RefPtr<Gdk::Pixbuf>> pictures;
    for (const auto& screen : monitors)
        pictures.push_back(SnipWindowController::screenshot(screen, monitors, c_.capture));
    for (size_t i = 0; i < monitors.size(); ++i) {
        auto controller =
            std::make_shared<SnipWindowController>(c_.capture, c_.makeWindow, this);
        controller->setStartBlock([](SnipWindowController&) { HXLog("截图开始"); });
        // Any controller's end ends the whole session, closing the other monitors' windows too.
        controller->setEndBlock([this](SnipWindowController&, Glib::RefPtr<Gdk::Pixbuf> image) {
            HXLog("截图结束：{}", image ? "成功" : "失败");
            stopWithImage(std::move(image));
        });
        controller->captureWithScreen(monitors[i], monitors, pictures[i]);
        windowControllers_.push_back(std::move(controller));
    }
    // The monitors start only after every window exists, so the first move finds them all.
    mouseMoveMonitor().start();
    rightMouseDownMonitor().start();
    desktopSwitch_ = c_.desktop.watchDesktopSwitch(
        [this](const std::string& what) { screenChanged(what); });
    screenChange_ = c_.desktop.watchScreenChange(
        [this](const std::string& what) { screenChanged(what); });
    // Checked after the watches start, so stopWithImage drops those as well.
    if (windowControllers_.empty()) {
        // Nothing to drag on and nothing that would ever end the session.
        HXLog("no screen to snip");
        stopWithImage(Glib::RefPtr<Gdk::Pixbuf>());
        return;
    }
    // Places the pointer without waiting for a move, so the monitor under it gets the main window
    // and magnifier at once.
    mouseMoved(nullptr);
}

void Snip::stopWithImage(Glib::RefPtr<Gdk::Pixbuf> image) {
    // Cleared first: a stop during the teardown does nothing, and the completion may start a new
    // session.
    isSnapshotting_ = false;
    // A monitor or a watch may be running the handler that led here: it outlives its removal.
    mouseMoveMonitor_.reset();
    rightMouseDownMonitor_.reset();
    desktopSwitch_.reset();
    screenChange_.reset();
    for (auto& controller : windowControllers_) controller->close();
    windowControllers_.clear();
    // The next session chooses its main window afresh.
    currentMainWindowController_.reset();
    if (c_.flush) c_.flush();
    // Dropped before the call: a completion may start the next session, with its own.
    const Completion completion = std::exchange(completion_, nullptr);
    if (completion) completion(std::move(image));
}

void Snip::stop() {
    // Does nothing outside a session.
    if (isSnapshotting_) stopWithImage(Glib::RefPtr<Gdk::Pixbuf>());
}

void Snip::screenChanged(const std::string& notification) {
    HXLog("屏幕改变 {}", notification);
    stop();
}

bool Snip::holds(const SnipWindowController& controller, ScreenGeometry::Point pointer) {
    // A controller without a window never holds the pointer.
    return controller.window() && controller.window()->frame().contains(pointer);
}

void Snip::showFocus(SnipWindowController& controller, ScreenGeometry::Point pointer) {
    if (auto* vc = controller.snipViewController()) vc->showAndUpdateFocusView(pointer);
}

void Snip::mouseMoved(const PZEvent*) {
    // The pointer comes from the geometry, not the event, so mouseMoved(nullptr) works the same.
    const auto pointer = c_.geometry.pointerLocation();
    if (!pointer) return;
    auto current = currentMainWindowController_.lock();
    // With no current controller the first window holding the pointer becomes current; over a gap
    // between monitors nothing happens until a later move.
    if (!current) {
        for (const auto& controller : windowControllers_) {
            if (!holds(*controller, *pointer)) continue;
            currentMainWindowController_ = controller;
            controller->window()->makeKeyAndOrderFront();
            showFocus(*controller, *pointer);
            return;
        }
        return;
    }
    const auto* vc = current->snipViewController();
    if (holds(*current, *pointer) || (vc && vc->isStart())) {
        // A selection stays on its screen, and so does its magnifier.
        showFocus(*current, *pointer);
    } else {
        std::shared_ptr<SnipWindowController> found;
        for (const auto& controller : windowControllers_) {
            if (holds(*controller, *pointer)) {
                found = controller;
                break;
            }
        }
        // When no other window holds the pointer either, the current one stays and its magnifier
        // still follows.
        if (found) {
            // The old screen's magnifier is hidden before the switch.
            if (auto* old = current->snipViewController()) old->hiddenFocusView();
            current = found;
            currentMainWindowController_ = found;
            found->window()->makeKeyAndOrderFront();
        }
        showFocus(*current, *pointer);
    }
    // A broken grab clears the holder, so every move tries to take it again until it succeeds.
    if (current->window() && !current->window()->isMainAndKey()) {
        HXLog("设置 main window");
        current->window()->makeKeyAndOrderFront();
    }
}

}  // namespace mivora
