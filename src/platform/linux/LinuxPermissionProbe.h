#pragma once

#include "platform/PermissionProbe.h"

namespace mivora {

class LinuxPermissionProbe : public PermissionProbe {
  public:
    int64_t bluetoothAuthorization() override;
    int64_t microphoneAuthorization() override;
    int64_t speechAuthorization() override;
    bool accessibilityTrusted() override;
    bool canCaptureScreen() override;
    bool openSettings(int64_t kind) override;
};

}  // namespace mivora
