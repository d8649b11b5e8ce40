#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mivora {

class AudioFrameDecoder;
class DeviceInfoReports;
class KeyEventSink;

// The one parser of everything the mouse sends, over either link, and the holder of the PCM
// consumer of the running voice session. Main thread only.
class ConnectionDataManager {
  public:
    using Bytes = std::vector<uint8_t>;
    using PcmCallBack = std::function<void(const Bytes& pcm, bool last)>;

    // Null collaborators do nothing. They are not owned and must outlive this object.
    ConnectionDataManager(DeviceInfoReports* reports = nullptr,
                          AudioFrameDecoder* decoder = nullptr, KeyEventSink* keys = nullptr);
    ConnectionDataManager(const ConnectionDataManager&) = delete;
    ConnectionDataManager& operator=(const ConnectionDataManager&) = delete;

    // The process-wide instance with the shared device-information and audio handlers; the
    // key-event handler plugs itself in when it exists.
    static ConnectionDataManager& sharedConnectionDataManager();

    void setDeviceInfoReports(DeviceInfoReports* reports) { reports_ = reports; }
    void setAudioFrameDecoder(AudioFrameDecoder* decoder) { decoder_ = decoder; }
    void setKeyEventSink(KeyEventSink* keys) { keys_ = keys; }

    // Every input report enters here: USB reports with the flag off, Bluetooth LE values with it
    // on.
    void beginProcessingTheConnectionData(const Bytes& data, bool isBlooth);
    // Replaces the PCM consumer; an empty one withdraws it.
    void pcmAudioCallBack(PcmCallBack callBack);
    // The key code of byte 5, with its effect on the audio state; 0 when unknown or too short.
    int32_t getEventWith(const Bytes& data);
    void eventStart();
    void evenStop();
    // Every byte as two lowercase hexadecimal digits.
    static std::string hajkdhaosd(const Bytes& data);

    // Byte 5's two hexadecimal digits read as a decimal number, leading digits only: 0x21 is 21,
    // 0x1F is 1, 0x2A is 2, 0xA1 is 0.
    static int keyCodeOfByte(uint8_t byte);

    // Handlers of the device-describing reports, for the parser and for other callers.
    bool isTarnik();
    void setTarNikMouseInfo(const Bytes& data);
    void setMouseInfo(const Bytes& data);
    void setUsbAudioInputMode();
    bool isNewProtocol();
    std::string getManufacturer();
    std::string getProduct();
    // Decodes an audio report and hands its PCM over.
    void setAudioDatas(const Bytes& data);
    // Delivers the PCM of one audio report to the consumer, or holds it while there is none.
    void handOffPcm(const Bytes& pcm);

    bool theLastPcmPack = false;  // handed with every PCM buffer: true after a stop code
    bool isBooth = false;         // the Bluetooth flag of the report being parsed
    Bytes noSendData;             // PCM held while no consumer is registered
    PcmCallBack pcmCallBack;

  private:
    DeviceInfoReports* reports_;
    AudioFrameDecoder* decoder_;
    KeyEventSink* keys_;
};

}  // namespace mivora
