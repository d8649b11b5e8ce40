#pragma once

#include <string>

namespace mivora {

// How a recognised piece of text joins the text a view shows. Pieces are whole UTF-8 texts, so
// a byte match always falls on character boundaries.
class SpeechTextSplice {
  public:
    // A partial text replaces the last occurrence of the previous piece; when the shown text no
    // longer holds that piece (or there was none) the partial text is appended.
    static std::string replacingLastPiece(const std::string& shown, const std::string& lastPiece,
                                          const std::string& piece);
    static std::string appending(const std::string& shown, const std::string& piece) {
        return shown + piece;
    }
};

}  // namespace mivora
