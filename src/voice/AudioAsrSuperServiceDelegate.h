#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mivora {

// The receiver of a speech service's results.
class AudioAsrSuperServiceDelegate {
  public:
    virtual ~AudioAsrSuperServiceDelegate() = default;

    // One result of the given session: type 0 a piece without a place, 1 a partial text that
    // replaces the previous partial piece, 2 a text that extends the shown text, 3 the closing
    // result of a recognition stream. An absent text counts as "". Callable from any thread.
    virtual void backAudioIdentificationText(const std::optional<std::string>& text,
                                             int64_t asrType, uint64_t session) = 0;
};

}  // namespace mivora
