/*
 * Records each voice session into a WAV file and measures the loudness of buffers. beginRecord
 * picks an unused file name from the current time string, opens the file and writes a zeroed
 * placeholder the size of a header. writePcmData then appends raw PCM. endRecord, or the next
 * beginRecord, closes the file and writes a header over the placeholder, sized from the file's
 * length. A failed open or write drops the handle, and the session goes on unrecorded. The mutex
 * guards the file state and showLevel_, so writes and begin or end calls made from different
 * threads do not interleave.
 */
#include "voice/HXAudioObjectManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/Coding.h"
#include "core/Log.h"
#include "voice/HXSpeechViewShow.h"

namespace mivora {

namespace fs = std::filesystem;

namespace {

// Writes little-endian as RIFF requires: putU32 with 0x12345678 writes the bytes 78 56 34 12.
void putU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putU16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t getU32(const uint8_t* at) {
    // The top byte is widened before the shift by 24, so it does not land in the sign bit of an
    // int.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

std::array<uint8_t, HXAudioObjectManager::kHeaderBytes> wavHeader(uint64_t pcmBytes, uint32_t rate,
                                                                  uint16_t channels) {
    std::array<uint8_t, HXAudioObjectManager::kHeaderBytes> h{};
    // Only the low 32 bits of the length are written.
    const auto size = static_cast<uint32_t>(pcmBytes);  // the low 32 bits
    std::copy_n("RIFF", 4, h.begin());
    // The RIFF size counts the 36 header bytes that follow this field plus the data: 32000 PCM
    // bytes give 32036.
    putU32(&h[4], size + 36);
    std::copy_n("WAVE", 4, h.begin() + 8);
    std::copy_n("fmt ", 4, h.begin() + 12);
    putU32(&h[16], 16);
    putU16(&h[20], 1);
    putU16(&h[22], channels);
    putU32(&h[24], rate);
    // Byte rate for 16-bit samples: at 16000 Hz mono this is 32000 bytes per second.
    putU32(&h[28], rate * channels * 2);
    putU16(&h[32], static_cast<uint16_t>(channels * 2));
    putU16(&h[34], 16);
    std::copy_n("data", 4, h.begin() + 36);
    putU32(&h[40], size);
    return h;
}

// Two sessions in one second must not share a file: later ones get "-2", "-3", ...
std::string freeName(HXSanboxFileManager& files, const std::string& stamp, std::string& path) {
    std::string name = stamp + ".wav";
    path = files.getAFilePathBasedOnAFileName(name);
    std::error_code ec;
    // symlink_status also counts a dangling link as taken; once n reaches 1000, the "-999" name is
    // returned even if that file exists.
    for (int n = 2; fs::exists(fs::symlink_status(path, ec)) && n < 1000; ++n) {
        name = fmt::format("{}-{}.wav", stamp, n);
        path = files.getAFilePathBasedOnAFileName(name);
    }
    return name;
}

}  // namespace

HXAudioObjectManager::HXAudioObjectManager(HXSanboxFileManager& files,
                                           std::function<std::string()> now,
                                           std::function<void(int)> showLevel)
    : files_(files), now_(std::move(now)), showLevel_(std::move(showLevel)) {}

HXAudioObjectManager& HXAudioObjectManager::sharedManager() {
    static HXAudioObjectManager shared(
        HXSanboxFileManager::sharedManager(), [] { return coding::hx_getCurrentDateString(); },
        [](int level) { HXSpeechViewShow::sharedHXSpeechViewShow().changeVolumeLevel(level); });
    return shared;
}

void HXAudioObjectManager::setShowLevel(std::function<void(int)> showLevel) {
    std::lock_guard lock(mutex_);
    showLevel_ = std::move(showLevel);
}

void HXAudioObjectManager::beginRecord() {
    HXLog("****** 音频文件写入开始 ******");
    std::lock_guard lock(mutex_);
    // A file left unfinished still gets its header before the next one replaces it.
    if (fileHandler_) finishLocked();
    createTime_ = now_();
    fileName_ = freeName(files_, createTime_, filePath_);
    fileHandler_ = files_.createFileHandleWithPath(filePath_, false);
    // Cleared so that the new file gets its own header.
    finished_ = false;
    // Room for the header, written over at the end.
    const std::array<uint8_t, kHeaderBytes> room{};
    // A placeholder that fails to write drops the handle, but the file stays on disk for
    // finishLocked to find.
    if (fileHandler_ && !fileHandler_->writeData(room.data(), room.size())) fileHandler_.reset();
    if (!fileHandler_) HXLog("session file could not be opened; this session is not recorded");
    HXLog("====文件路径{}", filePath_);
}

void HXAudioObjectManager::writePcmData(const Bytes& data) {
    std::lock_guard lock(mutex_);
    // Empty buffers, and buffers that arrive with no open file, are skipped.
    if (!fileHandler_ || data.empty()) return;
    if (!fileHandler_->writeData(data.data(), data.size())) {
        // A full disk: the session goes on without its file.
        HXLog("writing the session file failed; the rest of this session is not recorded");
        fileHandler_.reset();
    }
}

void HXAudioObjectManager::endRecord() {
    std::lock_guard lock(mutex_);
    finishLocked();
}

void HXAudioObjectManager::finishLocked() {
    HXLog("****** 音频文件写入完成 ******{}", filePath_);
    // The handle is dropped before the header is written through a separate descriptor.
    fileHandler_.reset();
    std::error_code ec;
    if (filePath_.empty() || !fs::is_regular_file(filePath_, ec)) {
        HXLog("录音存储文件不存在");
        return;
    }
    // A second finish leaves the header alone; a failed header write keeps finished_ false, so a
    // later finish tries again.
    if (finished_) return;
    const RecorderSettings settings = GetAudioRecorderSettingDictWithChannelNum(1);
    if (addWavHeadFromPcmData(filePath_, settings.channels)) finished_ = true;
}

HXAudioObjectManager::RecorderSettings
HXAudioObjectManager::GetAudioRecorderSettingDictWithChannelNum(int channels) {
    RecorderSettings settings;
    settings.channels = channels;
    return settings;
}

bool HXAudioObjectManager::addWavHeadFromPcmData(const std::string& path, int channelNum) {
    const RecorderSettings settings = GetAudioRecorderSettingDictWithChannelNum(channelNum);
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return false;
    // A file no longer than the header gets a data size of 0.
    const uint64_t pcm = size > kHeaderBytes ? size - kHeaderBytes : 0;
    const auto header = wavHeader(pcm, static_cast<uint32_t>(settings.sampleRate),
                                  static_cast<uint16_t>(settings.channels));
    // pwrite at offset 0 replaces only the placeholder and leaves the PCM after it untouched.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok =
        ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
    ::close(fd);
    if (ok) HXLog("--- 为pcm文件写入wav头 ---");
    return ok;
}

int HXAudioObjectManager::levelOfPcm(const Bytes& data) {
    int64_t sum = 0;
    // Sums the squares of the little-endian 16-bit samples; a trailing odd byte is left out of the
    // sum but still counted in the divisor below.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto sample = static_cast<int16_t>(data[i] | (data[i + 1] << 8));
        sum += static_cast<int64_t>(sample) * sample;
    }
    // Silence returns 0 before log10 is reached, so log10(0) never runs.
    if (sum == 0 || data.empty()) return 0;
    // Example: two samples, 100 and -100, in 4 bytes give a sum of 20000, and 20000 / 4 = 5000;
    // 10·log10(5000) ≈ 36.99, which truncates to 36.
    return static_cast<int>(
        std::trunc(10.0 * std::log10(static_cast<double>(sum) / static_cast<double>(data.size()))));
}

int HXAudioObjectManager::isQuite(const std::optional<Bytes>& data) {
    if (!data) return 0;
    const int level = levelOfPcm(*data);
    std::function<void(int)> show;
    {
        std::lock_guard lock(mutex_);
        // The callback is copied under the lock and called outside it, so it may call setShowLevel
        // without deadlock.
        show = showLevel_;
    }
    if (delegate_) delegate_->getAudioDecibelValue(level);
    if (show) show(level);
    return level;
}

// Gives the duration in whole seconds as the data size over the byte rate: 64000 bytes at 32000
// bytes per second give "2". A file shorter than a header, one not starting with RIFF, or one with
// a zero byte rate gives "0".
std::string HXAudioObjectManager::getAudioDurationWithFilePath(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<uint8_t, kHeaderBytes> h{};
    if (!in.read(reinterpret_cast<char*>(h.data()), h.size()) ||
        !std::equal(h.begin(), h.begin() + 4, "RIFF") || getU32(&h[28]) == 0)
        return "0";
    return fmt::format("{:.0f}", static_cast<double>(getU32(&h[40])) / getU32(&h[28]));
}

void HXAudioObjectManager::endAudioLevelCheck() {
    if (delegate_) delegate_->hideMicrophoneLevel();
}

std::string HXAudioObjectManager::createTime() const {
    std::lock_guard lock(mutex_);
    return createTime_;
}

std::string HXAudioObjectManager::fileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

std::string HXAudioObjectManager::filePath() const {
    std::lock_guard lock(mutex_);
    return filePath_;
}

// False after a failed open or write and after the recording ends.
bool HXAudioObjectManager::fileOpen() const {
    std::lock_guard lock(mutex_);
    return fileHandler_ != nullptr;
}

}  // namespace mivora
