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
    // A sound source to record from: granted; no sound server or no source: denied.
    virtual int64_t microphoneAuthorization() = 0;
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
