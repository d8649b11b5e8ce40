#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "voice/ui/SpeechParsingView.h"

namespace mivora {

class Clipboard;
class Dispatch;
class LanguageManger;
class ScreenGeometry;
class SpeechSynthesizer;

// The one floating panel that shows recognised, selected and captured text and its
// translation. Four window modes: 0 voice translation, 1 the other voice functions, 2 screen
// OCR, 3 selection translation. Modes 2 and 3, and mode 0 with dialog mode on, use the large
// translation layout at the top right of the screen under the pointer; the others the small
// plain box at its bottom right. Main thread only.
class SpeechParsingManager {
  public:
    // Receives the translation in mode 0 without dialog mode (the voice input pastes it).
    using Block = std::function<void(const std::string& text)>;
    // The action layer's translation request: text, source, target, then (text, failed) once.
    using Translate =
        std::function<void(const std::string& q, const std::string& from, const std::string& to,
                           std::function<void(const std::string&, bool)> done)>;
    using Toast = std::function<void(const std::string& text, int64_t seconds)>;

    struct Collaborators {
        Dispatch& dispatch;
        LanguageManger& languages;
        ScreenGeometry& geometry;
        Clipboard& clipboard;
        SpeechSynthesizer& synthesizer;
        std::function<std::unique_ptr<SpeechParsingView>()> makeView;  // on the first opening
        Translate translate;
        Toast toast;
    };

    // How long a failed translation stays in a panel the voice key had already closed.
    static constexpr double kErrorSeconds = 3.0;

    explicit SpeechParsingManager(Collaborators collaborators);
    SpeechParsingManager(const SpeechParsingManager&) = delete;
    SpeechParsingManager& operator=(const SpeechParsingManager&) = delete;

    // The process's panel on the desktop: GTK window, the action layer's translations, the
    // clipboard, toasts and the desktop's speech service.
    static SpeechParsingManager& sharedSpeechParsingManager();

    // Opens the panel in a mode: empties every text, lays it out on the screen under the
    // pointer, refills the language pop-ups from the store, brings it front (alpha 0 when
    // hidden). The last opening wins.
    void showWindow(uint64_t mode, bool hidden);
    // A partial text that replaces the previous piece (appended when that piece is gone).
    void setRplText(const std::string& text);
    // A text appended to the current view.
    void setRpdText(const std::string& text);
    void beginTranslators() { translators(); }
    // The plain view's text.
    std::string getOrResultStr() const;
    std::string getReResultStr() const { return transText_; }
    void hiden();
    // Copies (does not paste) the text, with a toast on success.
    void copyAndPasteResult(const std::string& text);
    void speakText(const std::string& text);

    void setBlock(Block block) { block_ = std::move(block); }

    // The user's actions, as the panel's controls send them.
    void orCopyBtnClick();
    void reCopyBtnClick();
    void recoTextCopyAction();
    void transTextCopyAction();
    void windowCloseAction() { hiden(); }
    void backAction() { hiden(); }
    void refreshTransAction() { translators(); }
    void transAction() { translators(); }
    void transFromAction(const std::string& title);
    void transToAction(const std::string& title);
    void recoBofangAction();
    void transBofangAction();
    void sendTransTextAction() {}

    // The steps of an opening and a translation.
    void setDefault();
    void setWindowFrame();
    void setLanguage();
    void translators();
    void returnTranslationResult();

    uint64_t windowModel() const { return windowModel_; }
    bool isTrannslate() const { return isTrannslate_; }
    const std::string& ortext() const { return ortext_; }
    const std::string& transText() const { return transText_; }
    const std::string& fromLanguage() const { return fromLanguage_; }
    const std::string& toLanguage() const { return toLanguage_; }
    // The views, made on the first opening; null before.
    SpeechParsingView* view() const { return view_.get(); }

  private:
    using Text = SpeechParsingView::Text;
    SpeechParsingView& loadedView();
    Text sourceView() const { return isTrannslate_ ? Text::recoTextView : Text::textView; }
    std::string textOf(Text t) const { return view_ ? view_->text(t) : std::string(); }
    void showTranslationFailure(const std::string& message, uint64_t opening);

    Collaborators c_;
    std::unique_ptr<SpeechParsingView> view_;
    Block block_;

    uint64_t windowModel_ = 1;
    bool isTrannslate_ = false;
    std::string ortext_;
    std::string transText_;
    std::string fromLanguage_;
    std::string toLanguage_;
    int64_t startIndex_ = 0;
    uint64_t opening_ = 0;  // counts openings, so late answers know theirs has passed
    bool shownForError_ = false;
    // Answers that arrive after this instance is gone are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora
