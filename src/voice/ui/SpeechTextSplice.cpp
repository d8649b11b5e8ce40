/*
 * Joins recognised text pieces onto shown text.
 */
#include "voice/ui/SpeechTextSplice.h"

namespace mivora {

std::string SpeechTextSplice::replacingLastPiece(const std::string& shown,
                                                 const std::string& lastPiece,
                                                 const std::string& piece) {
    // For example, shown "hello wor", lastPiece "wor" and piece "world" give "hello world".
    const auto at = lastPiece.empty() ? std::string::npos : shown.rfind(lastPiece);
    if (at == std::string::npos) return shown + piece;
    std::string result = shown;
    result.replace(at, lastPiece.size(), piece);
    return result;
}

}  // namespace mivora
