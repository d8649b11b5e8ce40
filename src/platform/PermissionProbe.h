#pragma once

#include <cstdint>

namespace mivora {

// What really decides each permission on this desktop. Every call asks again; nothing is cached.
class PermissionProbe {
  public:
    // Authorisation numbers: 0 not determined, 1 restricted, 2 denied, 3 granted.
    static constexpr int64_t kNotDetermined = 0;
    static constexpr int64_t kRestricted = 1;
    static constexpr int64_t kDenied = 2;
    static constexpr int64_t kAuthorized = 3;

    virtual ~PermissionProbe() = default;

    // A Bluetooth adapter on the system bus: granted; none, or no BlueZ: restricted.
    virtual int64_t bluetoothAuthorization() = 0;
    // What the sound system offers to record from.
    struct SoundInput {
        // A source that is not the monitor of an output; without a sound server, an ALSA
        // capture device.
        bool hasSource = false;
        // Whether this application may record from the default source: denied when the sound
        // server or the device refuses to open it, not determined when the server does not
        // answer in time. With no source at all nothing refuses: a missing device is not a
        // missing permission.
        int64_t access = kNotDetermined;
    };

    // A source to record from exists (the source list only).
    virtual bool hasCaptureSource() = 0;
    // SoundInput::access.
    virtual int64_t microphoneAuthorization() = 0;
    // Both answers from one query. Callable from any thread.
    virtual SoundInput soundInput() = 0;
    // The offline recogniser's model is installed: granted; otherwise restricted.
    virtual int64_t speechAuthorization() = 0;
    // Keys can be synthesised on this display. Only answers: never posts anything.
    virtual bool accessibilityTrusted() = 0;
    // The screen's picture can be read.
    virtual bool canCaptureScreen() = 0;
    // Opens the desktop's settings for a kind (0 to 4) without a shell; false when this desktop
    // has none for it.
    virtual bool openSettings(int64_t kind) = 0;

    // The Linux probe unless a test installed its own.
    static PermissionProbe& shared();
    static void setShared(PermissionProbe* probe);
};

}  // namespace mivora
