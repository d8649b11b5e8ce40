#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes/ManualDispatch.h"
#include "support/TempHome.h"
#include "voice/HXSanboxFileManager.h"
#include "voice/HXSpeechViewShow.h"

namespace mivora {
namespace {

TEST(HXSpeechViewShow, ClosesHalfASecondAfterTheFinishTextAndNotAfterANewShow) {
    test::ManualDispatch dispatch;
    HXSpeechViewShow overlay(dispatch);
    overlay.showSpeechView(2);
    overlay.dismissWithFinishString("处理中...");
    dispatch.advance(0.4);
    EXPECT_TRUE(overlay.isShown());
    EXPECT_EQ(overlay.tipText(), "处理中...");
    dispatch.advance(0.2);
    EXPECT_FALSE(overlay.isShown());

    // A new session's overlay outlives the old timer.
    overlay.showSpeechView(0);
    overlay.dismissWithFinishString("done");
    dispatch.advance(0.3);
    overlay.showSpeechView(1);
    dispatch.advance(1);
    EXPECT_TRUE(overlay.isShown());
    EXPECT_EQ(overlay.type(), 1u);

    overlay.dismissWithFinishString("");
    dispatch.runPending();
    EXPECT_FALSE(overlay.isShown());
    overlay.showSpeechView(0);
    overlay.dismissSpeechView();
    dispatch.runPending();
    EXPECT_FALSE(overlay.isShown());
}

TEST(HXSanboxFileManager, PathsInTheAudioFolderWhichIsMadeWhenMissing) {
    test::TempHome home;
    const auto audio = home.documents() / "Audio";
    auto& files = HXSanboxFileManager::sharedManager();
    EXPECT_EQ(files.getAFilePathBasedOnAFileName("a.wav"), (audio / "a.wav").string());
    EXPECT_TRUE(std::filesystem::is_directory(audio));
    EXPECT_FALSE(std::filesystem::exists(audio / "a.wav"));
    // A name never leads out of the folder.
    EXPECT_EQ(files.getAFilePathBasedOnAFileName("../../x.wav"), (audio / "x.wav").string());

    // When the folder cannot be made the path is still answered.
    std::filesystem::remove_all(audio);
    std::ofstream(audio.string()) << "a file in the way";
    EXPECT_EQ(files.getAFilePathBasedOnAFileName("b.wav"), (audio / "b.wav").string());
}

}  // namespace
}  // namespace mivora
