#pragma once

#include <string>
#include <vector>

#include "platform/AudioPlayer.h"

namespace mivora::test {

// Records what it was asked to do ("play:<url>", "pause"); the test reports events by hand.
class FakeAudioPlayer : public AudioPlayer {
  public:
    explicit FakeAudioPlayer(std::vector<std::string>& calls) : calls_(calls) {}
    void play(const std::string& url) override { calls_.push_back("play:" + url); }
    void pause() override { calls_.push_back("pause"); }
    void setEventHandler(EventHandler h) override { handler = std::move(h); }

    EventHandler handler;

  private:
    std::vector<std::string>& calls_;
};

}  // namespace mivora::test
