/*
 * Plays audio addresses through one GStreamer playbin and reports playing, finished and failed to
 * one handler. GStreamer is set up once per process on the first construction; a player whose
 * playbin could not be made stays inert and answers every play with failed. play, pause and the
 * end or error of a stream all return the pipeline to NULL, and bus messages watched on the main
 * loop raise the events, with started_ letting playing fire once per start.
 */
#include "platform/linux/GstAudioPlayer.h"

#include <gst/gst.h>

#include "core/Log.h"

namespace mivora {

namespace {

bool gstreamerReady() {
    // A static local, so gst_init_check runs once and a failure is logged once and remembered for
    // every later player.
    static const bool ready = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            HXLog("GStreamer 初始化失败 {}", error ? error->message : "");
            if (error) g_error_free(error);
            return false;
        }
        return true;
    }();
    return ready;
}

}  // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::create() {
    return std::make_unique<GstAudioPlayer>();
}

GstAudioPlayer::GstAudioPlayer(const std::string& sink) {
    if (!gstreamerReady()) return;
    playbin_ = gst_element_factory_make("playbin", nullptr);
    if (!playbin_) {
        HXLog("没有 playbin，无法播放音频");
        return;
    }
    // The playbin comes floating; sinking it makes this player the owner until the destructor.
    gst_object_ref_sink(playbin_);
    // Sound only: a video stream in the address must not open a window.
    g_object_set(playbin_, "flags", 0x2 /* GST_PLAY_FLAG_AUDIO */, nullptr);
    if (!sink.empty()) {
        if (GstElement* out = gst_element_factory_make(sink.c_str(), nullptr)) {
            g_object_set(playbin_, "audio-sink", out, nullptr);
        } else {
            HXLog("没有音频输出 {}", sink);
        }
    }
    GstBus* bus = gst_element_get_bus(playbin_);
    // this is the watch's data, so the watch must end before the player does; the destructor
    // removes it first.
    busWatch_ = gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(&GstAudioPlayer::onBusMessage),
                                  this);
    gst_object_unref(bus);
}

GstAudioPlayer::~GstAudioPlayer() {
    // Removed before the pipeline is stopped so no message reaches a player being destroyed.
    if (busWatch_) g_source_remove(busWatch_);
    if (playbin_) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(playbin_);
    }
}

void GstAudioPlayer::play(const std::string& url) {
    if (!playbin_) {
        report(Event::failed, "no playbin");
        return;
    }
    // NULL first so the new uri takes effect on a fresh pipeline; started_ is cleared so the
    // coming PLAYING reports playing again.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    started_ = false;
    g_object_set(playbin_, "uri", url.c_str(), nullptr);
    // Only an immediate failure is caught here; a stream that fails later arrives as an ERROR
    // message on the bus.
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(playbin_, GST_STATE_NULL);
        report(Event::failed, "cannot play");
    }
}

void GstAudioPlayer::pause() {
    // Null rather than paused: the next item starts from a clean pipeline, and a stream held
    // open in the background costs a connection.
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
    started_ = false;
}

int GstAudioPlayer::onBusMessage(GstBus*, GstMessage* message, void* self) {
    auto* player = static_cast<GstAudioPlayer*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED:
            // Elements inside the playbin post their own state changes; only the playbin's count.
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(player->playbin_)) {
                GstState old = GST_STATE_NULL, now = GST_STATE_NULL;
                gst_message_parse_state_changed(message, &old, &now, nullptr);
                // A playbin can reach PLAYING more than once per stream; started_ keeps it to one
                // playing event.
                if (now == GST_STATE_PLAYING && !player->started_) {
                    player->started_ = true;
                    player->report(Event::playing, "");
                }
            }
            break;
        case GST_MESSAGE_EOS:
            gst_element_set_state(player->playbin_, GST_STATE_NULL);
            player->started_ = false;
            player->report(Event::finished, "");
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const std::string detail = error ? error->message : "error";
            if (error) g_error_free(error);
            gst_element_set_state(player->playbin_, GST_STATE_NULL);
            player->started_ = false;
            HXLog("播放音频失败 {}", detail);
            player->report(Event::failed, detail);
            break;
        }
        default:
            break;
    }
    // TRUE keeps the watch in place for later messages.
    return TRUE;
}

void GstAudioPlayer::report(Event event, const std::string& detail) {
    // A copy: the handler may replace itself or destroy nothing else of ours.
    if (auto handler = handler_) handler(event, detail);
}

}  // namespace mivora
