/*
 * Checks that eventWithState names the event by state, merges the common source members into its
 * record, and builds the script that sends it.
 */
#include <gtest/gtest.h>

#include "home/StatisticManager.h"

namespace mivora {
namespace {

using nlohmann::json;

TEST(StatisticManagerTest, EventsMergeTheCommonMembers) {
    const StatisticManager::Sources sources{7,        "SN-1",  "10.0.0.2",
                                            "Glidex", "1.2.0", "2026-01-02 03:04:05"};
    const json function = {{"tovel_stat_function", "语音打字"},
                           {"tovel_data_start", "2026-01-02 03:04:00"},
                           {"tovel_data_end", "2026-01-02 03:04:05"},
                           {"tovel_data_duration", 5}};
    struct Row {
        uint64_t state;
        const char* name;
        size_t members;
    };
    // States 0, 1 and 4 give 15 members and state 2 gives 10. Unknown state 5 has no name and 6
    // members, yet still carries the userid, model and time checked below.
    for (const Row& row :
         {Row{0, "tovel_event_login", 15}, Row{1, "tovel_event_register", 15},
          Row{2, "tovel_event_function", 10}, Row{4, "tovel_event_error", 15}, Row{5, "", 6}}) {
        SCOPED_TRACE(row.state);
        const auto event = StatisticManager::eventWithState(row.state, function, sources);
        EXPECT_EQ(event.name, row.name);
        EXPECT_EQ(event.record.size(), row.members);
        EXPECT_EQ(event.record["tovel_data_userid"], "");
        // The numeric model 7 is stored as the text "7".
        EXPECT_EQ(event.record["tovel_stat_model"], "7");
        EXPECT_EQ(event.record["tovel_data_time"], "2026-01-02 03:04:05");
        // The script embeds the record's compact JSON dump after the single-quoted name, even when
        // the name is empty.
        EXPECT_EQ(event.script,
                  "sendStatEvent('" + std::string(row.name) + "'," + event.record.dump() + ");");
    }
    const auto login = StatisticManager::eventWithState(0, function, sources);
    EXPECT_EQ(login.record["tovel_data_location"], "10.0.0.2");
    EXPECT_EQ(login.record["tovel_stat_productname"], "Glidex");
    // The login record leaves out the function member, while state 2 keeps the duration as a
    // number.
    EXPECT_FALSE(login.record.contains("tovel_stat_function"));
    const auto used = StatisticManager::eventWithState(2, function, sources);
    EXPECT_EQ(used.record["tovel_data_duration"], 5);
}

}  // namespace
}  // namespace mivora
