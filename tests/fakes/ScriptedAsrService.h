#pragma once

#include <optional>
#include <string>
#include <vector>

#include "voice/AudioAsrSuperService.h"

namespace mivora::test {

// A speech service whose results the test plays. It records what the base hands it and keeps
// the reporter of the stream it opened at begin, so a test can report into an older session.
class ScriptedAsrService : public AudioAsrSuperService {
  public:
    using AudioAsrSuperService::AudioAsrSuperService;

    void beginAsrRecognition() override {
        calls.push_back("begin");
        stream = resultReporter();
        AudioAsrSuperService::beginAsrRecognition();
    }
    void endAsrRecognition() override {
        AudioAsrSuperService::endAsrRecognition();
        calls.push_back("end");
    }
    void pcmDataWorkWithPcm(const Bytes& pcm) override {
        if (status() == 0) setStatus(1);
        received.push_back(pcm);
    }

    // A result of the stream opened at the last begin.
    void say(const std::optional<std::string>& text, int64_t type) const { stream(text, type); }

    std::vector<std::string> calls;
    std::vector<Bytes> received;
    ResultReporter stream;
};

}  // namespace mivora::test
