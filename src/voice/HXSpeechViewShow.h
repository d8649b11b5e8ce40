#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Dispatch.h"
#include "platform/ScreenGeometry.h"
#include "voice/ui/SpeechOverlaySurface.h"

namespace mivora {

class LanguageManger;

// The small dark strip shown while a voice key is held: the function's icon, a prompt (the
// dictation language or the function's name) and the microphone level. At the key's release it
// shows a closing text for half a second and goes. It stands 80 above the bottom and 10 from
// the right edge of the screen under the pointer and never takes the keyboard focus.
//
// showSpeechView and setTipText run on the main thread; changeVolumeLevel, the dismissals and
// changePromptString may be called from any thread and do their work on the main loop.
class HXSpeechViewShow {
  public:
    struct Collaborators {
        Dispatch& dispatch;
        LanguageManger& languages;
        ScreenGeometry& geometry;
        std::function<std::unique_ptr<SpeechOverlaySurface>()> makeSurface;  // on first use
        std::function<std::string()> themeColorName;  // six hex digits, read once
        std::function<bool()> isMainThread;
    };

    static constexpr double kFinishDelay = 0.5;

    explicit HXSpeechViewShow(Collaborators collaborators);
    ~HXSpeechViewShow();
    HXSpeechViewShow(const HXSpeechViewShow&) = delete;
    HXSpeechViewShow& operator=(const HXSpeechViewShow&) = delete;

    static HXSpeechViewShow& sharedHXSpeechViewShow();

    // 0 dictation, 1 voice search, 2 voice translation. Cancels a dismissal still pending from
    // the previous session, so its timer cannot hide this one.
    void showSpeechView(uint32_t type);
    void changeVolumeLevel(int32_t level);
    // Shows text and hides after the delay (a later call restarts it); an empty text hides now.
    void dismissWithFinishString(const std::string& text) {
        dismissWithFinishString(text, kFinishDelay);
    }
    void dismissWithFinishString(const std::string& text, double delayTime);
    void dismissSpeechView();
    void dismissSpeechView(double delay);
    void dismiss();
    void changePromptString(const std::string& text);
    // The prompt, written by the key dispatcher (the network warning). Main thread.
    void setTipText(const std::string& text);

    // The pointer in GDK coordinates; the second also logs it.
    ScreenGeometry::Point getGlobalMouseLocation() const;
    ScreenGeometry::Point getGlobalKeyboardLocation() const;

    static std::string volumeImageName(int32_t level);
    static std::string tipImageName(uint32_t type);

    const std::string& tipText() const { return tipText_; }
    const std::string& volumeImage() const { return volumeImage_; }
    bool isShown() const { return shown_; }
    uint32_t type() const { return type_; }
    bool isLast() const { return isLast_; }
    bool isShow() const { return isShow_; }

  private:
    SpeechOverlaySurface& speechWindow();
    void onMain(std::function<void()> work);
    void setTimer(TimerHandle timer);
    void invalidateTimer();

    Collaborators c_;
    std::unique_ptr<SpeechOverlaySurface> surface_;
    TimerHandle timer_;
    bool shown_ = false;
    uint32_t type_ = 0;
    std::string tipText_;
    std::string volumeImage_;
    bool isLast_ = true;
    bool isShow_ = false;
    // Work posted from other threads is dropped once this instance is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora
