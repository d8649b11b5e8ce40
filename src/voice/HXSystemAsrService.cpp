/*
 * Runs a voice session on the platform's offline speech recogniser, on top of
 * AudioAsrSuperService. Begin checks permission and opens a recognition stream. Microphone buffers
 * are appended to the current task and metered. Results come back through handleRecognitionResult
 * as type 1 (the text so far) and type 3 (the end) reports. When the recogniser ends a stream
 * while the key is still held, a new stream is opened that carries the earlier text as its prefix.
 * The task, stream and recogniser are shared across threads under mutex_, and callbacks reach the
 * service only through the weak alive_ pointer. Ending is deferred to the dispatch and applies
 * only to the stream that was current at the release.
 */
#include "voice/HXSystemAsrService.h"

#include "core/Log.h"
#include "core/LogText.h"
#include "core/language/PWLLocalizedString.h"
#include "core/services/HXAuthorizeManager.h"
#include "core/ui/HXToastManager.h"
#include "platform/PermissionProbe.h"
#include "voice/HXAudioObjectManager.h"
#include "voice/HXAudioQueueCapture.h"

namespace mivora {

namespace {

constexpr uint64_t kSpeechRecognition = 2;

// Joins with one space, e.g. "hello" and "world" give "hello world"; when either side is empty the
// other is returned alone.
std::string joined(const std::string& before, const std::string& text) {
    if (before.empty()) return text;
    if (text.empty()) return before;
    return before + " " + text;
}

}  // namespace

const char* const HXSystemAsrService::kNotAvailableKey = "当前语言不支持离线语音识别";
const char* const HXSystemAsrService::kNoMicrophoneKey = "无麦克风设备";

// One recognition stream of a session. A session holds several when the recogniser ended one
// by itself while the key was still held: the later ones carry the earlier text as prefix.
struct HXSystemAsrService::Stream {
    uint64_t id = 0;
    ResultReporter report;
    std::string prefix;
    std::string shown;  // the whole text last reported as type 1
    size_t audioBytes = 0;
    bool over = false;  // its final result or error came
};

HXSystemAsrService::Collaborators HXSystemAsrService::Collaborators::system() {
    Collaborators c;
    // The base's share is filled from the base's own system set first; the lines below then add
    // this service's own fields.
    static_cast<AudioAsrSuperService::Collaborators&>(c) =
        AudioAsrSuperService::Collaborators::system();
    c.recognizer = &SpeechRecognizer::shared();
    c.dispatch = &Dispatch::shared();
    c.speechAllowed = [] { return HXAuthorizeManager::checkSystemPermission(kSpeechRecognition); };
    c.hasMicrophone = [] { return PermissionProbe::shared().hasCaptureSource(); };
    c.toast = [](const std::string& key, int64_t seconds) {
        HXToastManager::sharedHXToastManager().showText(
            PWLLocalizedString::pwlAppLocalizedString(key), seconds);
    };
    // The level goes through the shared audio object manager, which tells its delegate and
    // overlay.
    c.meterLevel = [](const Bytes& pcm) { HXAudioObjectManager::sharedManager().isQuite(pcm); };
    return c;
}

namespace {
// The session's PCM is not recorded by this service: its session file keeps only its header.
AudioAsrSuperService::Collaborators withoutRecording(AudioAsrSuperService::Collaborators c) {
    c.recordPcm = nullptr;
    return c;
}
}  // namespace

HXSystemAsrService::HXSystemAsrService(Collaborators collaborators)
    : AudioAsrSuperService(withoutRecording(collaborators)),
      own_(std::move(collaborators)),
      alive_(std::make_shared<HXSystemAsrService*>(this)) {}

HXSystemAsrService::~HXSystemAsrService() {
    alive_.reset();
    std::lock_guard lock(mutex_);
    if (recognitionTask_) recognitionTask_->cancel();
}

HXSystemAsrService& HXSystemAsrService::sharedHXSystemAsrService() {
    static HXSystemAsrService* instance = new HXSystemAsrService(Collaborators::system());
    return *instance;
}

void HXSystemAsrService::beginAsrRecognition() {
    // Without speech permission the auth page is opened instead and no session starts.
    if (own_.speechAllowed && !own_.speechAllowed()) {
        HXLog("no speech recognition permission");
        if (collaborators().openAuthWebView) collaborators().openAuthWebView();
        return;
    }
    if (!initEngine()) return;
    {
        std::lock_guard lock(mutex_);
        // Marks the key as held; handleRecognitionResult renews a stream only while this is set,
        // and endAsrRecognition clears it.
        sessionOpen_ = true;
    }
    AudioAsrSuperService::beginAsrRecognition();
}

bool HXSystemAsrService::initEngine() {
    cleanupResources();
    std::string language = collaborators().audioLanguage ? collaborators().audioLanguage() : "";
    // "english" is passed on as "en"; every other language name goes to the recogniser unchanged.
    if (language == "english") language = "en";
    HXLog("系统语言识别 == {}", language);
    SpeechRecognizer* recognizer = own_.recognizer;
    if (!recognizer || !recognizer->supportsLocale(language)) {
        HXLog("no offline speech model for \"{}\"", language);
        {
            std::lock_guard lock(mutex_);
            speechRecognizer_ = nullptr;
        }
        if (own_.toast) own_.toast(kNotAvailableKey, 2);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        speechRecognizer_ = recognizer;
        locale_ = language;
    }
    if (!openStream("", "")) {
        if (own_.toast) own_.toast(kNotAvailableKey, 2);
        return false;
    }
    return true;
}

bool HXSystemAsrService::openStream(const std::string& prefix, const std::string& shown) {
    auto stream = std::make_shared<Stream>();
    stream->report = resultReporter();
    stream->prefix = prefix;
    stream->shown = shown;
    SpeechRecognizer* recognizer = nullptr;
    std::string locale;
    {
        std::lock_guard lock(mutex_);
        // Ids rise by one per stream, so cleanupStream can tell a later session's stream from the
        // one it was asked to end.
        stream->id = ++nextStreamId_;
        recognizer = speechRecognizer_;
        locale = locale_;
    }
    if (!recognizer) return false;
    std::weak_ptr<HXSystemAsrService*> weak = alive_;
    SpeechRecognizer::Options options;
    options.partialResults = true;
    options.addsPunctuation = true;
    auto task = recognizer->recognitionTask(
        locale, options, [weak, stream](const auto& result, const auto& error) {
            // The stream is captured by value, so each result is judged against its own stream
            // even after a newer one has replaced stream_.
            if (auto self = weak.lock()) (*self)->handleRecognitionResult(stream, result, error);
        });
    if (!task) return false;
    std::lock_guard lock(mutex_);
    // The new task and stream replace the current ones; pcmDataWorkWithPcm sends all later audio
    // to this task.
    recognitionTask_ = std::move(task);
    stream_ = stream;
    return true;
}

void HXSystemAsrService::readPcmDataFromUSB() {
    readAudioStreamFromMicphoneWith();
}

void HXSystemAsrService::readAudioStreamFromMicphoneWith() {
    if (own_.hasMicrophone && !own_.hasMicrophone()) {
        HXLog("暂无麦克风设备");
        if (own_.toast) own_.toast(kNoMicrophoneKey, 1);
        return;
    }
    // The base checks the microphone permission and starts the default input's capture, whose
    // buffers come back through pcmDataWorkWithPcm.
    AudioAsrSuperService::readPcmDataFromUSB();
    if (audioQueueCapture() && audioQueueCapture()->isRecording()) {
        HXLog("音频引擎启动成功，开始录制...");
    } else {
        HXLog("音频引擎启动失败: {}", "the default input did not start");
    }
}

void HXSystemAsrService::pcmDataWorkWithPcm(const Bytes& pcm) {
    std::shared_ptr<SpeechRecognitionTask> task;
    {
        std::lock_guard lock(mutex_);
        task = recognitionTask_;
        // The bytes are counted for the current stream; that count later decides whether a final
        // result may renew it.
        if (task && stream_) stream_->audioBytes += pcm.size();
    }
    // The audio is appended outside the lock, on a copy of the task pointer, so a concurrent
    // cleanup does not wait on the recogniser.
    if (task) task->appendAudio(pcm);
    calculateVolumeFromBuffer(pcm);
}

void HXSystemAsrService::calculateVolumeFromBuffer(const Bytes& pcm) {
    if (own_.meterLevel) own_.meterLevel(pcm);
}

void HXSystemAsrService::endAsrRecognition() {
    AudioAsrSuperService::endAsrRecognition();
    HXLog("结束语音识别");
    uint64_t streamId = 0;
    {
        std::lock_guard lock(mutex_);
        sessionOpen_ = false;
        if (stream_) streamId = stream_->id;
    }
    if (!own_.dispatch) {
        cleanupStream(streamId);
        return;
    }
    std::weak_ptr<HXSystemAsrService*> weak = alive_;
    // Cleanup runs later on the dispatch. For example, if stream 3 ended but stream 4 of a new
    // session is current when the work runs, cleanupStream leaves stream 4 alone.
    own_.dispatch->async([weak, streamId] {
        if (auto self = weak.lock()) (*self)->cleanupStream(streamId);
    });
}

void HXSystemAsrService::cleanupStream(uint64_t streamId) {
    {
        // A session that started meanwhile keeps its own stream.
        std::lock_guard lock(mutex_);
        if (stream_ && stream_->id != streamId) return;
    }
    cleanupResources();
}

void HXSystemAsrService::cleanupResources() {
    std::shared_ptr<SpeechRecognitionTask> task;
    {
        std::lock_guard lock(mutex_);
        // The task is taken out under the lock and ended outside it.
        task = std::move(recognitionTask_);
        recognitionTask_.reset();
        stream_.reset();
    }
    if (task) {
        HXLog("结束识别请求");
        task->endAudio();
    }
}

bool HXSystemAsrService::hasRecognitionTask() const {
    std::lock_guard lock(mutex_);
    return recognitionTask_ != nullptr;
}

SpeechRecognizer* HXSystemAsrService::speechRecognizer() const {
    std::lock_guard lock(mutex_);
    return speechRecognizer_;
}

void HXSystemAsrService::handleRecognitionResult(
    const std::shared_ptr<Stream>& stream, const std::optional<SpeechRecognitionResult>& result,
    const std::optional<SpeechRecognitionError>& error) {
    // Once a stream's final result or error has come, anything more it sends is ignored.
    if (stream->over) return;
    const std::string text = result ? result->text : std::string();
    const std::string whole = joined(stream->prefix, text);
    // The panel shows the whole text through type 1; a closing report then adds nothing.
    auto show = [&stream](const std::string& t) {
        if (t.empty() || t == stream->shown) return;
        stream->shown = t;
        stream->report(t, 1);
    };

    if (error) {
        HXLog("---system rec error: {}", error->description);
        stream->over = true;
        show(whole);
        // An error closes the stream with its text so far, followed by an empty type 3 report; the
        // session itself is not ended here.
        stream->report(std::string(), 3);
        return;
    }
    if (!result) return;
    if (!result->isFinal) {
        HXLog("---content text: {}", log::clip(text));
        show(whole);
        return;
    }

    HXLog("---system final text: {}", log::clip(text));
    stream->over = true;
    bool current = false;
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        current = stream_ == stream;
        held = current && sessionOpen_;
    }
    // Ended by itself while the key is still held: the rest of the press goes to a new stream
    // and its text is joined to this one's. A stream that took no audio is not renewed.
    if (held && stream->audioBytes > 0) {
        HXLog("recogniser ended while the key is held: recognising the rest");
        show(whole);
        // For example, with prefix "hello" and final text "world", "hello world" is shown, and the
        // new stream's partial "again" later shows as "hello world again". If no new stream opens,
        // this one closes normally below.
        if (openStream(whole, stream->shown)) return;
    }
    show(whole);
    stream->report(std::string(), 3);
    // Only a stream that is still the session's own ends it; a late one was cleaned up already.
    if (current) endAsrRecognition();
}

}  // namespace mivora
