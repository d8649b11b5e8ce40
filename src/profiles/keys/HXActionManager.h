#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mivora {

// What the application does to the rest of the desktop on behalf of the voice input and the
// keys: pasting texts, translations, Return and the window switcher, handing voice commands on.
// Main thread only.
class HXActionManager {
  public:
    // The translation, or a failure: failed is true for an empty text, a refused request, a
    // service error or a transport error, and text then says why.
    using TranslateCompletion = std::function<void(const std::string& text, bool failed)>;
    using ReplyHandler = std::function<void(const nlohmann::json& reply)>;
    using FailureHandler = std::function<void(const std::string& error)>;
    // The relay request: text, source code, target code, then exactly one of the handlers.
    using TranslateRelay =
        std::function<void(const std::string& q, const std::string& from, const std::string& to,
                           ReplyHandler success, FailureHandler failure)>;

    static void requestTranslateText(const std::string& text, const std::string& fromLanguage,
                                     const std::string& toLanguage, TranslateCompletion success);
    // The relay used by requestTranslateText; relayTranslateRelay() until another is set.
    static void setTranslateRelay(TranslateRelay relay);
    // The translation relay request of the outside services; its failures carry their reason.
    static TranslateRelay relayTranslateRelay();
    // The texts of a relay reply: every translation in order, or the service's message.
    struct Translation {
        std::string text;
        bool failed = false;
    };
    static Translation translationOfReply(const nlohmann::json& reply);

    // Puts the text on the clipboard and pastes it into the front application by the output
    // mode setting; Return 0.5 s later when isEnter.
    static void copyAndPasteResult(const std::optional<std::string>& text, bool isEnter);
    static void copyAndPasteResult(const std::optional<std::string>& text, bool isEnter,
                                   int32_t outMode);

    static void sendDelWithModeIsBlueTooth(bool isBlueTooth);
    static void sendEnterWithModeIsBlueTooth(bool isBlueTooth);
    static void sendEnterWithKeyBoard();
    static void sendDelWithKeyBoard();
    static void sendLockScreeenKeyBoard();
    static void sendWindowTabWithKeyBoard();
    static void simulateCommandTab();
    static void changeDpi();
    static void requestMatchingCmd(const std::optional<std::string>& text);
    static void searchButtonShortClickAction();
};

}  // namespace mivora
