/*
 * Turns the application's key codes and modifier flags into this desktop's keys and presses them
 * through KeySynth. kKeys maps known key codes to keysyms, and modifiersOf translates the flag
 * bits. pressCode combines both and drops any code with no mapping. The postKeyboardEvent
 * overloads first run the accessibility permission check, while the static shortcuts press fixed
 * keys or ask Workspace to act.
 */
#include "profiles/keys/HXKeyboardEventManager.h"

#include "core/Log.h"
#include "core/services/HXAuthorizeManager.h"
#include "platform/KeyNames.h"
#include "platform/Workspace.h"

namespace mivora {

namespace {

constexpr uint64_t kAccessibility = 3;

// The shortcuts' keys on this desktop.
struct KeyName {
    uint16_t code;
    KeySynth::Key keysym;
};
// Searched linearly by keysymOf. The first entry with a matching code wins, and an unlisted code
// gives 0.
constexpr KeyName kKeys[] = {
    {36, keys::kReturn},
    {51, keys::kBackSpace},
    {9, 'v'},
    {8, 'c'},
    {48, keys::kTab},
    {6, 'z'},
    {7, 'x'},
    {103, keys::kF11},
    {126, keys::kUp},
    {123, keys::kLeft},
    {12, 'q'},
    {53, keys::kEscape},
};

void permissionStep() {
    // Only opens the authorisation view. The key is still pressed afterwards whether or not the
    // permission was granted.
    if (!HXAuthorizeManager::checkSystemPermission(kAccessibility))
        HXAuthorizeManager::openAuthWebView();
}

void pressCode(uint16_t keyCode, uint64_t flags) {
    const KeySynth::Key key = HXKeyboardEventManager::keysymOf(keyCode);
    // 0 is keysymOf's not-found value, so an unmapped code is logged and nothing is pressed.
    if (key == 0) {
        HXLog("no key for key code {}", keyCode);
        return;
    }
    KeySynth::shared().press(key, HXKeyboardEventManager::modifiersOf(flags));
}

}  // namespace

HXKeyboardEventManager& HXKeyboardEventManager::sharedHXKeyboardEventManager() {
    static HXKeyboardEventManager shared;
    return shared;
}

KeySynth::Key HXKeyboardEventManager::keysymOf(uint16_t keyCode) {
    for (const auto& k : kKeys) {
        if (k.code == keyCode) return k.keysym;
    }
    return 0;
}

// Each application flag maps to the matching KeySynth bit and any other bits are dropped. For
// example, kCommand|kShift (0x120000) becomes KeySynth::kCommand|KeySynth::kShift.
uint32_t HXKeyboardEventManager::modifiersOf(uint64_t flags) {
    uint32_t m = 0;
    if (flags & kCommand) m |= KeySynth::kCommand;
    if (flags & kControl) m |= KeySynth::kControl;
    if (flags & kOption) m |= KeySynth::kOption;
    if (flags & kShift) m |= KeySynth::kShift;
    return m;
}

void HXKeyboardEventManager::postKeyboardEvent(uint16_t keyCode, bool keyDown) {
    permissionStep();
    // Presses with no modifiers. The log line is written even for a key-up, which presses nothing.
    if (keyDown) pressCode(keyCode, 0);
    HXLog("模拟单击键盘事件");
}

void HXKeyboardEventManager::postKeyboardEvent(uint16_t keyCode, uint64_t combination,
                                               bool keyDown) {
    permissionStep();
    if (keyDown) pressCode(keyCode, combination);
}

void postKeyPressWithFlags(uint16_t keyCode, uint64_t flags) {
    pressCode(keyCode, flags);
}

void HXKeyboardEventManager::simulateCombinationKeyEvent() {
    HXLog("shift + alt + z + x");
    KeySynth::shared().pressTogether({'z', 'x'}, KeySynth::kShift | KeySynth::kOption, 1);
}

void HXKeyboardEventManager::backHome() {
    HXLog("返回桌面");
    // This desktop's window manager shows the desktop on request, not on a key.
    Workspace::shared().showDesktop();
}

void HXKeyboardEventManager::performActionBasedOnActiveApp() {
    const auto front = Workspace::shared().frontApplication();
    HXLog("当前激活应用: {}", front ? front->name : std::string());
    // Categories are checked in order, so an application that is both a FileManager and a
    // WebBrowser gets Option+Up.
    if (front && front->hasCategory("FileManager")) {
        // Up to the enclosing folder.
        KeySynth::shared().press(keys::kUp, KeySynth::kOption);
    } else if (front && front->hasCategory("WebBrowser")) {
        // Back one page.
        KeySynth::shared().press(keys::kLeft, KeySynth::kOption);
    } else {
        HXLog("当前应用不是 Finder 或浏览器");
    }
}

void HXKeyboardEventManager::switchWindow() {
    // The application switcher is Alt+Tab on this desktop.
    KeySynth::shared().press(keys::kTab, KeySynth::kOption);
}

void HXKeyboardEventManager::lockScreeen() {
    HXLog("锁屏");
    // A failed lock is only logged; the caller is not told.
    if (!Workspace::shared().lockScreen()) HXLog("the session could not be locked");
}

}  // namespace mivora
