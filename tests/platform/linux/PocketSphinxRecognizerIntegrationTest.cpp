/*
 * Runs PocketSphinxRecognizer end to end on speech made by espeak-ng and sox, and skips when those
 * tools or an English model are missing. Task callbacks are posted through the test's
 * ManualDispatch, so no report arrives until runPending runs. waitForEnd keeps running it until
 * the last report is an error or a final result. recognise feeds PCM in fixed-size chunks, ends
 * the audio and returns every report. That lets the tests compare chunk sizes, grammar against the
 * general model, the length and backlog limits, cancellation and languages with no model.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/ManualDispatch.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/SpokenAudio.h"
#include "support/Wait.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using test::sessionBuffers;
using test::speechToolsAvailable;
using test::spokenPcm;

// Every phrase here also appears in kGrammar.
const std::vector<std::string> kSpoken = {"open the browser", "close the window",
                                          "play some music"};

// The spoken commands and some that are not spoken, so a wrong answer is possible.
constexpr const char* kGrammar =
    "#JSGF V1.0;\n"
    "grammar commands;\n"
    "public <command> = open the browser | close the window | play some music"
    " | search the web | turn up the volume | open the calculator | stop the music;\n";

// One entry per callback call, holding whatever result and error it was given.
struct Report {
    std::optional<SpeechRecognitionResult> result;
    std::optional<SpeechRecognitionError> error;
};

class PocketSphinxRecognizerIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body. In that case grammar stays empty, and TearDown
        // removes nothing.
        if (!speechToolsAvailable()) GTEST_SKIP() << "espeak-ng or sox is not installed";
        PocketSphinxRecognizer probe(dispatch);
        if (!probe.supportsLocale("en")) GTEST_SKIP() << "no English model installed";
        // The process id keeps the grammar file of one test process apart from another's.
        grammar = fs::temp_directory_path() / ("commands-" + std::to_string(::getpid()) + ".gram");
        std::ofstream(grammar) << kGrammar;
    }
    void TearDown() override {
        // The error_code overload reports a failed removal instead of throwing from TearDown.
        std::error_code ec;
        if (!grammar.empty()) fs::remove(grammar, ec);
    }

    PocketSphinxRecognizer::Config grammarConfig() {
        PocketSphinxRecognizer::Config config;
        config.grammar = grammar;
        return config;
    }

    // Runs the main loop (in real time: the decoder has its own thread) until the stream's
    // last report.
    bool waitForEnd(const std::vector<Report>& reports) {
        auto ended = [&] {
            // The stream has ended once its latest report is an error or a final result.
            return !reports.empty() && (reports.back().error ||
                                        (reports.back().result && reports.back().result->isFinal));
        };
        test::waitUntil(ended, [&] {
            // Each pass hands any reports the decoder thread has posted to their callbacks, so
            // reports grows.
            dispatch.runPending();
            return false;
        });
        dispatch.runPending();  // a report after the last one shows here
        return ended();
    }

    // Feeds the PCM in session-sized buffers, ends the audio and collects every report.
    std::vector<Report> recognise(PocketSphinxRecognizer& recognizer,
                                  const std::vector<uint8_t>& pcm, size_t chunkBytes = 1280,
                                  const std::vector<uint8_t>& before = {}) {
        // Declared before task, so the task and its callback, which writes here, are destroyed
        // first.
        std::vector<Report> reports;
        auto task =
            recognizer.recognitionTask("en_us", {}, [&](const auto& result, const auto& error) {
                reports.push_back({result, error});
            });
        // A null task means the recogniser has no model for the locale.
        EXPECT_TRUE(task);
        if (!task) return reports;
        if (!before.empty()) task->appendAudio(before);
        // The last chunk takes whatever is left: 3000 bytes at 1280 go in as 1280, 1280 and 440.
        for (size_t at = 0; at < pcm.size(); at += chunkBytes) {
            task->appendAudio(std::vector<uint8_t>(
                pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + chunkBytes)));
        }
        // Without endAudio only the stream length limit would bring a final result.
        task->endAudio();
        EXPECT_TRUE(waitForEnd(reports)) << "no final result";
        return reports;
    }

    test::ManualDispatch dispatch;
    fs::path grammar;
};

TEST_F(PocketSphinxRecognizerIntegrationTest, RecognisesSpokenCommandsWithTheirGrammar) {
    PocketSphinxRecognizer recognizer(dispatch, grammarConfig());
    int right = 0;
    std::vector<std::string> heard;
    for (const auto& phrase : kSpoken) {
        auto pcm = spokenPcm(phrase);
        ASSERT_GT(pcm.size(), 16000u) << "espeak-ng made no speech for " << phrase;
        auto reports = recognise(recognizer, pcm);
        ASSERT_FALSE(reports.empty());
        const Report& last = reports.back();
        ASSERT_FALSE(last.error) << last.error->description;
        ASSERT_TRUE(last.result && last.result->isFinal);
        heard.push_back(last.result->text);
        EXPECT_FALSE(last.result->text.empty()) << "nothing recognised for \"" << phrase << "\"";
        // Only an exact match counts. The test asks for two of the three, which leaves room for
        // one miss.
        if (last.result->text == phrase) ++right;
        // Partial results come before the final one and never after it.
        for (size_t i = 0; i + 1 < reports.size(); ++i) {
            // Every report before the last must be a result that is not final.
            ASSERT_TRUE(reports[i].result);
            EXPECT_FALSE(reports[i].result->isFinal);
        }
    }
    std::string all;
    for (const auto& h : heard) all += "\"" + h + "\" ";
    EXPECT_GE(right, 2) << "heard " << all;
}

TEST_F(PocketSphinxRecognizerIntegrationTest, GeneralModelHearsSomethingAndSeparateStreams) {
    // The application's own set-up: no grammar. Synthetic speech is hard for the general model,
    // so only a word of the phrase is asked for, and a second stream must start clean.
    PocketSphinxRecognizer recognizer(dispatch);
    auto first = recognise(recognizer, spokenPcm("open the window"));
    auto second = recognise(recognizer, spokenPcm("play some music"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(first.back().result && first.back().result->isFinal);
    ASSERT_TRUE(second.back().result && second.back().result->isFinal);
    EXPECT_FALSE(first.back().result->text.empty());
    EXPECT_FALSE(second.back().result->text.empty());
    // The second phrase has no "window", so finding that word means the decoder kept state from
    // the first stream.
    EXPECT_EQ(second.back().result->text.find("window"), std::string::npos)
        << "the first stream's words leaked into the second: " << second.back().result->text;
}

TEST_F(PocketSphinxRecognizerIntegrationTest, StreamEndsByItselfAtItsLengthLimit) {
    auto config = grammarConfig();
    // A one-second limit is shorter than the spoken phrase, so the stream must end on its own.
    config.maxStreamSeconds = 1.0;
    PocketSphinxRecognizer recognizer(dispatch, config);
    std::vector<Report> reports;
    auto task = recognizer.recognitionTask("en", {}, [&](const auto& result, const auto& error) {
        reports.push_back({result, error});
    });
    ASSERT_TRUE(task);
    auto pcm = spokenPcm("close the window");
    for (const auto& buffer : sessionBuffers(pcm)) task->appendAudio(buffer);
    ASSERT_TRUE(waitForEnd(reports)) << "the stream did not end without endAudio";
    // Audio and endAudio after the end must produce no further report.
    task->appendAudio(pcm);
    task->endAudio();
    // Twenty passes of 10 ms give late reports about 200 ms to appear.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dispatch.runPending();
    }
    EXPECT_TRUE(reports.back().result && reports.back().result->isFinal);
    // Exactly one report may end the stream, whether it is an error or a final result.
    EXPECT_EQ(1, std::count_if(reports.begin(), reports.end(), [](const Report& r) {
                  return r.error || (r.result && r.result->isFinal);
              }));
}

TEST_F(PocketSphinxRecognizerIntegrationTest, BuffersOfOddLengthLoseNoSample) {
    // A sample split across two buffers is put back together: the decoder sees the same audio.
    PocketSphinxRecognizer recognizer(dispatch);
    const auto pcm = spokenPcm("search the web");
    // The decoder's running mean adapts over utterances: settle it on this speech first.
    recognise(recognizer, pcm);
    // Chunks of 1279 and 1 byte split 2-byte samples across buffers. Even chunks of 1280 never do.
    auto even = recognise(recognizer, pcm, 1280);
    auto odd = recognise(recognizer, pcm, 1279);
    auto tiny = recognise(recognizer, pcm, 1);
    ASSERT_TRUE(even.back().result && odd.back().result && tiny.back().result);
    EXPECT_FALSE(even.back().result->text.empty());
    EXPECT_EQ(even.back().result->text, odd.back().result->text);
    EXPECT_EQ(even.back().result->text, tiny.back().result->text);
}

TEST_F(PocketSphinxRecognizerIntegrationTest, AudioBeyondTheBacklogIsDroppedNotHeld) {
    auto config = grammarConfig();
    config.maxBacklogSeconds = 3.0;
    PocketSphinxRecognizer recognizer(dispatch, config);
    // Ten seconds in one buffer cannot wait for the decoder; the speech after it still counts.
    const std::vector<uint8_t> flood(16000 * 2 * 10, 0x7f);
    auto reports = recognise(recognizer, spokenPcm("close the window"), 1280, flood);
    ASSERT_TRUE(reports.back().result && reports.back().result->isFinal);
    EXPECT_EQ(reports.back().result->text, "close the window");
}

TEST_F(PocketSphinxRecognizerIntegrationTest, CancelledStreamReportsNothing) {
    PocketSphinxRecognizer recognizer(dispatch, grammarConfig());
    int reports = 0;
    auto task = recognizer.recognitionTask("en", {}, [&](const auto&, const auto&) { ++reports; });
    ASSERT_TRUE(task);
    for (const auto& buffer : sessionBuffers(spokenPcm("open the browser"))) {
        task->appendAudio(buffer);
    }
    task->cancel();
    // Fifty passes of 10 ms leave half a second for any stray report.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dispatch.runPending();
    }
    EXPECT_EQ(0, reports);
}

TEST_F(PocketSphinxRecognizerIntegrationTest, LanguageWithoutModelGivesNoTask) {
    PocketSphinxRecognizer recognizer(dispatch);
    EXPECT_FALSE(recognizer.recognitionTask("zh_cn", {}, [](const auto&, const auto&) {}));
    EXPECT_FALSE(recognizer.supportsLocale("ja"));
    // A locale with region and dash still matches the en-us model.
    EXPECT_TRUE(recognizer.supportsLocale("en-US"));
}

}  // namespace
}  // namespace mivora
