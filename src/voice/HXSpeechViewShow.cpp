#include "voice/HXSpeechViewShow.h"

namespace mivora {

HXSpeechViewShow::HXSpeechViewShow(Dispatch& dispatch) : dispatch_(dispatch) {}

HXSpeechViewShow& HXSpeechViewShow::sharedHXSpeechViewShow() {
    static HXSpeechViewShow shared(Dispatch::shared());
    return shared;
}

void HXSpeechViewShow::showSpeechView(uint32_t type) {
    // A new session's overlay must not be closed by the previous session's timer.
    closing_.cancel();
    type_ = type;
    shown_ = true;
}

void HXSpeechViewShow::dismissWithFinishString(const std::string& text) {
    dispatch_.async([this, text] {
        if (text.empty()) {
            shown_ = false;
            return;
        }
        tipText_ = text;
        closing_.cancel();
        closing_ = dispatch_.after(0.5, [this] { shown_ = false; });
    });
}

void HXSpeechViewShow::dismissSpeechView() {
    dispatch_.async([this] {
        closing_.cancel();
        shown_ = false;
    });
}

}  // namespace mivora
