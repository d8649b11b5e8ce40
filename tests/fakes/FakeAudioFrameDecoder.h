#pragma once

#include <cstdint>
#include <vector>

#include "device/AudioFrameDecoder.h"

namespace mivora::test {

// Records the audio reports it is given and answers each with pcm (empty by default).
class FakeAudioFrameDecoder : public AudioFrameDecoder {
  public:
    struct Call {
        std::vector<uint8_t> report;
        bool isBooth = false;
    };

    std::vector<uint8_t> pcm;
    std::vector<Call> calls;

    std::vector<uint8_t> decodeAudioReport(const std::vector<uint8_t>& report,
                                           bool isBooth) override {
        calls.push_back({report, isBooth});
        return pcm;
    }
};

}  // namespace mivora::test
