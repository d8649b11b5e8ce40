/*
 * Runs the speech SDK's continuous recognition for each session. initConfig drops the last
 * session's push stream and recogniser, builds a configuration, stream and recogniser from the key
 * and region settings, and hooks the SDK's events to the result reporter: partial text as type 1,
 * final text as type 2, and the session's stop as ("", 3). The base hands each PCM buffer here,
 * and it goes into the current push stream. endAsrRecognition closes that stream and stops
 * recognition. The alive_ holder lets event handlers that fire after destruction do nothing.
 */
#include "voice/MicrosoftAsrServices.h"

#include <glib.h>

#include "core/Log.h"
#include "core/LogText.h"
#include "core/language/LanguageManger.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {

MicrosoftAsrServices::Collaborators MicrosoftAsrServices::Collaborators::system() {
    Collaborators c;
    // Fills only the base part of c from the base's own defaults, leaving the SDK fields to the
    // lines below.
    static_cast<AudioAsrSuperService::Collaborators&>(c) =
        AudioAsrSuperService::Collaborators::system();
    c.sdk = &SpeechSdk::shared();
    c.setting = [](const std::string& name) { return ServiceSettings::shared().value(name); };
    c.enablePtt = [] { return LanguageManger::sharedLanguageManger().enablePtt(); };
    return c;
}

MicrosoftAsrServices::MicrosoftAsrServices(Collaborators collaborators)
    : AudioAsrSuperService(collaborators),
      own_(std::move(collaborators)),
      alive_(std::make_shared<MicrosoftAsrServices*>(this)) {}

MicrosoftAsrServices::~MicrosoftAsrServices() {
    // Once the holder is gone, every handler's weak.lock() fails, so SDK events that arrive later
    // are dropped.
    alive_.reset();
}

MicrosoftAsrServices& MicrosoftAsrServices::sharedMicrosoftAsrServices() {
    // Never destroyed, so SDK callbacks that run during shutdown never meet a deleted object.
    static MicrosoftAsrServices* instance = new MicrosoftAsrServices(Collaborators::system());
    return *instance;
}

bool MicrosoftAsrServices::isAvailable() {
    return SpeechSdk::shared().available();
}

bool MicrosoftAsrServices::isConfigured() const {
    // Without a setting function the service counts as unconfigured; with one, both values must be
    // non-empty.
    return own_.setting && !own_.setting(kSubscriptionKeySetting).empty() &&
           !own_.setting(kRegionSetting).empty();
}

void MicrosoftAsrServices::beginAsrRecognition() {
    initConfig();
    // The source starts even without a recogniser, so the recording and the level go on.
    AudioAsrSuperService::beginAsrRecognition();
}

bool MicrosoftAsrServices::initConfig() {
    {
        // Whatever happens below, this session pushes nothing into the last one's stream.
        std::lock_guard lock(mutex_);
        // Cleared before any step that can fail, so a failed setup leaves pushAudioData with no
        // stream and audio from the new session never reaches the old recogniser.
        pushStream_.reset();
        recognizer_.reset();
    }
    const std::string language =
        collaborators().audioLanguage ? collaborators().audioLanguage() : std::string();
    const std::string key = own_.setting ? own_.setting(kSubscriptionKeySetting) : std::string();
    const std::string region = own_.setting ? own_.setting(kRegionSetting) : std::string();
    SpeechSdk* sdk = own_.sdk;
    if (key.empty() || region.empty()) {
        // Logs only whether each value is set, never the value itself.
        HXLog("{}: {}; {}: {}", kSubscriptionKeySetting,
              key.empty() ? ServiceSettings::kNotConfigured : "set", kRegionSetting,
              region.empty() ? ServiceSettings::kNotConfigured : "set");
    }
    auto configuration =
        sdk && !key.empty() && !region.empty() ? sdk->speechConfiguration(key, region) : nullptr;
    if (!configuration) {
        HXLog("语音配置初始化失败");
        return false;
    }
    configuration->setSpeechRecognitionLanguage(language);
    auto stream = sdk->pushAudioInputStream();
    if (!stream) {
        HXLog("推送音频流初始化失败");
        return false;
    }
    auto recognizer = sdk->speechRecognizer(configuration, stream);
    if (!recognizer) {
        HXLog("语音识别器初始化失败");
        return false;
    }

    std::weak_ptr<MicrosoftAsrServices*> weak = alive_;
    const ResultReporter report = resultReporter();
    recognizer->addRecognizingEventHandler([weak, report](const SpeechSdk::Result& result) {
        auto self = weak.lock();
        if (!self) return;
        HXLog("识别中: {}", log::clip(result.text));
        // Partial text is stripped of punctuation unless enablePtt is on; empty text becomes an
        // absent result.
        report((*self)->withoutPunctuationUnlessAsked(result.text), 1);
    });
    recognizer->addRecognizedEventHandler([weak, report](const SpeechSdk::Result& result) {
        auto self = weak.lock();
        if (!self) return;
        // Any reason other than recognised speech (for example, no match) is logged and nothing is
        // reported.
        if (result.reason != SpeechSdk::kRecognizedSpeech) {
            HXLog("未识别到任何内容");
            return;
        }
        HXLog("识别结束: {}", log::clip(result.text));
        report((*self)->withoutPunctuationUnlessAsked(result.text), 2);
    });
    recognizer->addCanceledEventHandler([weak](const std::string& details) {
        if (weak.lock()) HXLog("识别被取消: {}", details);
    });
    recognizer->addSessionStoppedEventHandler([weak, report] {
        if (!weak.lock()) return;
        HXLog("识别会话已停止");
        // An empty text with type 3 closes the session on the receiving side.
        report(std::string(), 3);
    });
    {
        std::lock_guard lock(mutex_);
        // Published only after every handler is attached, so the stream fed by pushAudioData
        // always belongs to a fully wired recogniser.
        pushStream_ = stream;
        recognizer_ = recognizer;
    }
    recognizer->startContinuousRecognition();
    return true;
}

