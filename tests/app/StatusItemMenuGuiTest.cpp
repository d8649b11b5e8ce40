/*
 * Checks StatusItemMenu. At construction it looks up its two labels through the given function,
 * open first and then exit, and builds a two-entry menu with the open entry first. Activating an
 * entry runs the matching callback.
 */
#include <gtest/gtest.h>

#include "app/StatusItemMenu.h"
#include "support/GtkmmTest.h"

namespace mivora::test {
namespace {

using StatusItemMenuGuiTest = GtkmmTest;

// The menu works without any panel to show it in.
TEST_F(StatusItemMenuGuiTest, TwoLocalisedEntriesWithTheirActions) {
    std::vector<std::string> looked, actions;
    StatusItemMenu item(
        [&](const std::string& key) {
            looked.push_back(key);
            return "<" + key + ">";
        },
        [&] { actions.push_back("open"); }, [&] { actions.push_back("exit"); });
    EXPECT_EQ(looked, (std::vector<std::string>{"打开MivoraAI", "退出MivoraAI"}));
    auto children = item.menu().get_children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], &item.openItem());
    EXPECT_EQ(item.openItem().get_label(), "<打开MivoraAI>");
    EXPECT_EQ(item.exitItem().get_label(), "<退出MivoraAI>");
    item.openItem().activate();
    item.exitItem().activate();
    EXPECT_EQ(actions, (std::vector<std::string>{"open", "exit"}));
}

}  // namespace
}  // namespace mivora::test
