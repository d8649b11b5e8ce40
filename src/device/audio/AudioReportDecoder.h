#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/AudioFrameDecoder.h"

namespace mivora {

class BleLinkState;
class DeviceInfoReports;
class SBCUtil;

// Which of the three mouse variants sent an audio report, and its PCM: the TL mouse sends one
// mSBC frame per report, the others 32-byte SBC frames (over Bluetooth LE from byte 0, over USB
// after the report id). Main thread only.
class AudioReportDecoder : public AudioFrameDecoder {
  public:
    enum class Variant { TL, Bluetooth, Usb };

    // info answers the USB manufacturer; null collaborators read as "no such device".
    AudioReportDecoder(SBCUtil& sbc, DeviceInfoReports* info = nullptr,
                       BleLinkState* ble = nullptr);

    // Wired to SBCUtil::shareInstance() and the shared device-information handler.
    static AudioReportDecoder& sharedAudioReportDecoder();

    void setBleLinkState(BleLinkState* ble) { ble_ = ble; }

    Variant variantFor(bool isBooth) const;
    std::vector<uint8_t> decodeAudioReport(const std::vector<uint8_t>& report,
                                           bool isBooth) override;

  private:
    SBCUtil& sbc_;
    DeviceInfoReports* info_;
    BleLinkState* ble_;
};

}  // namespace mivora
