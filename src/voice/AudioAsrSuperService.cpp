/*
 * Supplies the speech service's shared plumbing: it chooses a PCM source for each session, drops
 * buffers that arrive late, and routes results to the current receiver. Each source start raises
 * pcmGeneration_ and installs a consumer that captures that generation and a weak handle to
 * alive_. deliverPcm discards any buffer whose generation no longer matches, and closePcmSource
 * raises the generation again to cut off stragglers. The receiver and session number live in a
 * mutex-guarded shared Cell. A ResultReporter copied into a stream callback therefore keeps its
 * session number but reads the receiver from the Cell when it is called.
 */
#include "voice/AudioAsrSuperService.h"

#include "core/HXMouseInfoItem.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/language/LanguageManger.h"
#include "core/services/HXAuthorizeManager.h"
#include "device/ConnectionDataManager.h"
#include "voice/HXAudioObjectManager.h"
#include "voice/HXAudioQueueCapture.h"
#include "voice/HXSpeechViewShow.h"

namespace mivora {

namespace {

// Compared with deviceConnectionMode; the next constant is compared with devieType, and the one
// after it is passed as is to checkSystemPermission.
constexpr int64_t kBluetoothLE = 2;
constexpr int64_t kRawDataUsbModel = 6;
constexpr uint64_t kMicrophone = 1;

}  // namespace

// Shared by the service and every ResultReporter taken from it; the mutex orders setDelagate
// against reports that come from stream threads.
struct AudioAsrSuperService::ResultReporter::Cell {
    std::mutex mutex;
    AudioAsrSuperServiceDelegate* delagate = nullptr;
    uint64_t session = 0;
};

void AudioAsrSuperService::ResultReporter::operator()(const std::optional<std::string>& text,
                                                      int64_t asrType) const {
    // A default-constructed reporter has no cell and drops every result.
    if (!cell_) return;
    // The lock is held across the receiver's call, so a setDelagate that clears the receiver waits
    // until an in-flight report returns.
    std::lock_guard lock(cell_->mutex);
    if (cell_->delagate) cell_->delagate->backAudioIdentificationText(text, asrType, session_);
}

// Binds each collaborator to a process-wide singleton.
AudioAsrSuperService::Collaborators AudioAsrSuperService::Collaborators::system() {
    Collaborators c;
    c.mouseInfoItem = [] { return HXUserInfoData::sharedHXUserInfoData().mouseInfoItem(); };
    c.audioLanguage = [] { return LanguageManger::sharedLanguageManger().audioLanguage(); };
    c.microphoneAllowed = [] { return HXAuthorizeManager::checkSystemPermission(kMicrophone); };
    c.openAuthWebView = [] { HXAuthorizeManager::openAuthWebView(); };
    // An empty consumer passed through here withdraws the one installed before.
    c.linkPcm = [](PcmConsumer consumer) {
        ConnectionDataManager::sharedConnectionDataManager().pcmAudioCallBack(std::move(consumer));
    };
    c.makeCapture = [] {
        return std::make_unique<HXAudioQueueCapture>(
            AudioInput::shared(), Dispatch::shared(),
            [](int level) { HXSpeechViewShow::sharedHXSpeechViewShow().changeVolumeLevel(level); });
    };
    // Each buffer is appended to the session file and also fed to the level meter.
    c.recordPcm = [](const Bytes& pcm) {
        HXAudioObjectManager::sharedManager().writePcmData(pcm);
        HXAudioObjectManager::sharedManager().isQuite(pcm);
    };
    return c;
}

AudioAsrSuperService::AudioAsrSuperService() : AudioAsrSuperService(Collaborators::system()) {}

// alive_ points back at this object so that consumers, holding it weakly, can tell whether the
// service still exists.
AudioAsrSuperService::AudioAsrSuperService(Collaborators collaborators)
    : collaborators_(std::move(collaborators)),
      cell_(std::make_shared<ResultReporter::Cell>()),
      alive_(std::make_shared<AudioAsrSuperService*>(this)) {}

AudioAsrSuperService::~AudioAsrSuperService() {
    // The source closes first, so the capture stops and the link consumer is withdrawn; resetting
    // alive_ then makes any consumer still running find the service gone.
    closePcmSource();
    alive_.reset();
}

void AudioAsrSuperService::beginAsrRecognition() {
    // Without a device record, both mode and type read 0 and the session falls through to the
    // default input; mode 2 chooses BLE whatever the type is.
    const auto item = collaborators_.mouseInfoItem ? collaborators_.mouseInfoItem() : nullptr;
    const int64_t mode = item ? item->deviceConnectionMode : 0;
    const int64_t type = item ? item->devieType : 0;
    if (mode == kBluetoothLE) {
        readPcmDataFromBLE();
    } else if (type == kRawDataUsbModel) {
        readPcmDataFromRawdata();
    } else {
        readPcmDataFromUSB();
    }
}

void AudioAsrSuperService::readPcmDataFromBLE() {
    readPcmDataFromLink("ble pam：{}");
}

void AudioAsrSuperService::readPcmDataFromRawdata() {
    readPcmDataFromLink("rawdata pam：{}");
}

void AudioAsrSuperService::readPcmDataFromLink(const char* logText) {
    const std::string language = collaborators_.audioLanguage ? collaborators_.audioLanguage() : "";
    // The format text comes from the caller, hence fmt::runtime.
    HXLog(fmt::runtime(logText), language);
    // A new source replaces whatever the previous session left open.
    closePcmSource();
    // Status 0 makes the service treat the next buffer as the opening of a new stream.
    status_ = 0;
    // Example: a session at generation 3 was closed, which raised it to 4; this start makes 5, so
    // a buffer still tagged 3 or 4 is dropped in deliverPcm.
    const uint64_t generation = ++pcmGeneration_;
    std::weak_ptr<AudioAsrSuperService*> weak = alive_;
    if (!collaborators_.linkPcm) return;
    // The report parser's last-packet flag is not ours to act on.
    collaborators_.linkPcm([weak, generation](const Bytes& pcm, bool) {
        if (auto self = weak.lock()) (*self)->deliverPcm(generation, pcm);
    });
    linkConsumerHeld_ = true;
}

void AudioAsrSuperService::readPcmDataFromUSB() {
    const std::string language = collaborators_.audioLanguage ? collaborators_.audioLanguage() : "";
    HXLog("usb pam：{}", language);
    closePcmSource();
    // An unset permission check counts as allowed; on refusal no capture is made and the status is
    // left as it was.
    if (collaborators_.microphoneAllowed && !collaborators_.microphoneAllowed()) {
        HXLog("no microphone permission: the session gets no PCM");
        if (collaborators_.openAuthWebView) collaborators_.openAuthWebView();
        return;
    }
    status_ = 0;
    const uint64_t generation = ++pcmGeneration_;
    if (!collaborators_.makeCapture) return;
    audioQueueCapture_ = collaborators_.makeCapture();
    // makeCapture may return nothing, and the session then gets no PCM.
    if (!audioQueueCapture_) return;
    std::weak_ptr<AudioAsrSuperService*> weak = alive_;
    audioQueueCapture_->startRecordWithBlock([weak, generation](const Bytes& pcm) {
        if (auto self = weak.lock()) (*self)->deliverPcm(generation, pcm);
    });
}

void AudioAsrSuperService::pcmDataWorkWithPcm(const Bytes&) {}

void AudioAsrSuperService::endAsrRecognition() {
    closePcmSource();
}

void AudioAsrSuperService::closePcmSource() {
    // The generation is raised even when no source is open, so buffers already queued from the
    // last source turn stale.
    ++pcmGeneration_;
    if (linkConsumerHeld_) {
        linkConsumerHeld_ = false;
        // Installing an empty consumer withdraws this service's consumer from the report parser.
        if (collaborators_.linkPcm) collaborators_.linkPcm(PcmConsumer());
    }
    if (audioQueueCapture_) {
        audioQueueCapture_->stopRecord();
        audioQueueCapture_.reset();
    }
}

void AudioAsrSuperService::deliverPcm(uint64_t generation, const Bytes& pcm) {
    // A buffer from a closed or replaced source fails this test and is neither recorded nor handed
    // to the service.
    if (generation != pcmGeneration_) return;
    if (collaborators_.recordPcm) collaborators_.recordPcm(pcm);
    pcmDataWorkWithPcm(pcm);
}

void AudioAsrSuperService::setDelagate(AudioAsrSuperServiceDelegate* delagate, uint64_t session) {
    std::lock_guard lock(cell_->mutex);
    cell_->delagate = delagate;
    cell_->session = session;
}

AudioAsrSuperServiceDelegate* AudioAsrSuperService::delagate() const {
    std::lock_guard lock(cell_->mutex);
    return cell_->delagate;
}

uint64_t AudioAsrSuperService::session() const {
    std::lock_guard lock(cell_->mutex);
    return cell_->session;
}

// Captures the session number now; the receiver is read from the cell each time the reporter runs.
AudioAsrSuperService::ResultReporter AudioAsrSuperService::resultReporter() const {
    return ResultReporter(cell_, session());
}

void AudioAsrSuperService::reportResult(const std::optional<std::string>& text,
                                        int64_t asrType) const {
    // Takes a fresh reporter, so the result carries the session that is current at this call.
    resultReporter()(text, asrType);
}

}  // namespace mivora
