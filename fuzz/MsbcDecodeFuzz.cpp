// The own mSBC decoder beside libsbc's, on the same sequence of frames. Input: a mode byte, an
// output-capacity byte, then the payload. Mode bit 0 clear: the payload is cut into frames (57
// bytes, or after FF n a short one of n % 64 bytes). Mode bit 0 set: the payload is 16-bit PCM
// that libsbc's encoder turns into frames, and the next mode bits choose one bit to flip in one
// frame. Wherever libsbc decodes a frame and both decoders took the same frames before it, the
// PCM must be identical, and ours must not refuse what libsbc decodes.
// fuzz-source: src/device/audio/MsbcDecoder.cpp
#include <sbc/sbc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/audio/MsbcDecoder.h"

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

Frames cut(const uint8_t* data, size_t size) {
    Frames frames;
    while (size > 0) {
        size_t n = 57;
        if (data[0] == 0xFF && size >= 2) {
            n = data[1] % 64;
            data += 2;
            size -= 2;
        }
        n = n < size ? n : size;
        frames.emplace_back(data, data + n);
        data += n;
        size -= n;
    }
    return frames;
}

Frames encode(const uint8_t* data, size_t size, uint8_t mode) {
    sbc_t enc;
    sbc_init_msbc(&enc, 0);
    enc.endian = SBC_LE;
    Frames frames;
    for (size_t at = 0; at < size && frames.size() < 64; at += 240) {
        uint8_t pcm[240] = {};
        std::memcpy(pcm, data + at, size - at < 240 ? size - at : 240);
        std::vector<uint8_t> frame(57);
        ssize_t written = 0;
        if (sbc_encode(&enc, pcm, sizeof pcm, frame.data(), frame.size(), &written) != 240 ||
            written != 57) {
            std::abort();  // the oracle's own encoder failed
        }
        frames.push_back(std::move(frame));
    }
    sbc_finish(&enc);
    if ((mode & 0x02) && !frames.empty()) {
        size_t bit = static_cast<size_t>(mode >> 2) * 7 % (57 * 8);
        frames[frames.size() / 2][bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const size_t capacity = data[1];
    const Frames frames = (mode & 1) ? encode(data + 2, size - 2, mode) : cut(data + 2, size - 2);

    mivora::MsbcDecoder own;
    sbc_t ref;
    sbc_init_msbc(&ref, 0);
    ref.endian = SBC_LE;
    bool refDecoded = false;
    bool inStep = true;  // both decoders have taken the same frames so far

    uint8_t ownPcm[256];
    uint8_t refPcm[240];
    for (const auto& frame : frames) {
        size_t written = 12345;
        int r = own.msbcDecode(frame.data(), frame.size(), ownPcm, capacity, &written);
        if (r <= 0 && written != 0) std::abort();
        if (r > 0 && (r > 57 || written != (capacity < 240 ? capacity / 2 * 2 : 240))) {
            std::abort();
        }

        size_t refWritten = 0;
        ssize_t rr =
            sbc_decode(&ref, frame.data(), frame.size(), refPcm, sizeof refPcm, &refWritten);
        if (rr <= 0 && !refDecoded) {
            // libsbc stays broken after a failed first frame; ours starts clean, and so does a
            // fresh oracle.
            sbc_finish(&ref);
            sbc_init_msbc(&ref, 0);
            ref.endian = SBC_LE;
        }
        if (rr > 0) refDecoded = true;
        if (inStep && rr > 0) {
            if (r <= 0) std::abort();
            if (std::memcmp(ownPcm, refPcm, written) != 0) std::abort();
        }
        // We also take frames with reserved bits set, or a little short when the allocation
        // needs fewer bits: from there on the two histories differ.
        if ((r > 0) != (rr > 0)) inStep = false;
    }
    sbc_finish(&ref);
    return 0;
}
