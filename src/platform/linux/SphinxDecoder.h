#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

namespace mivora {

// One PocketSphinx decoder with its model loaded. Not thread-safe: one thread uses it at a time.
class SphinxDecoder {
  public:
    struct Model {
        std::filesystem::path acoustic;       // folder with mdef, means, ...
        std::filesystem::path languageModel;  // n-gram model
        std::filesystem::path dictionary;
        // A JSGF grammar replaces the n-gram model (a small closed set of phrases).
        std::optional<std::filesystem::path> grammar;
    };

    // The model laid out as Debian ships it under root: <root>/<name>/<name>/ (acoustic),
    // <root>/<name>/<name>.lm.bin and a .dict file beside it. Locales are matched loosely:
    // "en", "en_us" and "en-US" all find "en-us". Absent when nothing fits.
    static std::optional<Model> modelFor(const std::filesystem::path& root,
                                         const std::string& locale);
    // Names of the complete models under root ("en-us").
    static std::vector<std::string> modelNames(const std::filesystem::path& root);

    // Loads the model (a second or so: it is tried in a child process first); null with the
    // reason in error on failure.
    static std::unique_ptr<SphinxDecoder> load(const Model& model, std::string& error);
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    bool startUtterance();
    bool process(const int16_t* samples, size_t count);
    // Best hypothesis of the utterance so far (lower-case words, "" when none).
    std::string hypothesis();
    bool endUtterance();
    bool inUtterance() const { return inUtterance_; }

  private:
    SphinxDecoder(ps_decoder_s* decoder, cmd_ln_s* config) : decoder_(decoder), config_(config) {}

    ps_decoder_s* decoder_;
    cmd_ln_s* config_;
    bool inUtterance_ = false;
};

}  // namespace mivora
