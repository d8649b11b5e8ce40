#pragma once

#include <string>

#include "platform/AudioPlayer.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

namespace mivora {

// A GStreamer playbin. Its bus is watched on the main loop; the watch ends with the player.
class GstAudioPlayer : public AudioPlayer {
  public:
    // sink: the name of a GStreamer element factory for the output ("fakesink" in tests);
    // empty for the desktop's default output.
    explicit GstAudioPlayer(const std::string& sink = {});
    ~GstAudioPlayer() override;
    GstAudioPlayer(const GstAudioPlayer&) = delete;
    GstAudioPlayer& operator=(const GstAudioPlayer&) = delete;

    void play(const std::string& url) override;
    void pause() override;
    void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }

    // False when GStreamer or its playbin is missing; play then reports failed.
    bool available() const { return playbin_ != nullptr; }

  private:
    static int onBusMessage(GstBus* bus, GstMessage* message, void* self);
    void report(Event event, const std::string& detail);

    GstElement* playbin_ = nullptr;
    unsigned busWatch_ = 0;
    bool started_ = false;
    EventHandler handler_;
};

}  // namespace mivora
