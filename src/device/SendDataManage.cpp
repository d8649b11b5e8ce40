/*
 * Builds the mouse's command packets and writes them to the link chosen by the current record's
 * deviceConnectionMode. Each send method logs its packet and passes it to sendData. sendGetBleInfo
 * only returns its packet and sends nothing.
 */
#include "device/SendDataManage.h"

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "device/DataDescription.h"
#include "device/PacketSink.h"

namespace mivora {

SendDataManage::SendDataManage(HXUserInfoData& userInfo, PacketSink* usbLink,
                               PacketSink* bluetoothLink)
    : userInfo_(userInfo), usbLink_(usbLink), bluetoothLink_(bluetoothLink) {}

SendDataManage& SendDataManage::sharedManager() {
    static SendDataManage* shared = new SendDataManage(HXUserInfoData::sharedHXUserInfoData());
    return *shared;
}

SendDataManage::Bytes SendDataManage::sendGetBleInfo() {
    Bytes data{0x0A, 0x04, 0xA0, 0x00, 0x00};
    HXLog("---- ↑ 发送获取鼠标数据:{}", dataDescription(data));
    return data;
}

void SendDataManage::sendDpiNum(uint64_t dpi) {
    // Only the low byte of dpi is sent: 300 becomes 0x2C.
    Bytes data{0x0A, 0x03, 0x22, static_cast<uint8_t>(dpi & 0xFF)};
    HXLog("---- ↑ 发送设置dpi:{}", dataDescription(data));
    sendData(data);
}

void SendDataManage::sendControlV() {
    Bytes data{0x0A, 0x04, 0xA1, 0x08, 0x19};
    HXLog("---- ↑ 发送粘贴指令:{}", dataDescription(data));
    sendData(data);
}

void SendDataManage::sendURLState(int32_t state) {
    // Only the low byte is sent: -1 becomes 0xFF.
    Bytes data{0x0A, 0x03, 0x23, static_cast<uint8_t>(static_cast<uint32_t>(state) & 0xFF)};
    HXLog("---- ↑ 发送设置弹URL开关:{}", dataDescription(data));
    sendData(data);
}

void SendDataManage::sendEnter() {
    Bytes data{0x0A, 0x05, 0xA1, 0x00, 0x28, 0x03};
    HXLog("---- ↑ 发送模拟回车键 :{}", dataDescription(data));
    sendData(data);
}

void SendDataManage::sendDel() {
    Bytes data{0x0A, 0x05, 0xA1, 0x00, 0x2A, 0x03};
    HXLog("---- ↑ 发送模拟删除键:{}", dataDescription(data));
    sendData(data);
}

void SendDataManage::sendData(const Bytes& data) {
    // The mode is read from the current record at each call, so packets follow the link of the
    // most recent information report.
    switch (userInfo_.mouseInfoItem()->deviceConnectionMode) {
        case 1:
            if (usbLink_) usbLink_->sendPacket(data);
            break;
        case 2:
            if (bluetoothLink_) bluetoothLink_->sendPacket(data);
            break;
        default:
            break;
    }
}

}  // namespace mivora
