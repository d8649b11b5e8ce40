#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempHome.h"
#include "voice/HXSanboxFileManager.h"

namespace mivora {
namespace {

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
