/*
 * Carries out desktop actions for the voice input and the keys. Translation requests go through a
 * replaceable relay kept behind a mutex, and translationOfReply reduces each JSON reply to a text
 * and a failure flag. Results go on the clipboard and are pasted either by a synthesised key press
 * or through SendDataManage, depending on the output mode. Key, lock, window-switch, DPI and
 * command actions forward to HXKeyboardEventManager, SendDataManage, NotificationCenter or
 * SearchCmdManager. setTranslateRelay may replace the relay at any time, but a request already
 * under way keeps the copy it took.
 */
#include "profiles/keys/HXActionManager.h"

#include <memory>
#include <mutex>
#include <utility>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/NotificationCenter.h"
#include "core/language/LanguageManger.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/ResultCode.h"
#include "device/SendDataManage.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "profiles/keys/HXKeyboardEventManager.h"
#include "profiles/keys/SearchCmdManager.h"

namespace mivora {

namespace {

// Guards every read and write of relayHolder(). The relay is copied out under the lock, so the
// relay itself runs unlocked.
std::mutex relayMutex;
HXActionManager::TranslateRelay& relayHolder() {
    // Initialised on first use to the HTTP relay, so the default is in place until
    // setTranslateRelay replaces it.
    static HXActionManager::TranslateRelay relay = HXActionManager::relayTranslateRelay();
    return relay;
}

// Terminal emulators take Ctrl+V as a control character; their paste is Ctrl+Shift+V.
uint64_t pasteFlags() {
    const auto front = Workspace::shared().frontApplication();
    // An application in the TerminalEmulator category gets Shift added to Command. With no front
    // application at all, plain Command is used.
    if (front && front->hasCategory("TerminalEmulator"))
        return HXKeyboardEventManager::kCommand | HXKeyboardEventManager::kShift;
    return HXKeyboardEventManager::kCommand;
}

}  // namespace

void HXActionManager::setTranslateRelay(TranslateRelay relay) {
    std::lock_guard lock(relayMutex);
    relayHolder() = std::move(relay);
}

// Forwards to the HTTP translate request. The success handler is passed through unchanged, and the
// failure handler is wrapped so that it receives a plain string.
HXActionManager::TranslateRelay HXActionManager::relayTranslateRelay() {
    return [](const std::string& q, const std::string& from, const std::string& to,
              ReplyHandler success, FailureHandler failure) {
        // The client keeps the request alive until it answers; nothing here cancels it.
        BWHTTPRequest::httpGoogleTranslateRequestWithQ(
            q, from, to, std::move(success), [failure = std::move(failure)](const HttpFailure& f) {
                // A null failure handler drops the error silently.
                if (!failure) return;
                // An empty reason falls back to the status code, so status 503 with no reason
                // becomes "HTTP status 503".
                failure(f.reason.empty() ? "HTTP status " + std::to_string(f.status) : f.reason);
            });
    };
}

// Walks reply.datas.data.translations. Any level that is missing or has the wrong type yields an
// empty text with failed set.
HXActionManager::Translation HXActionManager::translationOfReply(const nlohmann::json& reply) {
    if (!reply.is_object()) return {"", true};
    // No code, or one that does not read as an integer, is no success.
    if (!ResultCode::isZero(reply, "resp_code", ResultCode::IfAbsent::Failure)) {
        // A non-zero or absent code reports resp_msg as the text when it is a string, otherwise an
        // empty text. Failed is true either way.
        const auto msg = reply.find("resp_msg");
        return {msg != reply.end() && msg->is_string() ? msg->get<std::string>() : "", true};
    }
    std::string text;
    const auto datas = reply.find("datas");
    if (datas == reply.end() || !datas->is_object()) return {"", true};
    const auto data = datas->find("data");
    if (data == datas->end() || !data->is_object()) return {"", true};
    const auto translations = data->find("translations");
    if (translations == data->end() || !translations->is_array()) return {"", true};
    // Texts are joined in array order with no separator, and entries without a string
    // translatedText are skipped. For example, [{"translatedText":"Hi"},{},{"translatedText":"
    // there"}] gives "Hi there".
    for (const auto& t : *translations) {
        if (t.is_object() && t.contains("translatedText") && t["translatedText"].is_string())
            text += t["translatedText"].get<std::string>();
    }
    // A success code with no usable entry still counts as a failure, with an empty text.
    return {text, text.empty()};
}

// success is called at most once. An empty text gets an empty string with failed true, and a
// missing relay gets "no translation relay" with failed true.
void HXActionManager::requestTranslateText(const std::string& text, const std::string& fromLanguage,
                                           const std::string& toLanguage,
                                           TranslateCompletion success) {
    if (text.empty()) {
        HXLog("文本翻译text不能为空：{}", text);
        if (success) success("", true);
        return;
    }
    HXLog("语言code == {}", toLanguage);
    // Copying the relay under the lock means a concurrent setTranslateRelay cannot change it
    // mid-call, and the lock is not held while the relay runs.
    TranslateRelay relay;
    {
        std::lock_guard lock(relayMutex);
        relay = relayHolder();
    }
    if (!relay) {
        HXLog("文本翻译失败 {}", "no translation relay");
        if (success) success("no translation relay", true);
        return;
    }
    // A relay that answers twice, or both ways, still reaches the caller once.
    auto answered = std::make_shared<bool>(false);
    // Both handlers share the answered flag. std::exchange sets it and returns the old value, so
    // whichever handler runs second returns at once.
    relay(
        text, fromLanguage, toLanguage,
        [success, answered](const nlohmann::json& reply) {
            if (std::exchange(*answered, true)) return;
            const Translation t = translationOfReply(reply);
            HXLog("文本翻译结果 {}", log::clip(t.text));
            if (success) success(t.text, t.failed);
        },
        [success, answered](const std::string& error) {
            if (std::exchange(*answered, true)) return;
            HXLog("文本翻译失败 {}", log::clip(error));
            // A transport error reaches the caller as the text, with failed true.
            if (success) success(error, true);
        });
}

// Uses the output mode that LanguageManger holds at the moment of the call.
void HXActionManager::copyAndPasteResult(const std::optional<std::string>& text, bool isEnter) {
    copyAndPasteResult(text, isEnter, LanguageManger::sharedLanguageManger().outMode());
}

void HXActionManager::copyAndPasteResult(const std::optional<std::string>& text, bool isEnter,
                                         int32_t outMode) {
    // For an absent or empty text, or a clipboard that refuses it, nothing is pasted and no Return
    // is sent.
    if (!text || text->empty()) {
        HXLog("内容为空");
        return;
    }
    HXLog("复制的字符串：{}", log::clip(*text));
    if (!Clipboard::shared().setText(*text)) {
        HXLog("复制到粘贴板失败！");
        return;
    }
    // Mode 1 synthesises key code 9, which kKeys maps to 'v', with pasteFlags(). Any other mode
    // has SendDataManage send the paste.
    if (outMode == 1) {
        HXLog("系统粘贴指令");
        HXKeyboardEventManager::sharedHXKeyboardEventManager().postKeyboardEvent(9, pasteFlags(),
                                                                                 true);
    } else {
        SendDataManage::sharedManager().sendControlV();
    }
    if (isEnter) {
        // Key code 36 (Return in kKeys) is queued on Dispatch 0.5 s after the paste has been
        // issued, not sent with it.
        Dispatch::shared().after(0.5, [] {
            HXKeyboardEventManager::sharedHXKeyboardEventManager().postKeyboardEvent(36, true);
        });
    }
}

void HXActionManager::sendDelWithModeIsBlueTooth(bool) {
    SendDataManage::sharedManager().sendDel();
}

void HXActionManager::sendEnterWithModeIsBlueTooth(bool) {
    SendDataManage::sharedManager().sendEnter();
}

// Key code 36 is Return in kKeys.
void HXActionManager::sendEnterWithKeyBoard() {
    HXKeyboardEventManager::sharedHXKeyboardEventManager().postKeyboardEvent(36, true);
}

// Key code 51 is BackSpace in kKeys.
void HXActionManager::sendDelWithKeyBoard() {
    HXKeyboardEventManager::sharedHXKeyboardEventManager().postKeyboardEvent(51, true);
}

void HXActionManager::sendLockScreeenKeyBoard() {
    // Control-Command-Q is no lock shortcut here (and is the application's own hot key).
    HXKeyboardEventManager::lockScreeen();
}

// Ends in switchWindow, which presses Option+Tab.
void HXActionManager::sendWindowTabWithKeyBoard() {
    simulateCommandTab();
}

void HXActionManager::simulateCommandTab() {
    HXKeyboardEventManager::switchWindow();
}

void HXActionManager::changeDpi() {
    // Only posts the notification; nothing is sent to the device here.
    NotificationCenter::defaultCenter().post("HadMKeyDpiChangeNotification");
}

void HXActionManager::requestMatchingCmd(const std::optional<std::string>& text) {
    // An absent or empty text never reaches SearchCmdManager.
    if (!text || text->empty()) return;
    SearchCmdManager::sharedSearchCmdManager().requestMatchingCmd(*text);
}

void HXActionManager::searchButtonShortClickAction() {
    const auto item = HXUserInfoData::sharedHXUserInfoData().mouseInfoItem();
    // Opens the product URL of the current mouse info item only when it is present and non-empty;
    // otherwise it only logs.
    if (item->productURL && !item->productURL->empty()) {
        HXLog("打开网址：{}", *item->productURL);
        Workspace::shared().openURL(*item->productURL);
    } else {
        HXLog("打开App主页");
    }
}

}  // namespace mivora
