#pragma once

#include <string>
#include <vector>

namespace mivora {

// The dictionary entry of a single word, with its parts. No engine fills these yet; the result
// views read them.
struct TranslatePhonetic {
    std::string name;  // label of the transcription
    std::string value;
    std::string speakURL;
};

struct TranslatePart {
    std::string part;  // part of speech
    std::vector<std::string> means;
};

struct TranslateExchange {
    std::string name;  // label of a word form
    std::vector<std::string> words;
};

struct TranslateSimpleWord {
    std::string word;
    std::string part;
    std::vector<std::string> means;
};

struct TranslateWordResult {
    std::vector<TranslatePhonetic> phonetics;
    std::vector<TranslatePart> parts;
    std::vector<TranslateExchange> exchanges;
    std::vector<TranslateSimpleWord> simpleWords;
};

}  // namespace mivora
