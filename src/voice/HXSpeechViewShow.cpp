/*
 * Drives one lazily made overlay surface for the voice session. showSpeechView fills and places
 * it, the level and prompt calls update it, and the dismissals hide it at once or through a single
 * pending timer. onMain moves calls from other threads to the main loop. Both the posted work and
 * the timer callbacks check the weak alive_ flag, so they do nothing once the instance is
 * destroyed. Only one timer is kept: setting a new one cancels the old.
 */
#include "voice/HXSpeechViewShow.h"

#include "core/Log.h"
#include "core/language/LanguageManger.h"
#include "core/ui/ColorHex.h"
#include "profiles/DeviceConfigManger.h"
#include "voice/ui/FloatingPlacement.h"
#include "voice/ui/GtkSpeechOverlaySurface.h"

namespace mivora {

HXSpeechViewShow::HXSpeechViewShow(Collaborators collaborators) : c_(std::move(collaborators)) {}

HXSpeechViewShow::~HXSpeechViewShow() {
    timer_.cancel();
}

HXSpeechViewShow& HXSpeechViewShow::sharedHXSpeechViewShow() {
    // Never destroyed: audio threads may still report a level while the process ends.
    static auto* shared = new HXSpeechViewShow(Collaborators{
        Dispatch::shared(),
        LanguageManger::sharedLanguageManger(),
        ScreenGeometry::shared(),
        [] { return std::make_unique<GtkSpeechOverlaySurface>(); },
        [] { return DeviceConfigManger::sharedDeviceConfigManger().getThemeColorName(); },
        &LanguageManger::onProcessMainThread,
    });
    return *shared;
}

SpeechOverlaySurface& HXSpeechViewShow::speechWindow() {
    if (!surface_) {
        // The surface is made on first need only; e.g. a theme "1A2B3C" read at that moment gives
        // the background "#1A2B3C".
        surface_ = c_.makeSurface();
        // The theme colour of the device current when the overlay is first needed.
        const std::string theme = c_.themeColorName ? c_.themeColorName() : std::string();
        surface_->setTipBackground(hex::colorWithHexString("#" + theme));
    }
    return *surface_;
}

void HXSpeechViewShow::onMain(std::function<void()> work) {
    // Without a main-thread check the work always runs inline, so a missing isMainThread means
    // every caller is taken to be on the main loop.
    if (!c_.isMainThread || c_.isMainThread()) {
        work();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    c_.dispatch.async([alive, work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

std::string HXSpeechViewShow::tipImageName(uint32_t type) {
    switch (type) {
        case 0:
            return "icon_yy";
        case 1:
            return "icon_ss";
        case 2:
            return "icon_fy";
        default:
            // Any other type gives no icon name.
            return "";
    }
}

std::string HXSpeechViewShow::volumeImageName(int32_t level) {
    // Levels above 20 map to their tens, e.g. 35 gives "vol_3" and 100 gives "vol_10"; 20 and
    // below give "vol_0".
    return level > 20 ? "vol_" + std::to_string(level / 10) : "vol_0";
}

void HXSpeechViewShow::showSpeechView(uint32_t type) {
    // The previous session's closing timer must not hide this session's overlay.
    invalidateTimer();
    type_ = type;
    std::string prompt;
    switch (type) {
        case 0:
            prompt = c_.languages.getLanguageName(2, c_.languages.audioLanguage());
            break;
        case 1:
            prompt = c_.languages.codeName("语音搜索");
            break;
        case 2:
            prompt = c_.languages.codeName("语音翻译");
            break;
        default:
            break;
    }
    auto& window = speechWindow();
    window.setTipImage(tipImageName(type));
    setTipText(prompt);
    // When no frame is found under the pointer, the overlay keeps its previous frame.
    if (const auto frame =
            FloatingPlacement::frameUnderPointer(FloatingPlacement::Kind::overlay, c_.geometry)) {
        window.setFrame(*frame);
    }
    window.orderFront();
    shown_ = true;
}

void HXSpeechViewShow::setTipText(const std::string& text) {
    tipText_ = text;
    speechWindow().setTipText(text);
}

void HXSpeechViewShow::changeVolumeLevel(int32_t level) {
    onMain([this, level] {
        volumeImage_ = volumeImageName(level);
        speechWindow().setVolumeImage(volumeImage_);
    });
}

void HXSpeechViewShow::dismissWithFinishString(const std::string& text, double delayTime) {
    onMain([this, text, delayTime] {
        if (text.empty()) {
            dismiss();
            return;
        }
        setTipText(text);
        std::weak_ptr<bool> alive = alive_;
        // The delay restarts with each call, since setTimer cancels the timer already pending.
        setTimer(c_.dispatch.after(delayTime, [this, alive] {
            if (!alive.expired()) dismiss();
        }));
    });
}

void HXSpeechViewShow::dismissSpeechView() {
    onMain([this] { dismiss(); });
}

void HXSpeechViewShow::dismissSpeechView(double delay) {
    onMain([this, delay] {
        std::weak_ptr<bool> alive = alive_;
        setTimer(c_.dispatch.after(delay, [this, alive] {
            if (!alive.expired()) dismiss();
        }));
    });
}

void HXSpeechViewShow::dismiss() {
    // Hiding also cancels any pending timer, so a dismissal queued earlier cannot fire later.
    isLast_ = true;
    isShow_ = false;
    invalidateTimer();
    shown_ = false;
    if (surface_) surface_->orderOut();
}

void HXSpeechViewShow::changePromptString(const std::string& text) {
    onMain([this, text] { setTipText(text); });
}

void HXSpeechViewShow::setTimer(TimerHandle timer) {
    invalidateTimer();
    timer_ = std::move(timer);
}

void HXSpeechViewShow::invalidateTimer() {
    timer_.cancel();
    // An empty handle is left behind, so a later cancel has nothing to act on.
    timer_ = TimerHandle();
}

ScreenGeometry::Point HXSpeechViewShow::getGlobalMouseLocation() const {
    // An unknown pointer position gives the default Point.
    return c_.geometry.pointerLocation().value_or(ScreenGeometry::Point{});
}

ScreenGeometry::Point HXSpeechViewShow::getGlobalKeyboardLocation() const {
    const auto p = getGlobalMouseLocation();
    HXLog("keyboardLoc location: {:f} {:f}", p.x, p.y);
    return p;
}

}  // namespace mivora
