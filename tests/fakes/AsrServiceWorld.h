/*
 * Wires the speech service's collaborator hooks to plain fields the test can read and set. A test
 * sets the current device, the language and microphone permission, and feeds audio through the
 * fake input on manual time. It then reads how many auth pages and captures were asked for, which
 * PCM consumer is linked and what PCM was recorded.
 */
#pragma once

#include <memory>
#include <vector>

#include "core/HXMouseInfoItem.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/ManualDispatch.h"
#include "voice/AudioAsrSuperService.h"
#include "voice/HXAudioQueueCapture.h"

namespace mivora::test {

// The world a speech service sees: the current device, the settings, the report parser's
// consumer slot, the default input on virtual time, the session recording.
struct AsrServiceWorld {
    using Bytes = std::vector<uint8_t>;

    ManualDispatch dispatch;
    FakeAudioInput input;
    std::shared_ptr<HXMouseInfoItem> item = std::make_shared<HXMouseInfoItem>();
    bool microphone = true;
    int authPages = 0;
    int captures = 0;
    AudioAsrSuperService::PcmConsumer link;
    int linkChanges = 0;
    std::vector<Bytes> recorded;

    AudioAsrSuperService::Collaborators collaborators() {
        AudioAsrSuperService::Collaborators c;
        // Each hook returns the current field, so a test can swap the device or deny the
        // microphone between calls.
        c.mouseInfoItem = [this] { return item; };
        c.audioLanguage = [] { return std::string("zh_cn"); };
        c.microphoneAllowed = [this] { return microphone; };
        c.openAuthWebView = [this] { ++authPages; };
        // Stores whatever consumer the service links, possibly an empty one, so the test can push
        // PCM the way the parser would. linkChanges counts every install and clear.
        c.linkPcm = [this](AudioAsrSuperService::PcmConsumer consumer) {
            link = std::move(consumer);
            ++linkChanges;
        };
        c.makeCapture = [this] {
            ++captures;
            // A real capture over the fake input and manual dispatch, so capture timing runs on
            // virtual time.
            return std::make_unique<HXAudioQueueCapture>(input, dispatch);
        };
        c.recordPcm = [this](const Bytes& pcm) { recorded.push_back(pcm); };
        return c;
    }
};

}  // namespace mivora::test
