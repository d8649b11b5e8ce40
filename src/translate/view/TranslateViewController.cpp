/*
 * Controls the translate window. create builds the controller, then sets up a global mouse
 * monitor, picks a translation engine and an audio player, and wires the view's actions to
 * handlers. Text goes through the pluggable translateText_ function and images through the
 * engine's OCR. Each request takes a fresh seed, and an answer whose seed is no longer current is
 * dropped, so only the latest request updates the view. isTranslating_ makes retry ignore calls
 * while a text request is open. Callbacks hold weak pointers and do nothing once the controller is
 * gone. Layout changes resize the window to the query height, then reset the query's minimum
 * height on a later main-loop turn.
 */
#include "translate/view/TranslateViewController.h"

#include <algorithm>
#include <limits>

#include "core/Log.h"
#include "core/LogText.h"
#include "core/language/LanguageManger.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/InputMonitor.h"
#include "platform/Workspace.h"
#include "profiles/keys/HXActionManager.h"
#include "translate/Configuration.h"
#include "translate/engines/BaiduTranslate.h"
#include "translate/engines/TranslateLanguage.h"
#include "translate/view/TranslateViewLayout.h"

namespace mivora {

namespace {

// The list identifier passed on every target-language lookup to languages_.
constexpr int32_t kTranslateToList = 3;

// Lines are joined with a newline between them and none at the end: {"a", "b"} gives "a\nb", and
// an empty list gives "".
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

bool isWebAddress(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // rfind from position 0 compared with 0 is a starts-with test.
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

}  // namespace

// Setup is done here, not in the constructor, because weak_from_this is empty until a shared_ptr
// owns the object, and setup hands weak pointers to callbacks.
std::shared_ptr<TranslateViewController> TranslateViewController::create(
    Collaborators collaborators) {
    std::shared_ptr<TranslateViewController> controller(
        new TranslateViewController(std::move(collaborators)));
    controller->viewDidLoad();
    return controller;
}

TranslateViewController::TranslateViewController(Collaborators c)
    : dispatch_(c.dispatch),
      configuration_(c.configuration),
      languages_(c.languages),
      clipboard_(c.clipboard),
      workspace_(c.workspace),
      input_(c.input),
      view_(std::move(c.view)),
      makePlayer_(std::move(c.makePlayer)),
      translateText_(std::move(c.translateText)),
      makeEngines_(std::move(c.makeEngines)) {
    // Collaborators left empty fall back to the action manager's request, a single Baidu engine
    // and the stock audio player.
    if (!translateText_) translateText_ = &HXActionManager::requestTranslateText;
    if (!makeEngines_) {
        makeEngines_ = [] {
            return std::vector<std::shared_ptr<Translate>>{std::make_shared<BaiduTranslate>()};
        };
    }
    if (!makePlayer_) makePlayer_ = &AudioPlayer::create;
}

TranslateViewController::~TranslateViewController() {
    if (monitor_) monitor_->stop();
    if (player_) player_->pause();
}

void TranslateViewController::viewDidLoad() {
    setupMonitor();
    setupTranslate();
    setupViews();
}

void TranslateViewController::viewDidAppear() {
    // The monitor runs only while unpinned, so outside clicks close the window; focus goes to the
    // query only when it is visible.
    if (!configuration_.isPin()) monitor_->start();
    if (!configuration_.isFold()) makeTextViewBecomeFirstResponser();
}

void TranslateViewController::viewDidDisappear() {
    monitor_->stop();
    if (player_) player_->pause();
}

void TranslateViewController::setupMonitor() {
    std::weak_ptr<TranslateViewController> weak = weak_from_this();
    // Any left or right mouse-down reaches outsideClick; the weak pointer keeps the monitor from
    // holding the controller alive.
    monitor_ = PZEventMonitor::globalMonitorWithEvent(
        InputMonitor::kLeftMouseDownMask | InputMonitor::kRightMouseDownMask,
        [weak](const PZEvent& event) {
            if (auto self = weak.lock()) self->outsideClick(event);
        },
        input_);
}

void TranslateViewController::setupTranslate() {
    translateArray_ = makeEngines_();
    translate_.reset();
    const auto& identifier = configuration_.translateIdentifier();
    // The first engine whose identifier equals the configured one wins; null engines are skipped
    // and no identifier matches nothing.
    for (const auto& engine : translateArray_) {
        if (engine && identifier && engine->identifier() == *identifier) {
            translate_ = engine;
            break;
        }
    }
    // Without a match the first engine is used; an empty list leaves translate_ null, and the
    // engine-based paths then do nothing.
    if (!translate_ && !translateArray_.empty()) translate_ = translateArray_.front();
    player_ = makePlayer_();
}

void TranslateViewController::setupViews() {
    std::weak_ptr<TranslateViewController> weak = weak_from_this();
    // with wraps a handler so that it runs with the controller only while the controller is alive.
    auto with = [weak](auto fn) {
        return [weak, fn](auto&&... args) {
            if (auto self = weak.lock()) fn(*self, std::forward<decltype(args)>(args)...);
        };
    };
    TranslateView::Actions actions;
    actions.pin = with([](TranslateViewController& c, bool on) { c.pinPressed(on); });
    actions.fold = with([](TranslateViewController& c, bool on) { c.foldPressed(on); });
    actions.link = with([](TranslateViewController& c) { c.linkPressed(); });
    actions.queryCopy = with([](TranslateViewController& c) { c.copyText(c.view_->queryText()); });
    actions.queryEnter = with([](TranslateViewController& c) {
        const std::string text = c.view_->queryText();
        if (!text.empty()) c.translateText(text);
    });
    // Choosing a source language is ignored; text requests always use "auto".
    actions.fromChosen = [](int64_t, const std::string&) {};
    actions.toChosen = with([](TranslateViewController& c, int64_t index, const std::string& title) {
        c.toLanguageChosen(index, title);
    });
    actions.resultCopy = with([](TranslateViewController& c) {
        // Copying needs a held result, so a state or error message is never copied.
        if (c.currentResult_) c.copyText(c.view_->resultText());
    });
    actions.playAudio =
        with([](TranslateViewController& c, const std::string& url) { c.playAudioWithURL(url); });
    actions.selectWord = with([](TranslateViewController& c, const std::string& word) {
        c.copyText(word);
        c.translateText(word);
    });
    actions.appeared = with([](TranslateViewController& c) { c.viewDidAppear(); });
    actions.disappeared = with([](TranslateViewController& c) { c.viewDidDisappear(); });
    view_->load(std::move(actions), configuration_.isPin(), configuration_.isFold());

    // The source pop-up starts with a single automatic entry.
    view_->setFromTitles({languages_.codeName("自动")});
    view_->selectFrom(0);
    toLanguage_ = languages_.getLanguageName(kTranslateToList, languages_.tranToLanguage());
    view_->setToTitles(languages_.getLanguageNameList(kTranslateToList));
    view_->setToTitle(toLanguage_);
    // Applying the saved fold state also sizes the window for it.
    updateFoldState(configuration_.isFold());
}

void TranslateViewController::outsideClick(const PZEvent& event) {
    auto host = window();
    // A click inside the window should not reach the global monitor; it is logged and ignored.
    if (host && host->frame().contains(event.location)) {
        HXLog("❌ 鼠标在翻译 window 内部点击依旧触发了全局事件");
        return;
    }
    if (configuration_.isPin()) return;
    monitor_->stop();
    // Unpinned, a click outside closes the window; the monitor stops first so no further click is
    // handled.
    if (host) host->close();
}

void TranslateViewController::pinPressed(bool on) {
    configuration_.setIsPin(on);
    if (on) {
        // Pinned, the monitor stops, so clicks outside leave the window open.
        monitor_->stop();
    } else {
        monitor_->start();
    }
    view_->setPinState(on);
}

void TranslateViewController::foldPressed(bool on) {
    configuration_.setIsFold(on);
    updateFoldState(on);
}

std::string TranslateViewController::linkAddress() const {
    std::string address = translate_ ? translate_->link() : "";
    // The result's own link is used only while the query still equals the translated text; an
    // edited query falls back to the engine's link.
    if (currentResult_ && !currentResult_->link.empty() &&
        view_->queryText() == currentResult_->text) {
        address = currentResult_->link;
    }
    return address;
}

void TranslateViewController::linkPressed() {
    const std::string address = linkAddress();
    HXLog("跳转网页 {}", address);
    // A failed open is only logged, and the window still closes unless pinned.
    if (address.empty() || !workspace_.openURL(address)) HXLog("打开网页失败 {}", address);
    if (!configuration_.isPin()) {
        if (auto host = window()) host->close();
    }
}

void TranslateViewController::toLanguageChosen(int64_t, const std::string& title) {
    const std::string code = languages_.getLanguageValue(kTranslateToList, title);
    HXLog("to 选中语言 {} {}", code, title);
    // Picking the current title again starts no translation; the code is only logged.
    if (title == toLanguage_) return;
    toLanguage_ = title;
    retry();
}

void TranslateViewController::copyText(const std::string& text) {
    clipboard_.setText(text);
}

void TranslateViewController::makeTextViewBecomeFirstResponser() {
    view_->focusQuery();
}

void TranslateViewController::resetQueryViewHeightConstraint() {
    // Dropping the minimum back to the layout's floor lets the query box shrink again after a
    // resize held it up.
    queryMinHeight_ = TranslateViewLayout::kMinQueryHeight;
    view_->setQueryMinHeight(queryMinHeight_);
}

void TranslateViewController::updateFoldState(bool fold) {
    view_->setFoldState(fold);
    // The height is captured only when folding, before the box is hidden; unfolding then uses it
    // to restore the box's height.
    if (fold) queryHeightWhenFold_ = view_->queryHeight();
    view_->setFolded(fold);
    resizeWindowWithQueryViewExpectHeight(queryHeightWhenFold_);
    std::weak_ptr<TranslateViewController> weak = weak_from_this();
    dispatch_.async([weak, fold] {
        auto self = weak.lock();
        if (!self) return;
        if (!fold) self->makeTextViewBecomeFirstResponser();
        // Deferred to a later turn so the raised minimum holds while the window fits itself, and
        // focus lands after the box is shown.
        self->resetQueryViewHeightConstraint();
    });
}

void TranslateViewController::resizeWindowWithQueryViewExpectHeight(double height) {
    // A height of 0 or less means the current one; the minimum never drops below kMinQueryHeight.
    const double query = height > 0 ? height : view_->queryHeight();
    queryMinHeight_ = std::max(query, TranslateViewLayout::kMinQueryHeight);
    view_->setQueryMinHeight(queryMinHeight_);
    auto host = window();
    if (!host) return;
    const auto before = host->frame();
    // fitHeight keeps the width; the origin is then put back, so the window resizes without moving
    // its x and y.
    host->fitHeight(before.width);
    auto after = host->frame();
    after.x = before.x;
    after.y = before.y;
    host->setFrame(after, false);
}

void TranslateViewController::moveWindowToScreen() {
    auto host = window();
    if (!host) return;
    const auto frame = host->frame();
    const auto moved = TranslateViewLayout::moveToScreen(frame, host->visibleFrame());
    // The frame is set only when moveToScreen changed it.
    if (!(moved == frame)) host->setFrame(moved, true);
}

void TranslateViewController::resetWithState(const std::string& state,
                                              const std::optional<std::string>& query,
                                              const std::string& actionTitle,
                                              std::function<void()> action) {
    // Clearing the result means the result copy and the link stop using a result that no longer
    // shows.
    currentResult_.reset();
    view_->setQueryText(query.value_or(""));
    view_->showState(state, actionTitle, std::move(action));
    resizeWindowWithQueryViewExpectHeight(0);
}

uint64_t TranslateViewController::nextSeed() {
    seed_ += 1;
    // The seed wraps to 0 instead of reaching the maximum: from max - 1 the next value is max,
    // stored as 0.
    if (seed_ == std::numeric_limits<uint64_t>::max()) seed_ = 0;
    return seed_;
}

std::string TranslateViewController::toLanguageCode() const {
    return languages_.getLanguageValue(kTranslateToList, toLanguage_);
}

void TranslateViewController::translateText(const std::string& text) {
    // The action layer never answers an empty text usefully; a request for one would leave the
    // view loading with retry locked.
    if (text.empty()) {
        HXLog("翻译文本为空，不发请求");
        return;
    }
    isTranslating_ = true;
    resetWithState(kLoading, text);
    // The seed is taken after the loading state shows; any answer still out for an older seed is
    // dropped from now on.
    const uint64_t number = nextSeed();
    const std::string to = toLanguageCode();
    std::weak_ptr<TranslateViewController> weak = weak_from_this();
    translateText_(text, "auto", to,
                   [weak, number, to](const std::string& answer, bool failed) {
                       auto self = weak.lock();
                       if (!self) return;
                       if (self->seed_ != number) {
                           HXLog("过滤失效的网络回调 {}", number);
                           return;
                       }
                       self->isTranslating_ = false;
                       if (failed) {
                           // A failure is an error, never a result: not shown as a
                           // translation, not held, not copied.
                           self->refreshWithTranslateResult(
                               std::nullopt,
                               TranslateError::errorWithType(
                                   kTranslateErrorRequest, answer,
                                   nlohmann::json{{"from", "auto"}, {"to", to}}));
                           return;
                       }
                       // A successful answer becomes a result with the whole answer as its single
                       // plain line.
                       TranslateResult result;
                       result.text = answer;
                       result.normalResults = {answer};
                       self->refreshWithTranslateResult(result, std::nullopt);
                   });
}

void TranslateViewController::translateImage(const Translate::Image& image) {
    isTranslating_ = true;
    resetWithState(kRecognisingImage);
    // The seed advances before the engine check, so older answers are dropped even when no request
    // goes out.
    const uint64_t number = nextSeed();
    if (!translate_) return;
    std::weak_ptr<TranslateViewController> weak = weak_from_this();
    translate_->ocrAndTranslate(
        image, configuration_.from(), configuration_.to(),
        [weak, number](const OCRResult& ocr, bool willTranslate) {
            auto self = weak.lock();
            if (!self) return;
            if (self->seed_ != number) {
                HXLog("过滤失效的网络回调 {}", number);
                return;
            }
            // The recognised text is copied and put in the query box before any translation
            // arrives.
            self->copyText(ocr.mergedText);
            self->view_->setQueryText(ocr.mergedText);
            if (!willTranslate) self->view_->showState(kTranslating, "", nullptr);
        },
        [weak, number](std::optional<OCRResult> ocr, std::optional<TranslateResult> result,
                       std::optional<TranslateError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (self->seed_ != number) {
                HXLog("过滤失效的网络回调 {}", number);
                return;
            }
            self->isTranslating_ = false;
            HXLog("识别到的文本:\n{}", log::clip(ocr ? ocr->mergedText : ""));
            self->refreshWithTranslateResult(result, error);
        });
}

void TranslateViewController::refreshWithTranslateResult(
    const std::optional<TranslateResult>& result, const std::optional<TranslateError>& error) {
    if (configuration_.autoCopyTranslateResult()) {
        // Without a result, auto-copy copies an empty string.
        copyText(result ? joined(result->normalResults) : "");
    }
    // An error or a missing result shows the error's description, or an empty text when there is
    // no error, and logs the request JSON when there is one.
    if (error || !result) {
        const std::string description = error ? error->localizedDescription() : "";
        view_->showState(description, "", nullptr);
        const auto request = error ? error->request() : std::nullopt;
        HXLog("{}\n{}", description, request ? request->dump() : "");
        currentResult_.reset();
    } else {
        currentResult_ = result;
        view_->showResult(*result);
    }
    std::weak_ptr<TranslateViewController> weak = weak_from_this();
    // Deferred so the window is kept on screen and the minimum reset only after the new content
    // has been laid out.
    dispatch_.async([weak] {
        if (auto self = weak.lock()) {
            self->moveWindowToScreen();
            self->resetQueryViewHeightConstraint();
        }
    });
}

void TranslateViewController::retry() {
    // While a request is open retry does nothing; otherwise the query box's current text is
    // translated, and an empty one sends nothing.
    if (isTranslating_) return;
    translateText(view_->queryText());
}

void TranslateViewController::refreshForSwitchTranslate() {
    if (translate_) {
        // Each engine language gets its display name, the automatic entry the given word, and a
        // language without a name an empty title.
        const auto& languages = translate_->languages();
        auto titles = [&](const char* automatic) {
            std::vector<std::string> names;
            for (const auto language : languages) {
                names.push_back(language == kTranslateLanguageAuto
                                    ? std::string(automatic)
                                    : LanguageDisplayNameFromEnum(language).value_or(""));
            }
            return names;
        };
        view_->setFromTitles(titles("自动检测"));
        const int64_t from = translate_->indexForLanguage(configuration_.from());
        // The configured language is rewritten only when the index lies inside the engine's list.
        if (from >= 0 && static_cast<size_t>(from) < languages.size()) {
            configuration_.setFrom(languages[static_cast<size_t>(from)]);
        }
        view_->selectFrom(from);
        view_->setToTitles(titles("自动选择"));
        const int64_t to = translate_->indexForLanguage(configuration_.to());
        if (to >= 0 && static_cast<size_t>(to) < languages.size()) {
            configuration_.setTo(languages[static_cast<size_t>(to)]);
        }
        view_->selectTo(to);
    }
    // Switching clears the in-flight flag, so the retry below always runs.
    isTranslating_ = false;
    retry();
}

void TranslateViewController::playAudioWithText(const std::string& text, TranslateLanguage lang) {
    // Without text or an engine nothing is requested.
    if (text.empty() || !translate_) return;
    std::weak_ptr<TranslateViewController> weak = weak_from_this();
    translate_->audio(text, lang,
                      [weak](std::optional<std::string> url, std::optional<TranslateError> error) {
                          auto self = weak.lock();
                          if (!self) return;
                          if (error) {
                              HXLog("获取音频 URL 失败 {}", error->localizedDescription());
                              return;
                          }
                          // A missing address becomes empty, which only pauses the player.
                          self->playAudioWithURL(url.value_or(""));
                      });
}

void TranslateViewController::playAudioWithURL(const std::string& url) {
    HXLog("播放音频 {}", log::clip(url));
    // An address from a service reply must not make the player open local files or anything
    // else its plug-ins can read.
    if (!url.empty() && !isWebAddress(url)) {
        HXLog("不播放非 http(s) 地址 {}", log::clip(url));
        return;
    }
    if (!player_) return;
    // Any playing audio is paused first; an empty address stops there.
    player_->pause();
    if (!url.empty()) player_->play(url);
}

}  // namespace mivora