std::optional<std::string> MicrosoftAsrServices::withoutPunctuationUnlessAsked(
    const std::string& text) const {
    // With enablePtt on, the text is returned unchanged, even when it is empty.
    if (own_.enablePtt && own_.enablePtt()) return text;
    return deleteCharacters(text);
}

void MicrosoftAsrServices::readPcmDataFromBLE() {
    readPcmDataFromLink("speech sdk ble");
}

void MicrosoftAsrServices::readPcmDataFromRawdata() {
    readPcmDataFromLink("speech sdk rawdata");
}

void MicrosoftAsrServices::readPcmDataFromUSB() {
    HXLog("speech sdk usb");
    // The base asks for the microphone permission first, as for every other service.
    AudioAsrSuperService::readPcmDataFromUSB();
}

void MicrosoftAsrServices::pcmDataWorkWithPcm(const Bytes& pcm) {
    pushAudioData(pcm);
}

void MicrosoftAsrServices::pushAudioData(const Bytes& pcm) {
    // The base has recorded the buffer into the session file and measured its level for the
    // overlay before handing it here.
    std::shared_ptr<SpeechSdk::PushStream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = pushStream_;
    }
    // The shared pointer is copied under the lock and written outside it, so a slow write never
    // blocks initConfig or endAsrRecognition.
    if (stream) stream->write(pcm);
}

void MicrosoftAsrServices::closeStream() {
    std::shared_ptr<SpeechSdk::PushStream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = pushStream_;
    }
    if (stream) stream->close();
}

void MicrosoftAsrServices::endAsrRecognition() {
    // The base finishes its own work first. Closing the stream then tells the SDK that no more
    // audio is coming before recognition is stopped, so the last final result can still arrive.
    AudioAsrSuperService::endAsrRecognition();
    std::shared_ptr<SpeechSdk::Recognizer> recognizer;
    {
        std::lock_guard lock(mutex_);
        recognizer = recognizer_;
    }
    // closeStream takes mutex_ itself, so it must be called outside the lock; std::mutex is not
    // recursive.
    closeStream();
    if (recognizer) recognizer->stopContinuousRecognition();
}

bool MicrosoftAsrServices::hasPushStream() const {
    std::lock_guard lock(mutex_);
    return pushStream_ != nullptr;
}

bool MicrosoftAsrServices::hasRecognizer() const {
    std::lock_guard lock(mutex_);
    return recognizer_ != nullptr;
}

std::optional<std::string> MicrosoftAsrServices::deleteCharacters(
    const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string out;
    out.reserve(text->size());
    const char* p = text->data();
    const char* end = p + text->size();
    while (p < end) {
        // glib returns (gunichar)-1 for an invalid sequence and (gunichar)-2 for one cut off at
        // the end; in both cases a single byte is copied and the scan moves on.
        gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out.push_back(*p++);  // not UTF-8: kept as it is
            continue;
        }
        const char* next = g_utf8_next_char(p);
        // Only the seven punctuation categories are dropped. For example, "Hi, there!" becomes "Hi
        // there" and "你好，世界。" becomes "你好世界", while symbols such as "$" or "+" are kept. A text
        // made only of punctuation, such as "...", gives an empty string, not an absent one.
        switch (g_unichar_type(c)) {
            case G_UNICODE_CONNECT_PUNCTUATION:
            case G_UNICODE_DASH_PUNCTUATION:
            case G_UNICODE_CLOSE_PUNCTUATION:
            case G_UNICODE_FINAL_PUNCTUATION:
            case G_UNICODE_INITIAL_PUNCTUATION:
            case G_UNICODE_OTHER_PUNCTUATION:
            case G_UNICODE_OPEN_PUNCTUATION:
                break;
            default:
                out.append(p, next);
        }
        p = next;
    }
    return out;
}

}  // namespace mivora
