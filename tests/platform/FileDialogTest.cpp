#include <gtest/gtest.h>

#include "fakes/FakeFileDialog.h"
#include "fakes/ManualDispatch.h"

namespace mivora {
namespace {

// Scripted answers arrive later on the main loop, each exactly once, in the order panels opened.
TEST(FakeFileDialog, ScriptedAnswersReachTheCallerOnce) {
    test::ManualDispatch dispatch;
    test::FakeFileDialog dialog;
    dialog.scriptAnswer({"/tmp/picked.txt"});
    dialog.scriptCancel();
    dialog.scriptAnswer({"/tmp/saved.png"});
    dialog.scriptCancel();

    std::vector<std::vector<std::string>> opened;
    std::vector<std::optional<std::string>> saved;
    FileDialog::Options options;
    options.title = "Open";
    dialog.open(options, [&](std::vector<std::string> paths) { opened.push_back(paths); });
    dialog.open(options, [&](std::vector<std::string> paths) { opened.push_back(paths); });
    options.suggestedName = "capture.png";
    options.filters = {{"Images", {"png", "jpg", "jpeg"}}};
    dialog.save(options, [&](std::optional<std::string> path) { saved.push_back(path); });
    dialog.save(options, [&](std::optional<std::string> path) { saved.push_back(path); });
    // Never on the caller's stack: the caller finishes showing the panel first.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(saved.empty());

    dispatch.runPending();
    dispatch.runPending();
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"/tmp/picked.txt"}, {}}));
    EXPECT_EQ(saved, (std::vector<std::optional<std::string>>{"/tmp/saved.png", std::nullopt}));
    EXPECT_EQ(dialog.waiting(), 0u);
    EXPECT_FALSE(dialog.answerPending({"/tmp/late"}));
    ASSERT_EQ(dialog.shown.size(), 4u);
    EXPECT_TRUE(dialog.shown[2].save);
    EXPECT_EQ(dialog.shown[2].options.suggestedName, "capture.png");

    // Without a script the panel waits for the test, and still answers once.
    int answers = 0;
    dialog.save(options, [&](std::optional<std::string> path) {
        ++answers;
        EXPECT_EQ(path, "/tmp/by-hand.png");
    });
    dispatch.runPending();
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(dialog.answerPending({"/tmp/by-hand.png"}));
    EXPECT_FALSE(dialog.answerPending({"/tmp/again.png"}));
    dispatch.runPending();
    EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace mivora
