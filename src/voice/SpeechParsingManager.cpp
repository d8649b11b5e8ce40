/*
 * Drives the one floating panel that shows recognised text and its translation. showWindow records
 * the mode, decides the layout, bumps the opening count and resets texts, frame and language
 * lists. Recognition text then arrives through setRplText and setRpdText into the source view: the
 * translation view in translation layouts, the plain view otherwise. translators sends that text
 * to the translate collaborator. Each answer is dropped if the instance is gone, shown as an error
 * on failure, and otherwise stored and, in mode 0 without dialog mode, passed to the block. The
 * panel's buttons copy a view's text or speak it.
 */
#include "voice/SpeechParsingManager.h"

#include "core/Log.h"
#include "core/LogText.h"
#include "core/language/LanguageManger.h"
#include "core/language/PWLLocalizedString.h"
#include "core/storage/Paths.h"
#include "core/ui/HXToastManager.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/ScreenGeometry.h"
#include "platform/SpeechSynthesizer.h"
#include "profiles/keys/HXActionManager.h"
#include "voice/ui/FloatingPlacement.h"
#include "voice/ui/GtkSpeechParsingView.h"
#include "voice/ui/PanelLanguages.h"
#include "voice/ui/SpeechTextSplice.h"

namespace mivora {

SpeechParsingManager::SpeechParsingManager(Collaborators collaborators)
    : c_(std::move(collaborators)) {}

SpeechParsingManager& SpeechParsingManager::sharedSpeechParsingManager() {
    // Never destroyed: translations may still answer while the process ends.
    static auto* shared = new SpeechParsingManager(Collaborators{
        Dispatch::shared(),
        LanguageManger::sharedLanguageManger(),
        ScreenGeometry::shared(),
        Clipboard::shared(),
        SpeechSynthesizer::shared(),
        [] { return std::make_unique<GtkSpeechParsingView>(); },
        [](const std::string& q, const std::string& from, const std::string& to,
           std::function<void(const std::string&, bool)> done) {
            HXActionManager::requestTranslateText(q, from, to, std::move(done));
        },
        [](const std::string& text, int64_t seconds) {
            HXToastManager::sharedHXToastManager().showText(text, seconds);
        },
    });
    return *shared;
}

SpeechParsingView& SpeechParsingManager::loadedView() {
    if (!view_) {
        // Created on first use. The callbacks capture this, which is safe because view_ is owned
        // by, and dies with, this manager.
        view_ = c_.makeView();
        view_->load({
            [this] { orCopyBtnClick(); },
            [this] { reCopyBtnClick(); },
            [this] { recoTextCopyAction(); },
            [this] { transTextCopyAction(); },
            [this] { windowCloseAction(); },
            [this] { transAction(); },
            [this] { recoBofangAction(); },
            [this] { transBofangAction(); },
            [this](const std::string& title) { transFromAction(title); },
            [this](const std::string& title) { transToAction(title); },
        });
    }
    return *view_;
}

void SpeechParsingManager::showWindow(uint64_t mode, bool hidden) {
    windowModel_ = mode;
    auto& view = loadedView();
    view.setAlpha(hidden ? 0.0 : 1.0);
    // For example, modes 2 and 3 always translate, mode 0 translates only in dialog mode, and mode
    // 1 never does.
    isTrannslate_ = mode == 2 || mode == 3 || (mode == 0 && c_.languages.dialogMode());
    // Answers and error timers from earlier openings compare their captured count with this one
    // and stand down.
    ++opening_;
    shownForError_ = false;
    view.setTranslationError("");
    // setLanguage runs after windowModel_ is set because the language lists it loads depend on the
    // mode.
    setDefault();
    setWindowFrame();
    setLanguage();
    view.orderFront();
}

void SpeechParsingManager::setDefault() {
    auto& view = loadedView();
    for (Text t : {Text::orTextView, Text::reTextView, Text::textView, Text::recoTextView,
                   Text::transTextView}) {
        view.setText(t, "");
    }
    ortext_.clear();
    startIndex_ = 0;
}

void SpeechParsingManager::setWindowFrame() {
    auto& view = loadedView();
    view.setLayout(isTrannslate_ ? SpeechParsingView::Layout::translation
                                 : SpeechParsingView::Layout::plain);
    const auto kind =
        isTrannslate_ ? FloatingPlacement::Kind::translation : FloatingPlacement::Kind::plainPanel;
    // When no frame is found under the pointer, the panel keeps its previous frame.
    if (const auto frame = FloatingPlacement::frameUnderPointer(kind, c_.geometry)) {
        view.setFrame(*frame);
    }
}

void SpeechParsingManager::setLanguage() {
    const PanelLanguages l = PanelLanguages::forMode(windowModel_, c_.languages);
    auto& view = loadedView();
    view.setSourceLanguages(l.sourceNames, l.sourceName);
    view.setTargetLanguages(l.targetNames, l.targetName);
    fromLanguage_ = l.fromLanguage;
    toLanguage_ = l.toLanguage;
}

void SpeechParsingManager::setRplText(const std::string& text) {
    auto& view = loadedView();
    const Text t = sourceView();
    // ortext_ holds the previous partial piece, so the splice knows what to replace; it is updated
    // only after the splice has used it.
    const std::string result = SpeechTextSplice::replacingLastPiece(view.text(t), ortext_, text);
    ortext_ = text;
    view.setText(t, result);
    view.scrollToEnd(t);
}

void SpeechParsingManager::setRpdText(const std::string& text) {
    auto& view = loadedView();
    const Text t = sourceView();
    view.setText(t, SpeechTextSplice::appending(view.text(t), text));
    view.scrollToEnd(t);
    // Remembered so that the next partial text replaces this appended piece.
    ortext_ = text;
}

std::string SpeechParsingManager::getOrResultStr() const {
    return textOf(Text::textView);
}

void SpeechParsingManager::hiden() {
    shownForError_ = false;
    if (view_) view_->orderOut();
}

void SpeechParsingManager::translators() {
    const std::string source = textOf(sourceView());
    const bool sourceEmpty = source.empty();
    // Captured so that a failure arriving after a reopening knows its opening has passed.
    const uint64_t opening = opening_;
    std::weak_ptr<bool> alive = alive_;
    // The request always sends "auto" as the source language; only the target comes from the
    // pop-up.
    c_.translate(source, "auto", toLanguage_,
                 [this, alive, sourceEmpty, opening](const std::string& text, bool failed) {
                     // Checked first because the callback captures a raw this.
                     if (alive.expired()) return;
                     // Nothing was asked: the translation keeps what it shows.
                     if (sourceEmpty) return;
                     if (failed) {
                         showTranslationFailure(text, opening);
                         return;
                     }
                     auto& view = loadedView();
                     view.setTranslationError("");
                     view.setText(Text::transTextView, text);
                     transText_ = text;
                     // transText_ is set before the hand-off, so the block and getReResultStr see
                     // the same text.
                     returnTranslationResult();
                 });
}

void SpeechParsingManager::returnTranslationResult() {
    // An unset block is skipped.
    if (windowModel_ == 0 && !c_.languages.dialogMode() && block_) block_(transText_);
}

void SpeechParsingManager::showTranslationFailure(const std::string& message, uint64_t opening) {
    HXLog("翻译失败 {}", log::clip(message));
    auto& view = loadedView();
    std::string shown =
        PWLLocalizedString::pwlAppLocalizedString("翻译失败", c_.languages, Paths::resources());
    // The shown text is the localized failure label, followed by ": " and the message when there
    // is one.
    if (!message.empty()) shown += ": " + message;
    view.setText(Text::transTextView, "");
    view.setTranslationError(shown);
    // The plain box was closed with the voice key before the answer came: show the failure
    // there for a moment, since nothing else tells the user that nothing was pasted.
    if (isTrannslate_ || view.isVisible() || opening != opening_) return;
    // Reached only in the plain layout when the panel is hidden and no newer opening has happened.
    // The flag marks that the panel is up only to show the error.
    shownForError_ = true;
    view.setAlpha(1.0);
    view.orderFront();
    std::weak_ptr<bool> alive = alive_;
    // After kErrorSeconds (3 s) the panel hides again, unless it was reopened or hiden() has
    // already cleared the flag.
    c_.dispatch.after(kErrorSeconds, [this, alive, opening] {
        if (alive.expired() || opening != opening_ || !shownForError_) return;
        shownForError_ = false;
        if (view_) view_->orderOut();
    });
}

void SpeechParsingManager::copyAndPasteResult(const std::string& text) {
    // On failure no toast is shown; the log line records a result of 0.
    if (c_.clipboard.setText(text)) {
        c_.toast("复制成功", 1);
        return;
    }
    HXLog("将内容:<< {} >>复制到粘贴板, 结果： {}", log::clip(text), 0);
}

void SpeechParsingManager::speakText(const std::string& text) {
    SpeechSynthesizer::Utterance u;
    u.text = text;
    // Every utterance uses the en-US voice at half rate, whatever the text's language.
    u.voiceLanguage = "en-US";
    u.rate = 0.5;
    u.pitchMultiplier = 1.0;
    u.volume = 1.0;
    c_.synthesizer.speak(u);
}

void SpeechParsingManager::orCopyBtnClick() {
    copyAndPasteResult(textOf(Text::orTextView));
}
void SpeechParsingManager::reCopyBtnClick() {
    copyAndPasteResult(textOf(Text::reTextView));
}
void SpeechParsingManager::recoTextCopyAction() {
    copyAndPasteResult(textOf(Text::recoTextView));
}
void SpeechParsingManager::transTextCopyAction() {
    copyAndPasteResult(textOf(Text::transTextView));
}

void SpeechParsingManager::transFromAction(const std::string& title) {
    loadedView().setSourceTitle(title);
    // The source list depends on the current mode. Changing either language immediately re-runs
    // the translation.
    fromLanguage_ =
        c_.languages.getLanguageValue(PanelLanguages::sourceListOfMode(windowModel_), title);
    translators();
}

void SpeechParsingManager::transToAction(const std::string& title) {
    loadedView().setTargetTitle(title);
    toLanguage_ = c_.languages.getLanguageValue(PanelLanguages::kTargetList, title);
    translators();
}

void SpeechParsingManager::recoBofangAction() {
    const std::string text = textOf(Text::recoTextView);
    // Empty text is not sent to the synthesizer.
    if (!text.empty()) speakText(text);
}

void SpeechParsingManager::transBofangAction() {
    const std::string text = textOf(Text::transTextView);
    if (!text.empty()) speakText(text);
}

}  // namespace mivora
