/*
 * Runs the selection-translate button. selectionTranslate checks the network and snipping,
 * replaces the window and its view controller, then reads the selection asynchronously. The read's
 * callback requires a live controller, a current button, a selection changed since the mark set by
 * selectionBegan, and text within the length limit. Only then does it store the text and show the
 * button at the pointer. A click returns through DelegateLink to souSuoClick, which opens the
 * result panel with the stored text.
 */
#include "translate/button/TranslateWindowController.h"

#include "core/Log.h"
#include "core/ValidUtf8.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/ScreenGeometry.h"
#include "translate/button/TransSouSuoViewController.h"
#include "translate/button/TranslateButtonPlacement.h"
#include "translate/region/RegionResultPanel.h"
#include "translate/Configuration.h"
#include "translate/view/TranslateViewController.h"

namespace mivora {

// Held in a shared_ptr only so button view controllers can keep it as a weak delegate; it calls
// back into its owner by reference.
struct TranslateWindowController::DelegateLink : TransSouSuoViewControllerDelegate {
    explicit DelegateLink(TranslateWindowController& o) : owner(o) {}
    void souSuoClick() override { owner.souSuoClick(); }
    TranslateWindowController& owner;
};

TranslateWindowController::TranslateWindowController(Collaborators collaborators)
    : c_(std::move(collaborators)),
      window_(c_.makeWindow()),
      delegateLink_(std::make_shared<DelegateLink>(*this)),
      selectionMark_(c_.clipboard.selectionChangeCount()) {}

// Button views still waiting for their hide outlive the controller; their clicks reach nothing.
TranslateWindowController::~TranslateWindowController() {
    *alive_ = false;
    if (window_) window_->orderOut();
}

void TranslateWindowController::selectionBegan() {
    selectionMark_ = c_.clipboard.selectionChangeCount();
}

bool TranslateWindowController::selectionChangedSinceMark() {
    const auto now = c_.clipboard.selectionChangeCount();
    // A display that cannot tell counts every read as new.
    const bool changed = !now || !selectionMark_ || *now != *selectionMark_;
    // The mark moves even when nothing changed, so each read is compared with the last read or
    // press. Example: mark 7, now 7 gives unchanged; mark 7, now 8 gives changed.
    selectionMark_ = now;
    return changed;
}

void TranslateWindowController::selectionTranslate() {
    // A missing reachability check counts as reachable.
    if (c_.networkReachable && !c_.networkReachable()) {
        if (c_.toast) c_.toast(c_.localized ? c_.localized(kNoNetwork) : kNoNetwork, kToastSeconds);
        return;
    }
    // The front application is remembered even when a snip then stops the offer.
    saveFrontmostApplication();
    if (c_.isSnapshotting && c_.isSnapshotting()) return;

    // The previous button leaves the screen with its window.
    if (window_) window_->orderOut();
    // The new window is shared with the new view controller, which styles and hides it.
    window_ = c_.makeWindow();
    auto vc = std::make_shared<TransSouSuoViewController>(window_, c_.dispatch, c_.appearance,
                                                          c_.themeColorName);
    vc->setDelegate(delegateLink_);
    vc->loadView();
    vc->viewDidLoad();
    contentViewController_ = vc;

    c_.clipboard.readSelection(
        [this, alive = std::weak_ptr<bool>(alive_), vc](std::optional<std::string> text) {
            if (!alive.lock()) return;
            // A newer selection replaced this button while its text was read; its own read
            // decides.
            if (vc != contentViewController_) return;
            if (!selectionChangedSinceMark()) {
                HXLog("selection unchanged since the drag began: no button");
                return;
            }
            if (!text || text->empty()) return;
            // Measured before anything lays it out; neither kept nor logged.
            if (utf8PrefixBytes(*text, kMaxSelectionChars) < text->size()) {
                HXLog("selection of more than {} characters ({} bytes): no button",
                      kMaxSelectionChars, text->size());
                return;
            }
            contentText_ = *text;
            // Unhides the view and starts its 2.5 s hide; the window is then placed and mapped.
            vc->show();
            ensureShowAtMouseLocation();
        });
}

void TranslateWindowController::showAtMouseLocation() {
    // Set even when no pointer or screen is found and nothing is shown.
    hadShow_ = true;
    const auto pointer = c_.geometry.pointerLocation();
    if (!pointer) return;
    // The window's current size feeds the clamp, so a window wider than the work area ends at the
    // right-edge limit.
    const auto frame = window_->frame();
    const auto topLeft = TranslateButtonPlacement::topLeft(c_.geometry.monitors(), *pointer,
                                                           frame.width, frame.height);
    if (!topLeft) return;
    // Placed before it maps, so it never shows where it stood before.
    window_->setFrameTopLeftPoint(*topLeft);
    window_->orderFront();
}

void TranslateWindowController::saveFrontmostApplication() {
    auto front = c_.workspace.frontApplication();
    // An empty own class turns the check off, so every front application is remembered.
    if (front && !c_.ownWmClass.empty() && front->wmClass == c_.ownWmClass) return;
    lastFrontmostApplication_ = std::move(front);
}

void TranslateWindowController::souSuoClick() {
    // Nothing happens before a selection is stored, or without a panel source.
    if (contentText_.empty() || !c_.resultPanel) return;
    auto& panel = c_.resultPanel();
    panel.showWindow(kSelectionMode, false);
    panel.setRpdText(contentText_);
    panel.beginTranslators();
}

void TranslateWindowController::activeLastFrontmostApplication() {
    lastFrontmostApplication_.reset();
}

void TranslateWindowController::hidden() {
    window_->orderOut();
}

void TranslateWindowController::inputTranslate() {
    saveFrontmostApplication();
    if (c_.isSnapshotting && c_.isSnapshotting()) return;
    auto vc = viewController.lock();
    (vc ? vc->configuration() : Configuration::shared()).setIsFold(false);
    if (vc) {
        vc->updateFoldState(false);
        vc->resetWithState(kInputHint);
    }
    ensureShowAtMouseLocation();
    if (!window_->makeKeyAndOrderFront()) HXLog("翻译窗口没有拿到键盘焦点");
}

void TranslateWindowController::rerty() {
    if (c_.isSnapshotting && c_.isSnapshotting()) return;
    // Only while the window has the keyboard focus.
    if (!window_->isKeyWindow()) return;
    if (auto vc = viewController.lock()) vc->retry();
}

}  // namespace mivora
