#pragma once

#include "device/firmware/FirmwareChannel.h"

namespace mivora {

class UsbManager;

// The USB road: commands as 64-byte output reports on the firmware interface, answers from that
// interface's input reports only. A lost interface shows as silence (the engine's time-out).
class UsbFirmwareChannel : public FirmwareChannel {
  public:
    // usb is not owned and must outlive this object.
    explicit UsbFirmwareChannel(UsbManager& usb) : usb_(usb) {}
    ~UsbFirmwareChannel() override;

    void open(Answer answer, Dropped dropped) override;
    void close() override;
    void write(const Bytes& command) override;

  private:
    UsbManager& usb_;
    bool open_ = false;
};

}  // namespace mivora
