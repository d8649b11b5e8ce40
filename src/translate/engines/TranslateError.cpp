/*
 * TranslateError turns a numeric type into a fixed text and builds errors whose description
 * combines that text with an optional message. The description and an optional request are stored
 * in the userInfo JSON object, and the accessors read them back, falling back to "" or none.
 */
#include "translate/engines/TranslateError.h"

namespace mivora {

std::optional<std::string> TranslateError::typeText(TranslateErrorType type) {
    switch (type) {
        case kTranslateErrorParameter:
            return "参数异常";
        case kTranslateErrorRequest:
            return "请求异常";
        case kTranslateErrorApi:
            return "接口异常";
        case kTranslateErrorUnsupported:
            return "不支持的语言";
        case kTranslateErrorNoService:
            return "实现接口请求相关代码已删除，如需使用，请自行根据各大服务商开发平台的API文档实现"
                   "。"
                   "\n\n"
                   "实现取词、截图、自动更新、开机自启动、全局快捷键、窗口悬浮、菜单栏图标等等功能"
                   "的"
                   "代码都是正常保留的，可在工程中查阅。";
        default:
            return std::nullopt;
    }
}

TranslateError TranslateError::errorWithType(TranslateErrorType type,
                                             const std::optional<std::string>& message,
                                             const std::optional<nlohmann::json>& request) {
    // A type with no fixed text contributes "", so the message, or the fallback, stands alone.
    const std::string text = typeText(type).value_or("");
    std::string description;
    // Example: type 3 with message "x" gives "<type 3 text>: x"; type 9 with "x" gives "x"; type 9
    // with no message gives "未知错误".
    if (message && !message->empty())
        description = text.empty() ? *message : text + ": " + *message;
    else
        description = text;
    if (description.empty()) description = "未知错误";

    TranslateError error;
    // The unsigned type is stored as the signed code.
    error.code = static_cast<int64_t>(type);
    error.userInfo[kLocalizedDescriptionKey] = description;
    if (request) error.userInfo[TranslateErrorRequestKey] = *request;
    return error;
}

std::string TranslateError::localizedDescription() const {
    auto found = userInfo.find(kLocalizedDescriptionKey);
    // A missing or non-string description reads as "".
    return found != userInfo.end() && found->is_string() ? found->get<std::string>() : "";
}

std::optional<nlohmann::json> TranslateError::request() const {
    auto found = userInfo.find(TranslateErrorRequestKey);
    // The stored JSON is returned as it is, of whatever kind errorWithType was given.
    if (found == userInfo.end()) return std::nullopt;
    return *found;
}

}  // namespace mivora
