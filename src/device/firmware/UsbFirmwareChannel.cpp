/*
 * Sends firmware commands through the USB manager and routes answers to the handler installed by
 * open(). open_ ensures close(), also called from the destructor, clears the handler only once.
 */
#include "device/firmware/UsbFirmwareChannel.h"

#include "device/usb/UsbManager.h"

namespace mivora {

UsbFirmwareChannel::~UsbFirmwareChannel() {
    close();
}

// The dropped callback is not kept, because this road has no link-lost signal.
void UsbFirmwareChannel::open(Answer answer, Dropped) {
    open_ = true;
    usb_.hidOtaUpdateBlock(std::move(answer));
}

void UsbFirmwareChannel::close() {
    if (!open_) return;
    open_ = false;
    usb_.hidOtaUpdateBlock(nullptr);
}

void UsbFirmwareChannel::write(const Bytes& command) {
    usb_.otaUpdateWith(command);
}

}  // namespace mivora
