#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "device/audio/MsbcDecoder.h"

struct sbc_struct;

namespace mivora {

// Owns the two audio decoders of the mouse: libsbc for its 32-byte SBC frames and our own mSBC
// decoder. Their state runs on across reports and voice sessions. Main thread only.
class SBCUtil {
  public:
    using Bytes = std::vector<uint8_t>;
    static constexpr size_t kSbcFrameLength = 32;

    SBCUtil();
    ~SBCUtil();
    SBCUtil(const SBCUtil&) = delete;
    SBCUtil& operator=(const SBCUtil&) = delete;

    static SBCUtil& shareInstance();

    // Whole 32-byte SBC frames to PCM; none as soon as one frame fails (the PCM of the frames
    // before it is dropped too), empty for an input shorter than one frame.
    std::optional<Bytes> sbc2PCM(const uint8_t* data, size_t length);
    std::optional<Bytes> sbc2PCM(const Bytes& data) { return sbc2PCM(data.data(), data.size()); }
    // One mSBC frame (at most 57 bytes are looked at) to its 240 PCM bytes.
    std::optional<Bytes> tl_sbcToPcm(const uint8_t* frame, size_t length);
    std::optional<Bytes> sbcToPcm(const uint8_t* frame, size_t length) {
        return tl_sbcToPcm(frame, length);
    }

    void sbcUtilResetDecoder();
    // 0 with the count of PCM bytes written to pcmBuffer(), 1 when libsbc reports an error.
    int sbcUtilDecodeFrame(const uint8_t* frame, size_t length, size_t* pcmBytes);
    const uint8_t* pcmBuffer() const { return pcm_.data(); }

  private:
    std::unique_ptr<sbc_struct> sbc_;
    // libsbc stays broken when the first frame it sees fails before a header was read, so
    // until one frame has decoded every failure starts it afresh.
    bool decodedOnce_ = false;
    std::array<uint8_t, 3840> pcm_{};
    MsbcDecoder msbc_;
};

}  // namespace mivora
