/*
 * Routes every report the mouse sends, over USB or Bluetooth LE, to one handler.
 * beginProcessingTheConnectionData checks in a fixed order: too short or zero-led reports are
 * dropped, then audio, then the receiver's serial report, then key codes, and anything else is an
 * information report. Audio goes through decoder_ to handOffPcm, which gives the PCM to the
 * registered consumer or holds it. Start and stop key codes set theLastPcmPack, the flag passed
 * with every PCM buffer. Each collaborator may be null, and then its step does nothing.
 */
#include "device/ConnectionDataManager.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/Coding.h"
#include "core/Log.h"
#include "device/AudioFrameDecoder.h"
#include "device/DeviceInfoReports.h"
#include "device/KeyEventSink.h"
#include "device/MouseInfoReports.h"
#include "device/audio/AudioReportDecoder.h"

namespace mivora {

namespace {

// Reports under 6 bytes are ignored, so byte 5, the key code byte, can always be read.
constexpr size_t kMinimumReport = 6;
// An audio prefix alone is not enough: the report also needs 32 bytes, or it is parsed as a
// non-audio report.
constexpr size_t kMinimumAudioReport = 32;
constexpr size_t kKeyCodeByte = 5;

// The prefix must fit inside the data, so a shorter vector never matches.
bool startsWith(const std::vector<uint8_t>& data, std::initializer_list<uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

bool hasAudioPrefix(const std::vector<uint8_t>& data) {
    return startsWith(data, {0x9C, 0x31}) || startsWith(data, {0x9C, 0x33}) ||
           startsWith(data, {0x0A, 0x9C}) || startsWith(data, {0x0A, 0x01, 0x39}) ||
           startsWith(data, {0xAD, 0x00});
}

// A key code's effect on theLastPcmPack.
enum class AudioEffect { None, Start, Stop };

// text is compared with byte 5 written as two lowercase hex digits; extraLog, when not empty, is
// logged on a match.
struct KeyEntry {
    std::string_view text;
    AudioEffect effect;
    std::string_view extraLog;
};

// Compared as text in this order; the first equal entry wins.
constexpr std::array<KeyEntry, 16> kKeyTable{{
    {"51", AudioEffect::Start, ""},
    {"52", AudioEffect::Start, ""},
    {"42", AudioEffect::None, ""},
    {"54", AudioEffect::None, ""},
    {"21", AudioEffect::Start, ""},
    {"22", AudioEffect::Stop, ""},
    {"23", AudioEffect::Start, ""},
    {"24", AudioEffect::Stop, ""},
    {"25", AudioEffect::Start, ""},
    {"26", AudioEffect::Stop, ""},
    {"27", AudioEffect::Start, ""},
    {"28", AudioEffect::Stop, ""},
    {"31", AudioEffect::Start, "录音开......"},
    {"32", AudioEffect::Stop, "录音关......"},
    {"41", AudioEffect::None, "搜索键单击·····"},
    {"43", AudioEffect::None, ""},
}};

}  // namespace

ConnectionDataManager::ConnectionDataManager(DeviceInfoReports* reports, AudioFrameDecoder* decoder,
                                             KeyEventSink* keys)
    : reports_(reports), decoder_(decoder), keys_(keys) {}

// The key sink starts null, so key codes reach no one until setKeyEventSink is called.
ConnectionDataManager& ConnectionDataManager::sharedConnectionDataManager() {
    static ConnectionDataManager* shared =  // never destroyed
        new ConnectionDataManager(&MouseInfoReports::sharedMouseInfoReports(),
                                  &AudioReportDecoder::sharedAudioReportDecoder());
    return *shared;
}

void ConnectionDataManager::beginProcessingTheConnectionData(const Bytes& data, bool isBlooth) {
    // Held PCM lasts only until the next report arrives, so at most one report's PCM waits for a
    // consumer.
    noSendData = Bytes();
    isBooth = isBlooth;
    if (data.size() < kMinimumReport) return;
    // Reports that start with two zero bytes carry nothing and are dropped.
    if (data[0] == 0x00 && data[1] == 0x00) return;

    if (hasAudioPrefix(data) && data.size() >= kMinimumAudioReport) {
        setAudioDatas(data);
        return;
    }
    // Everything from that receiver except audio is its serial report.
    if (!isBlooth && isTarnik()) {
        setTarNikMouseInfo(data);
        return;
    }
    // Byte 0x00 gives code 0 and falls through to the information report; byte 0x5A gives 5 and is
    // treated as a key.
    if (keyCodeOfByte(data[kKeyCodeByte]) != 0) {
        int32_t code = getEventWith(data);
        if (keys_) {
            // The flag goes before the code, the order KeyEventSink expects.
            keys_->setIsBluetooth(isBlooth);
            keys_->pressEventHandle(code);
        }
        return;
    }
    // The information report must be stored first, because setUsbAudioInputMode copies that record
    // and matches against its deviceNum.
    setMouseInfo(data);
    setUsbAudioInputMode();
}

void ConnectionDataManager::pcmAudioCallBack(PcmCallBack callBack) {
    // Registering a consumer does not send the held PCM; the next non-empty hand-off sends it
    // first.
    pcmCallBack = std::move(callBack);
}

int32_t ConnectionDataManager::getEventWith(const Bytes& data) {
    if (data.size() < kMinimumReport) return 0;
    // Byte 0x31 becomes "31", which matches the start entry that has the extra log line.
    std::string text = hajkdhaosd(Bytes{data[kKeyCodeByte]});
    HXLog("按键指令：{}", text);
    for (const KeyEntry& entry : kKeyTable) {
        if (entry.text != text) continue;
        if (!entry.extraLog.empty()) HXLog("{}", entry.extraLog);
        if (entry.effect == AudioEffect::Start) eventStart();
        if (entry.effect == AudioEffect::Stop) evenStop();
        // The entries are all decimal digits, so the code returned equals the entry text read as a
        // number: "22" returns 22.
        return keyCodeOfByte(data[kKeyCodeByte]);
    }
    return 0;
}

void ConnectionDataManager::eventStart() {
    // A start code marks the coming PCM as not the last.
    theLastPcmPack = false;
}

void ConnectionDataManager::evenStop() {
    // A stop code marks every later buffer as last and drops any PCM still held.
    theLastPcmPack = true;
    noSendData = Bytes();
}

std::string ConnectionDataManager::hajkdhaosd(const Bytes& data) {
    return coding::lowerHex(data);
}

int ConnectionDataManager::keyCodeOfByte(uint8_t byte) {
    int high = byte >> 4;
    int low = byte & 0x0f;
    if (high > 9) return 0;
    // Byte 0x5A keeps only the high digit and gives 5.
    if (low > 9) return high;
    return high * 10 + low;
}

bool ConnectionDataManager::isTarnik() {
    return reports_ && reports_->isTarnik();
}

void ConnectionDataManager::setTarNikMouseInfo(const Bytes& data) {
    if (reports_) reports_->setTarNikMouseInfo(data);
}

void ConnectionDataManager::setMouseInfo(const Bytes& data) {
    if (reports_) reports_->setMouseInfo(data, isBooth);
}

void ConnectionDataManager::setUsbAudioInputMode() {
    if (reports_) reports_->setUsbAudioInputMode(isBooth);
}

bool ConnectionDataManager::isNewProtocol() {
    return reports_ && reports_->isNewProtocol(isBooth);
}

std::string ConnectionDataManager::getManufacturer() {
    return reports_ ? reports_->getManufacturer() : std::string();
}

std::string ConnectionDataManager::getProduct() {
    return reports_ ? reports_->getProduct() : std::string();
}

void ConnectionDataManager::setAudioDatas(const Bytes& data) {
    if (!decoder_) return;
    handOffPcm(decoder_->decodeAudioReport(data, isBooth));
}

void ConnectionDataManager::handOffPcm(const Bytes& pcm) {
    // An empty decode, such as a frame that failed, sends nothing and holds nothing.
    if (pcm.empty()) return;
    if (!pcmCallBack) {
        noSendData.insert(noSendData.end(), pcm.begin(), pcm.end());
        return;
    }
    // A copy, so a consumer that registers its successor while running stays alive to the end.
    PcmCallBack consumer = pcmCallBack;
    // Held PCM goes before the new buffer so the order is kept. noSendData is moved out and reset
    // before the call, so a consumer that feeds more data back in sees an empty buffer.
    if (!noSendData.empty()) {
        Bytes held = std::move(noSendData);
        noSendData = Bytes();
        consumer(held, theLastPcmPack);
    }
    consumer(pcm, theLastPcmPack);
}

}  // namespace mivora
