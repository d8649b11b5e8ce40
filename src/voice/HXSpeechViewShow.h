#pragma once

#include <cstdint>
#include <string>

#include "platform/Dispatch.h"

namespace mivora {

// The voice overlay as the key dispatcher sees it. Until the voice input draws it, it keeps
// what it would show (type, text, shown or not) and its 0.5 s closing on the dispatch clock.
class HXSpeechViewShow {
  public:
    explicit HXSpeechViewShow(Dispatch& dispatch);
    static HXSpeechViewShow& sharedHXSpeechViewShow();

    // 0 dictation, 1 voice search, 2 voice translation.
    void showSpeechView(uint32_t type);
    void setTipText(const std::string& text) { tipText_ = text; }
    const std::string& tipText() const { return tipText_; }
    // Shows text, closes 0.5 s later; an empty text closes at once. Callable from any thread.
    void dismissWithFinishString(const std::string& text);
    // Closes at once. Callable from any thread.
    void dismissSpeechView();

    bool isShown() const { return shown_; }
    uint32_t type() const { return type_; }

  private:
    Dispatch& dispatch_;
    bool shown_ = false;
    uint32_t type_ = 0;
    std::string tipText_;
    TimerHandle closing_;
};

}  // namespace mivora
