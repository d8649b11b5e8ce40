#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/PZEventMonitor.h"
#include "platform/AudioPlayer.h"
#include "translate/engines/Translate.h"
#include "translate/view/TranslateView.h"
#include "translate/view/TranslateViewWindow.h"

namespace mivora {

class Clipboard;
class Configuration;
class Dispatch;
class InputMonitor;
class LanguageManger;
class Workspace;

// The small floating translation view: pin, fold and link buttons, a query box, the language row
// and the result area, in a window it sizes (growing and shrinking downwards from its top-left
// corner), keeps inside the work area and closes on a click outside it while unpinned. Queries
// go to the action layer's translation; only the answer of the newest request is shown.
// Always held in a shared_ptr (create): every callback it hands out holds it weakly and does
// nothing once it is gone. Main loop only.
class TranslateViewController : public std::enable_shared_from_this<TranslateViewController> {
  public:
    // The action layer's translation: text, source code, target code, then (text, failed) once.
    using TranslateText =
        std::function<void(const std::string& q, const std::string& from, const std::string& to,
                           std::function<void(const std::string& text, bool failed)> done)>;

    struct Collaborators {
        Dispatch& dispatch;
        Configuration& configuration;
        LanguageManger& languages;
        Clipboard& clipboard;
        Workspace& workspace;
        InputMonitor& input;
        std::unique_ptr<TranslateView> view;
        std::function<std::unique_ptr<AudioPlayer>()> makePlayer;
        // Empty: HXActionManager::requestTranslateText.
        TranslateText translateText;
        // Empty: one BaiduTranslate.
        std::function<std::vector<std::shared_ptr<Translate>>()> makeEngines;
    };

    static constexpr const char* kLoading = "Loding...";
    static constexpr const char* kRecognisingImage = "图片文本识别中...";
    static constexpr const char* kTranslating = "翻译中...";

    // Made and loaded (monitor, engines, views); the window is set later by its host.
    static std::shared_ptr<TranslateViewController> create(Collaborators collaborators);
    ~TranslateViewController();
    TranslateViewController(const TranslateViewController&) = delete;
    TranslateViewController& operator=(const TranslateViewController&) = delete;

    bool acceptsFirstResponder() const { return true; }

    // The hosting window; held weakly.
    void setWindow(std::weak_ptr<TranslateViewWindow> window) { window_ = std::move(window); }
    std::shared_ptr<TranslateViewWindow> window() const { return window_.lock(); }

    // The host calls these as the view goes on and off screen.
    void viewDidAppear();
    void viewDidDisappear();

    void resetWithState(const std::string& state, const std::optional<std::string>& query,
                        const std::string& actionTitle, std::function<void()> action);
    void resetWithState(const std::string& state, const std::optional<std::string>& query) {
        resetWithState(state, query, "", nullptr);
    }
    void resetWithState(const std::string& state) { resetWithState(state, std::nullopt, "", nullptr); }
    void resetWithState(const std::string& state, const std::string& actionTitle,
                        std::function<void()> action) {
        resetWithState(state, std::nullopt, actionTitle, std::move(action));
    }

    // An empty text starts no request.
    void translateText(const std::string& text);
    void translateImage(const Translate::Image& image);
    void refreshWithTranslateResult(const std::optional<TranslateResult>& result,
                                    const std::optional<TranslateError>& error);
    // Translates the query box's text again, unless a request is outstanding or it is empty.
    void retry();
    void refreshForSwitchTranslate();
    void playAudioWithText(const std::string& text, TranslateLanguage lang);
    // Plays only http and https addresses; an empty one stops the sound.
    void playAudioWithURL(const std::string& url);
    void makeTextViewBecomeFirstResponser();
    void resetQueryViewHeightConstraint();
    void updateFoldState(bool fold);
    void resizeWindowWithQueryViewExpectHeight(double height);
    void moveWindowToScreen();

    // The user's presses, as the view reports them.
    void pinPressed(bool on);
    void foldPressed(bool on);
    void linkPressed();
    // The address the link button opens now.
    std::string linkAddress() const;

    const std::vector<std::shared_ptr<Translate>>& translateArray() const { return translateArray_; }
    const std::shared_ptr<Translate>& translate() const { return translate_; }
    bool isTranslating() const { return isTranslating_; }
    const std::optional<TranslateResult>& currentResult() const { return currentResult_; }
    uint64_t seed() const { return seed_; }
    void setSeed(uint64_t seed) { seed_ = seed; }
    const std::string& toLanguage() const { return toLanguage_; }
    double queryHeightWhenFold() const { return queryHeightWhenFold_; }
    // The lower bound last given to the query box.
    double queryMinHeight() const { return queryMinHeight_; }
    PZEventMonitor& monitor() { return *monitor_; }
    Configuration& configuration() { return configuration_; }
    TranslateView& view() { return *view_; }

  private:
    explicit TranslateViewController(Collaborators collaborators);
    void viewDidLoad();
    void setupMonitor();
    void setupTranslate();
    void setupViews();
    void outsideClick(const PZEvent& event);
    void toLanguageChosen(int64_t index, const std::string& title);
    void copyText(const std::string& text);
    uint64_t nextSeed();
    std::string toLanguageCode() const;

    Dispatch& dispatch_;
    Configuration& configuration_;
    LanguageManger& languages_;
    Clipboard& clipboard_;
    Workspace& workspace_;
    InputMonitor& input_;
    std::unique_ptr<TranslateView> view_;
    std::function<std::unique_ptr<AudioPlayer>()> makePlayer_;
    TranslateText translateText_;
    std::function<std::vector<std::shared_ptr<Translate>>()> makeEngines_;

    std::vector<std::shared_ptr<Translate>> translateArray_;
    std::shared_ptr<Translate> translate_;
    bool isTranslating_ = false;
    std::unique_ptr<AudioPlayer> player_;
    std::optional<TranslateResult> currentResult_;
    std::unique_ptr<PZEventMonitor> monitor_;
    uint64_t seed_ = 0;
    double queryHeightWhenFold_ = 0;
    double queryMinHeight_ = 0;
    std::string toLanguage_;
    std::weak_ptr<TranslateViewWindow> window_;
};

}  // namespace mivora
