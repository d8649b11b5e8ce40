#pragma once

#include <cstdint>
#include <vector>

namespace mivora {

class HXUserInfoData;
class PacketSink;

// Builds every command packet (0x0A, the count of the bytes that follow, a command byte and its
// payload) and sends it over the link that the current device came on.
class SendDataManage {
  public:
    using Bytes = std::vector<uint8_t>;

    // A null link drops what it is given. Links are not owned and must outlive this object.
    explicit SendDataManage(HXUserInfoData& userInfo, PacketSink* usbLink = nullptr,
                            PacketSink* bluetoothLink = nullptr);
    SendDataManage(const SendDataManage&) = delete;
    SendDataManage& operator=(const SendDataManage&) = delete;

    // The process-wide instance; its links are plugged in by the links themselves.
    static SendDataManage& sharedManager();

    void setUsbLink(PacketSink* link) { usbLink_ = link; }
    void setBluetoothLink(PacketSink* link) { bluetoothLink_ = link; }

    // Built and returned, not sent: the links write it themselves when a device is ready.
    Bytes sendGetBleInfo();
    void sendDpiNum(uint64_t dpi);
    void sendControlV();
    void sendURLState(int32_t state);
    void sendEnter();
    void sendDel();
    // Mode 1 goes to the USB link, mode 2 to the Bluetooth LE link; anything else is dropped.
    void sendData(const Bytes& data);

  private:
    HXUserInfoData& userInfo_;
    PacketSink* usbLink_;
    PacketSink* bluetoothLink_;
};

}  // namespace mivora
