#pragma once

#include <functional>
#include <memory>
#include <string>

namespace mivora {

// Plays one sound from an address (a pronunciation), replacing whatever played before. Main
// loop only; what happens to the sound is reported there.
class AudioPlayer {
  public:
    enum class Event {
        playing,   // the sound started
        finished,  // it played to its end
        failed,    // it could not be fetched or decoded; detail says why
    };
    using EventHandler = std::function<void(Event event, const std::string& detail)>;

    virtual ~AudioPlayer() = default;

    // Stops the current sound, then fetches and plays the address.
    virtual void play(const std::string& url) = 0;
    // Stops the current sound, if any.
    virtual void pause() = 0;
    virtual void setEventHandler(EventHandler handler) = 0;

    // A player on the desktop's sound output.
    static std::unique_ptr<AudioPlayer> create();
};

}  // namespace mivora
