#pragma once

#include "platform/PermissionProbe.h"
#include "platform/linux/AlsaCaptureDevices.h"

namespace mivora {

class LinuxPermissionProbe : public PermissionProbe {
  public:
    // What the sound server said to one query.
    struct ServerAnswer {
        enum class Server { answered, absent, refused, silent };
        Server server = Server::absent;
        bool listed = false;     // its source list came to its end
        bool hasSource = false;  // a source that is not a monitor was listed
        bool opened = false;     // a record stream of the default source became ready
    };

    explicit LinuxPermissionProbe(AlsaCaptureDevices alsa = {}) : alsa_(std::move(alsa)) {}

    int64_t bluetoothAuthorization() override;
    bool hasCaptureSource() override;
    int64_t microphoneAuthorization() override;
    SoundInput soundInput() override;
    int64_t speechAuthorization() override;
    bool accessibilityTrusted() override;
    bool canCaptureScreen() override;
    bool openSettings(int64_t kind) override;

    // The sound server's answer, with ALSA's devices where the server tells nothing about them.
    // openDefault: the access was asked (the default source, or ALSA's first device, opened).
    static SoundInput soundInputFrom(const ServerAnswer& answer, const AlsaCaptureDevices& alsa,
                                     bool openDefault);

  private:
    SoundInput probeSound(bool openDefault);

    AlsaCaptureDevices alsa_;
};

}  // namespace mivora
