/*
 * Builds the process's own links. Each function member is a lambda that asks a shared store on
 * every call, so a changed setting, punctuation switch or device shows at the next call rather
 * than being fixed when the links were built.
 */
#include "voice/streaming/StreamingLinks.h"

#include "core/HXMouseInfoItem.h"
#include "core/HXUserInfoData.h"
#include "core/language/LanguageManger.h"
#include "core/language/PWLLocalizedString.h"
#include "core/storage/ServiceSettings.h"
#include "core/ui/HXToastManager.h"
#include "platform/Dispatch.h"
#include "platform/WebSocketClient.h"

namespace mivora {

StreamingLinks StreamingLinks::system() {
    StreamingLinks links;
    links.dispatch = &Dispatch::shared();
    links.client = &WebSocketClient::shared();
    links.setting = [](const std::string& key) { return ServiceSettings::shared().value(key); };
    links.punctuation = [] { return LanguageManger::sharedLanguageManger().enablePtt(); };
    links.now = [] { return std::chrono::system_clock::now(); };
    links.serialNumber = []() -> std::optional<std::string> {
        auto item = HXUserInfoData::sharedHXUserInfoData().mouseInfoItem();
        // With no device record there is no serial number at all, rather than an empty one.
        return item ? item->sn : std::nullopt;
    };
    // Callers pass an untranslated key, and it is localized here before the toast.
    links.showFailure = [](const std::string& message) {
        HXToastManager::sharedHXToastManager().showText(
            PWLLocalizedString::pwlAppLocalizedString(message), 2);
    };
    return links;
}

}  // namespace mivora
