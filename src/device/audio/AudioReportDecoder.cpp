/*
 * Picks how an audio report is decoded and returns the PCM joined together. variantFor gives TL
 * when the USB manufacturer or the BLE command characteristic marks that mouse; otherwise the link
 * decides between Bluetooth and USB. decodeAudioReport cuts the report into the pieces that
 * variant uses and appends each piece SBCUtil decodes. A failed piece adds nothing.
 */
#include "device/audio/AudioReportDecoder.h"

#include <algorithm>

#include "device/BleLinkState.h"
#include "device/DeviceInfoReports.h"
#include "device/MouseInfoReports.h"
#include "device/audio/SBCUtil.h"

namespace mivora {

namespace {

constexpr size_t kTlFrameOffset = 3;  // after 0A 01 39
// TL reports of 64 bytes or more carry one mSBC frame after a 3-byte header; shorter ones are
// decoded whole.
constexpr size_t kTlLongReport = 64;

void append(std::vector<uint8_t>& to, const std::optional<std::vector<uint8_t>>& pcm) {
    if (pcm) to.insert(to.end(), pcm->begin(), pcm->end());
}

}  // namespace

AudioReportDecoder::AudioReportDecoder(SBCUtil& sbc, DeviceInfoReports* info, BleLinkState* ble)
    : sbc_(sbc), info_(info), ble_(ble) {}

AudioReportDecoder& AudioReportDecoder::sharedAudioReportDecoder() {
    static AudioReportDecoder* shared = new AudioReportDecoder(
        SBCUtil::shareInstance(), &MouseInfoReports::sharedMouseInfoReports());
    return *shared;
}

AudioReportDecoder::Variant AudioReportDecoder::variantFor(bool isBooth) const {
    // Both questions are asked whatever link the report came from.
    bool tl = (info_ && info_->getManufacturer() == "Tovel.TL.USB") ||
              (ble_ && ble_->writeCharacteristicUUID() == "B03F");
    if (tl) return Variant::TL;
    return isBooth ? Variant::Bluetooth : Variant::Usb;
}

std::vector<uint8_t> AudioReportDecoder::decodeAudioReport(const std::vector<uint8_t>& report,
                                                           bool isBooth) {
    std::vector<uint8_t> pcm;
    switch (variantFor(isBooth)) {
        case Variant::TL:
            if (report.size() >= kTlLongReport) {
                append(pcm,
                       sbc_.tl_sbcToPcm(report.data() + kTlFrameOffset, MsbcDecoder::kFrameLength));
            } else {
                append(pcm, sbc_.tl_sbcToPcm(report.data(), report.size()));
            }
            break;
        case Variant::Bluetooth:
            // Each piece by itself, so one bad frame costs only its own PCM.
            for (size_t at = 0; at < report.size(); at += SBCUtil::kSbcFrameLength) {
                size_t n = std::min(SBCUtil::kSbcFrameLength, report.size() - at);
                append(pcm, sbc_.sbc2PCM(report.data() + at, n));
            }
            break;
        case Variant::Usb:
            // Byte 0 is the report id and is skipped; a one-byte report gives no PCM.
            if (report.size() > 1) append(pcm, sbc_.sbc2PCM(report.data() + 1, report.size() - 1));
            break;
    }
    return pcm;
}

}  // namespace mivora
