/*
 * Wraps a libsbc decoder for 32-byte SBC frames and an MsbcDecoder for 57-byte mSBC frames, each
 * decoding into a buffer it owns. Both keep their stream state between calls, and
 * sbcUtilResetDecoder restarts only the libsbc one.
 */
#include "device/audio/SBCUtil.h"

#include <sbc/sbc.h>

#include <algorithm>

namespace mivora {

SBCUtil::SBCUtil() : sbc_(std::make_unique<sbc_struct>()) {
    *sbc_ = sbc_struct{};
    sbc_init(sbc_.get(), 0);
    sbc_->endian = SBC_LE;
}

SBCUtil::~SBCUtil() {
    sbc_finish(sbc_.get());
}

SBCUtil& SBCUtil::shareInstance() {
    static SBCUtil* shared = new SBCUtil();  // never destroyed
    return *shared;
}

void SBCUtil::sbcUtilResetDecoder() {
    sbc_reinit(sbc_.get(), 0);
    sbc_->endian = SBC_LE;
    decodedOnce_ = false;
}

int SBCUtil::sbcUtilDecodeFrame(const uint8_t* frame, size_t length, size_t* pcmBytes) {
    size_t written = 0;
    // libsbc returns the number of bytes consumed, and zero or less means failure. written counts
    // the PCM bytes placed in pcm_.
    ssize_t used = sbc_decode(sbc_.get(), frame, length, pcm_.data(), pcm_.size(), &written);
    if (used <= 0) {
        if (!decodedOnce_) sbcUtilResetDecoder();
        if (pcmBytes) *pcmBytes = 0;
        return 1;
    }
    decodedOnce_ = true;
    if (pcmBytes) *pcmBytes = written;
    return 0;
}

std::optional<SBCUtil::Bytes> SBCUtil::sbc2PCM(const uint8_t* data, size_t length) {
    if (!data || length == 0) return std::nullopt;
    Bytes pcm;
    // Only whole frames are decoded: 70 bytes give frames at offsets 0 and 32, and the last 6
    // bytes are ignored.
    for (size_t at = 0; length - at >= kSbcFrameLength; at += kSbcFrameLength) {
        size_t written = 0;
        if (sbcUtilDecodeFrame(data + at, kSbcFrameLength, &written) != 0) return std::nullopt;
        pcm.insert(pcm.end(), pcm_.begin(), pcm_.begin() + static_cast<ptrdiff_t>(written));
    }
    return pcm;
}

std::optional<SBCUtil::Bytes> SBCUtil::tl_sbcToPcm(const uint8_t* frame, size_t length) {
    Bytes pcm(MsbcDecoder::kCodeSize);
    size_t written = 0;
    // At most one frame's 57 bytes are passed on, so the tail of a longer buffer is never read.
    int r = msbc_.msbcDecode(frame, std::min(length, MsbcDecoder::kFrameLength), pcm.data(),
                             pcm.size(), &written);
    if (r <= 0) return std::nullopt;
    pcm.resize(written);
    return pcm;
}

}  // namespace mivora
