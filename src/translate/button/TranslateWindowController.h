#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Workspace.h"
#include "translate/button/TransSouSuoViewControllerDelegate.h"
#include "translate/button/TranslateWindow.h"

namespace mivora {

class Clipboard;
class DarkModeManager;
class Dispatch;
class RegionResultPanel;
class ScreenGeometry;
class TransSouSuoViewController;
class TranslateViewController;

// The selection-translate button: after a drag-selection in another application it reads the
// selected text and offers a small button at the pointer for 2.5 s; a click opens the shared
// result panel for a selected text (mode 3) and translates it there. Only a selection that
// changed since the drag began is offered, so a drag that selects nothing does not bring back
// the last one. One per process; main loop only.
class TranslateWindowController : public TransSouSuoViewControllerDelegate {
  public:
    static constexpr uint64_t kSelectionMode = 3;
    static constexpr int64_t kToastSeconds = 1;
    static constexpr const char* kNoNetwork = "网络异常";
    // A longer selection (in characters) offers no button: the panel would lay it out for many
    // seconds with the whole application frozen, and the relay would get all of it.
    static constexpr size_t kMaxSelectionChars = 5000;

    struct Collaborators {
        Dispatch& dispatch;
        ScreenGeometry& geometry;
        Clipboard& clipboard;  // the selection and how often it changed hands
        Workspace& workspace;  // the front application
        DarkModeManager& appearance;
        std::function<std::unique_ptr<TranslateWindow>()> makeWindow;
        std::function<RegionResultPanel&()> resultPanel;  // asked on the first click
        std::function<bool()> networkReachable;
        std::function<void(const std::string& text, int64_t seconds)> toast;
        std::function<std::string(const std::string& key)> localized;  // interface texts
        std::function<bool()> isSnapshotting;
        std::function<std::string()> themeColorName;  // six hexadecimal digits
        std::string ownWmClass;  // this application's windows' class, never remembered as front
    };

    explicit TranslateWindowController(Collaborators collaborators);
    ~TranslateWindowController() override;
    TranslateWindowController(const TranslateWindowController&) = delete;
    TranslateWindowController& operator=(const TranslateWindowController&) = delete;

    // The process's controller on the desktop (composed by the application).
    static TranslateWindowController& shared();

    // The drag monitor's entry, 0.5 s after a drag ended: without network a toast; while a snip
    // is taken nothing; otherwise a new button window, shown at the pointer once the selected
    // text is read, when there is one, it changed since the drag began and it is at most
    // kMaxSelectionChars long.
    void selectionTranslate();
    // The left button went down where a selection may begin: the selection held now is old.
    void selectionBegan();

    // Places the window at the pointer, 10 px inside the work area, and shows it without
    // taking the focus; nothing when no screen holds the pointer.
    void showAtMouseLocation();
    void ensureShowAtMouseLocation() { showAtMouseLocation(); }
    // Remembers the front application unless it is this one.
    void saveFrontmostApplication();
    // The button's click: the panel in mode 3 with the last selected text, translated.
    void souSuoClick() override;

    // Sent by nothing.
    void snipTranslate() {}
    // Forgets the remembered application (this desktop offers no way to activate another
    // application's window).
    void activeLastFrontmostApplication();
    // Takes the window off the screen.
    void hidden();

    // The hint the translate view shows when opened for typing.
    static constexpr const char* kInputHint =
        "\u21a9\ufe0e 翻译\n\u21e7 + \u21a9\ufe0e 换行\n\u2318 + R 重试\n\u2318 + W 关闭";
    // The translate view hosted in the window, held weakly; nothing sets it.
    std::weak_ptr<TranslateViewController> viewController;
    // Sent by nothing: the hosted view, unfolded and emptied for typing, at the pointer with the
    // keyboard focus.
    void inputTranslate();
    // Sent by nothing: the hosted view translates its query again while the window has the focus.
    void rerty();

    TranslateWindow& window() const { return *window_; }
    bool hadShow() const { return hadShow_; }
    const std::optional<Workspace::FrontApplication>& lastFrontmostApplication() const {
        return lastFrontmostApplication_;
    }
    const std::string& contentText() const { return contentText_; }

  private:
    struct DelegateLink;
    // Whether PRIMARY changed hands since the mark; moves the mark to now.
    bool selectionChangedSinceMark();

    Collaborators c_;
    std::shared_ptr<TranslateWindow> window_;
    // The window's content; replaced with it.
    std::shared_ptr<TransSouSuoViewController> contentViewController_;
    std::shared_ptr<DelegateLink> delegateLink_;
    bool hadShow_ = false;
    std::optional<Workspace::FrontApplication> lastFrontmostApplication_;
    std::string contentText_;
    std::optional<uint64_t> selectionMark_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora
