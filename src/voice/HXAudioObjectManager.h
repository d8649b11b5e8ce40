#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "voice/HXSanboxFileManager.h"

namespace mivora {

class HXAudioObjectManagerDelegate {
  public:
    virtual ~HXAudioObjectManagerDelegate() = default;
    virtual void getAudioDecibelValue(int) {}
    virtual void hideMicrophoneLevel() {}
};

// Records each voice session's PCM into one WAV file in Documents/Audio, and turns PCM buffers
// into levels for the overlay. Begin and end on the main thread; writes and levels from any.
class HXAudioObjectManager {
  public:
    using Bytes = std::vector<uint8_t>;
    static constexpr size_t kHeaderBytes = 44;

    struct RecorderSettings {
        double sampleRate = 16000.0;
        int formatId = 1;  // linear PCM
        int bitDepth = 16;
        int channels = 1;
    };

    // now: the start time text of a file ("yyyy-MM-dd HH:mm:ss"); showLevel: the overlay.
    HXAudioObjectManager(HXSanboxFileManager& files, std::function<std::string()> now,
                         std::function<void(int)> showLevel);
    static HXAudioObjectManager& sharedManager();

    void beginRecord();
    // Appends to the current file; nothing once it is finished or when there is none.
    void writePcmData(const Bytes& data);
    // Closes the file and gives it its header. Again on the same file: nothing changes.
    void endRecord();
    static RecorderSettings GetAudioRecorderSettingDictWithChannelNum(int channels);
    // Writes the 44-byte header over the first 44 bytes, counting what follows them as PCM.
    bool addWavHeadFromPcmData(const std::string& path, int channelNum);
    // 10 * log10(sum of squared samples / byte count), truncated; 0 for silence or nothing.
    static int levelOfPcm(const Bytes& data);
    // The level, told to the delegate and the overlay; 0 and nobody told for an absent buffer.
    int isQuite(const std::optional<Bytes>& data);
    // Whole seconds of a WAV file from its header and size ("%.f"); "0" when it is not one.
    std::string getAudioDurationWithFilePath(const std::string& path);
    void endAudioLevelCheck();

    void setDelegate(HXAudioObjectManagerDelegate* delegate) { delegate_ = delegate; }
    void setShowLevel(std::function<void(int)> showLevel);
    std::string createTime() const;
    std::string fileName() const;
    std::string filePath() const;
    bool fileOpen() const;

  private:
    void finishLocked();

    HXSanboxFileManager& files_;
    std::function<std::string()> now_;
    std::function<void(int)> showLevel_;
    HXAudioObjectManagerDelegate* delegate_ = nullptr;

    mutable std::mutex mutex_;  // the file, its handle and names
    std::string createTime_, fileName_, filePath_;
    std::unique_ptr<HXFileHandle> fileHandler_;
    bool finished_ = false;
};

}  // namespace mivora
