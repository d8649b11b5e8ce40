/*
 * A whole voice session with only the edges faked: AudioMonitorServiceManger talks to a PanelHost
 * that records each call and forwards the panel ones to a real SpeechParsingManager over a fake
 * view. Recognition comes from a ScriptedAsrService, and translation requests are stored so a test
 * can answer them by hand. holdAndSay plays one press: start, one PCM chunk, scripted results,
 * release, then a final with no text, running the dispatcher after results and again after the
 * final. The tests check the text the panel builds and what the host is asked to paste.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/language/LanguageFixture.h"
#include "fakes/AsrServiceWorld.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeScreenGeometry.h"
#include "fakes/FakeSpeechParsingView.h"
#include "fakes/FakeSpeechSynthesizer.h"
#include "fakes/RecordingVoiceSessionHost.h"
#include "fakes/ScriptedAsrService.h"
#include "voice/AudioMonitorServiceManger.h"
#include "voice/SpeechParsingManager.h"

namespace mivora {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

// The dispatcher's panel calls reach a real result panel (over a fake view).
struct PanelHost : test::RecordingVoiceSessionHost {
    // Non-owning; the fixture sets it before the manager exists, and every forwarding method below
    // dereferences it.
    SpeechParsingManager* panel = nullptr;
    // Records the call first so host.outputs and other recordings stay complete, then opens the
    // real panel with the mode cast to unsigned.
    void showPanel(int64_t mode) override {
        RecordingVoiceSessionHost::showPanel(mode);
        panel->showWindow(static_cast<uint64_t>(mode), false);
    }
    void setRplText(const std::string& t) override { panel->setRplText(t); }
    void setRpdText(const std::string& t) override { panel->setRpdText(t); }
    void beginTranslators() override { panel->beginTranslators(); }
    std::string getOrResultStr() override { return panel->getOrResultStr(); }
    // Records the hide, then hides the real panel.
    void hidePanel() override {
        RecordingVoiceSessionHost::hidePanel();
        panel->hiden();
    }
    // The dispatcher's output function becomes the panel's block, so text the panel hands out goes
    // through the dispatcher's path into the host's recordings.
    void setPanelOutput(std::function<void(const std::string&)> output) override {
        panel->setBlock(std::move(output));
    }
};

// A whole session with a scripted service: mouse PCM in, results into the panel, the final
// text out by function code.
class VoiceSessionPanel : public test::LanguageFixture {
  protected:
    // One captured translation request: query, target language and the callback a test calls to
    // answer it.
    struct Request {
        std::string q, to;
        std::function<void(const std::string&, bool)> done;
    };

    VoiceSessionPanel() {
        // Resources with one recognition language, one target and one source, written out and
        // loaded into the language store the panel uses.
        const json google = {
            {"asrLanguages", {{{"text", "普通话"}, {"value", "main"}}}},
            {"transToLanguage", {{{"text", "英语"}, {"value", "en"}}}},
            {"transFromLanguage", {{{"text", "自动"}, {"value", "auto"}}}},
        };
        store = make(writeResources(google, nullptr));
        // The translator collaborator only records the request, so nothing is translated until a
        // test calls done; the source language argument is ignored.
        panel = std::make_unique<SpeechParsingManager>(SpeechParsingManager::Collaborators{
            world.dispatch, *store, geometry, clipboard, speech,
            [this] { return std::make_unique<test::FakeSpeechParsingView>(view); },
            [this](const std::string& q, const std::string&, const std::string& to,
                   std::function<void(const std::string&, bool)> done) {
                requests.push_back({q, to, std::move(done)});
            },
            [](const std::string&, int64_t) {}});
        // Wired after the panel exists and before the manager is built, since the manager may call
        // the host at once.
        host.panel = panel.get();
        host.services = {{1, &service}};
        manager = std::make_unique<AudioMonitorServiceManger>(host, world.dispatch);
        world.item->deviceConnectionMode = 2;
    }

    // Plays one press of the key for the given function, with each said pair a result text and its
    // type.
    void holdAndSay(int32_t function, const std::vector<std::pair<std::string, int64_t>>& said) {
        manager->startSpeechRecognition(function, 31);
        // The world's link exists only after recognition has started; an ASSERT here returns from
        // this helper, not from the test.
        ASSERT_TRUE(world.link);
        // One chunk of 240 bytes, all 1, stands for the mouse's audio.
        world.link(std::vector<uint8_t>(240, 1), false);
        for (const auto& [text, type] : said) service.say(text, type);
        world.dispatch.runPending();
        manager->endSpeechRecognition(32);
        // After the release, a final with no text and type 3 ends the stream; runPending then
        // delivers it and whatever output follows.
        service.say(std::nullopt, 3);
        world.dispatch.runPending();
    }

    test::AsrServiceWorld world;
    test::FakeScreenGeometry geometry;
    test::FakeClipboard clipboard;
    test::FakeSpeechSynthesizer speech;
    test::FakeSpeechParsingView::State view;
    std::unique_ptr<LanguageManger> store;
    std::unique_ptr<SpeechParsingManager> panel;
    std::vector<Request> requests;
    // Built from world.collaborators(), so world must stay declared above it; members are
    // constructed in declaration order.
    test::ScriptedAsrService service{world.collaborators()};
    PanelHost host;
    std::unique_ptr<AudioMonitorServiceManger> manager;
};

TEST_F(VoiceSessionPanel, DictationSplicesInThePanelAndPastesTheWholeText) {
    // "你" type 1, then "你好" type 1 replacing it, then "，世界" type 2 appended, gives "你好，世界".
    holdAndSay(7, {{"你", 1}, {"你好", 1}, {"，世界", 2}});
    // One stream reached the service and one recording was kept.
    EXPECT_EQ(service.received.size(), 1u);
    EXPECT_EQ(world.recorded.size(), 1u);
    EXPECT_EQ(panel->getOrResultStr(), "你好，世界");
    EXPECT_EQ(host.outputs(), Strings{"paste:你好，世界"});
    // Dictation never asks for a translation.
    EXPECT_TRUE(requests.empty());
}

TEST_F(VoiceSessionPanel, VoiceTranslationPastesTheTranslationWithoutReturn) {
    holdAndSay(8, {{"你好", 2}});
    EXPECT_EQ(panel->windowModel(), 0u);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].q, "你好");
    // Nothing is pasted while the translation request is still open.
    EXPECT_TRUE(host.outputs().empty());
    // Answering the stored request is what sends the translated text to be pasted.
    requests[0].done("hello", false);
    EXPECT_EQ(host.outputs(), Strings{"paste:hello"});
}

}  // namespace
}  // namespace mivora
