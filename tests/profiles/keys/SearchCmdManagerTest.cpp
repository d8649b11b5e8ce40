/*
 * Tests SearchCmdManager's voice commands: spoken text is matched against commands built from the
 * installed applications of FakeWorkspace and against rows in a SQLite table, and when nothing
 * matches it becomes a web search through the configured engine. FakeWorkspace records each open
 * as an "app:", "url:" or "file:" string, and its answer field decides whether an open succeeds.
 * Application commands appear only after getinstalledAppList's queued work runs on ManualDispatch.
 * Further cases cover opening single targets, the file picker, SearchCmdModel's JSON and the two
 * encoders.
 */
#include <gtest/gtest.h>

#include "core/storage/GDMSqliteOperation.h"
#include "fakes/FakeFileDialog.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "platform/FileDialog.h"
#include "profiles/keys/SearchCmdManager.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

using Opened = std::vector<std::string>;

// Every row shares one keyId; keywordType "2" rows open as addresses and "1" rows as files.
SearchCmdModel row(std::string keyword, std::string content, std::string type) {
    SearchCmdModel m;
    m.keyId = "1700000000";
    m.keyword = std::move(keyword);
    m.content = std::move(content);
    m.keywordType = std::move(type);
    return m;
}

class Commands : public testing::Test {
  protected:
    Commands() {
        // The table must exist before addRow inserts into it.
        db.createTableWithtableName<SearchCmdModel>(SearchCmdModel::kTableName);
        workspace.apps = {
            {"calc.desktop", "Calculator", "/usr/share/applications/calc.desktop", {}},
            {"notes.desktop", "Notes", "/opt/my apps/notes.desktop", {}}};
    }
    // The list is built on the dispatch queue, so runPending is needed before any application
    // command can match.
    void buildAppList() {
        manager.getinstalledAppList([](const nlohmann::json&) {});
        dispatch.runPending();
    }
    void addRow(const SearchCmdModel& m) {
        db.insertDataBaseWithtableName(SearchCmdModel::kTableName, m);
    }
    test::TempHome home;
    test::ManualDispatch dispatch;
    test::FakeWorkspace workspace;
    GDMSqliteOperation db{home.root() / "commands.sqlite"};
    std::string engine = "https://search.example/?q=";
    // The engine lambda reads the fixture's field, so changing engine takes effect on the next
    // request.
    SearchCmdManager manager{
        workspace, db, dispatch,
        SearchCmdManager::Settings{[this] { return engine; }, [] { return std::string(); }}};
};

TEST_F(Commands, MatchingApplicationsRowsAndTheWebSearch) {
    buildAppList();
    addRow(row("Weather", "weather.example/today", "2"));
    addRow(row("日记", "/home/u/diary.txt", "1"));
    // A row with an empty keyword never matches; never.example is opened by no case.
    addRow(row("", "never.example", "2"));
    struct Case {
        std::string spoken;
        Opened opened;
    } cases[] = {
        // Trailing punctuation and white space trimmed; either text may contain the other.
        {"打开Notes。", {"app:/opt/my apps/notes.desktop"}},
        {"Calculator", {"app:/usr/share/applications/calc.desktop"}},
        {"打开", {"app:/usr/share/applications/calc.desktop"}},
        {"please show the Weather now", {"url:http://weather.example/today"}},
        {"日记", {"file:/home/u/diary.txt"}},
        // Case matters: no match, so a web search, its text encoded as one query component.
        {"weather?", {"url:https://search.example/?q=weather"}},
        {"a&b=c #1", {"url:https://search.example/?q=a%26b%3Dc%20%231"}},
        {"天气", {"url:https://search.example/?q=%E5%A4%A9%E6%B0%94"}},
        // An application and a row both match: both open, the application first.
        {"打开Notes 日记", {"app:/opt/my apps/notes.desktop", "file:/home/u/diary.txt"}},
        // Nothing left after trimming: nothing opens.
        {" 。", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        workspace.opened.clear();
        manager.requestMatchingCmd(c.spoken);
        EXPECT_EQ(workspace.opened, c.opened) << c.spoken;
    }
}

TEST_F(Commands, WithoutAnApplicationListOrEngine) {
    // With no application list built, nothing matches, so the whole text goes to the web search,
    // percent-encoded.
    manager.requestMatchingCmd("打开Notes");
    EXPECT_EQ(workspace.opened, (Opened{"url:https://search.example/?q=%E6%89%93%E5%BC%80Notes"}));
    // An empty engine makes no absolute address: nothing opens.
    workspace.opened.clear();
    // An empty engine gives no absolute address, so nothing opens.
    engine = "";
    manager.requestMatchingCmd("anything");
    EXPECT_TRUE(workspace.opened.empty());
}

TEST_F(Commands, AMatchThatFailsToOpenStillStopsTheWebSearch) {
    // The row matches but its content is empty: nothing opens, and no web search follows either.
    addRow(row("Diary", "", "1"));
    manager.requestMatchingCmd("Diary");
    EXPECT_TRUE(workspace.opened.empty());
    // A failed open still counts as a match, so only the file attempt is recorded.
    workspace.answer = false;
    addRow(row("Photos", "/home/u/Pictures", "1"));
    manager.requestMatchingCmd("Photos");
    EXPECT_EQ(workspace.opened, (Opened{"file:/home/u/Pictures"}));
}

TEST_F(Commands, OpeningTargetsAnswersWhetherSomethingOpened) {
    struct Case {
        std::optional<std::string> target;
        std::string type;
        bool answer;
        Opened opened;
        bool expected;
    } cases[] = {
        {std::nullopt, "2", true, {}, false},
        {"example.org", "2", true, {"url:http://example.org"}, true},
        {"https://example.org/a b?x=1", "2", true, {"url:https://example.org/a%20b?x=1"}, true},
        {"example.org", "2", false, {"url:http://example.org"}, false},
        {"file:///home/u/a%20b.txt", "file", true, {"file:/home/u/a b.txt"}, true},
        {"file:///usr/share/applications/x.desktop",
         "file",
         true,
         {"app:/usr/share/applications/x.desktop"},
         true},
        {"/home/u/doc.pdf", "1", false, {"file:/home/u/doc.pdf"}, false},
        {"", "1", true, {}, false},
    };
    for (const auto& c : cases) {
        workspace.opened.clear();
        workspace.answer = c.answer;
        EXPECT_EQ(manager.openFileWithCmdPath(c.target, c.type), c.expected)
            << c.target.value_or("nil");
        EXPECT_EQ(workspace.opened, c.opened);
    }
}

TEST_F(Commands, ApplicationListArrivesOnTheMainLoopAfterTheCommandsAreSet) {
    nlohmann::json got;
    size_t commandsWhenCalled = 0;
    manager.getinstalledAppList([&](const nlohmann::json& list) {
        got = list;
        commandsWhenCalled = manager.myApplist().size();
    });
    // Nothing arrives before the dispatch queue runs.
    EXPECT_TRUE(got.is_null());
    dispatch.runPending();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1],
              (nlohmann::json{
                  {"iconPath", "/opt/my apps/notes.desktop"}, {"name", "Notes"}, {"checked", 1}}));
    // By the time the callback runs, both application commands are already in myApplist.
    EXPECT_EQ(commandsWhenCalled, 2u);
    const auto cmds = manager.myApplist();
    EXPECT_EQ(cmds[0].customCmd, "打开Calculator");
    EXPECT_EQ(cmds[0].cmdType, "file");
    EXPECT_EQ(cmds[0].customName, "file:///usr/share/applications/calc.desktop");
}

// The M key's file picker: an open panel for one file; a chosen file comes back once as its
// unescaped file address, a cancel not at all.
TEST_F(Commands, ThePickerAnswersAChosenFileOnceAndACancelNotAtAll) {
    test::FakeFileDialog dialog;
    FileDialog::setShared(&dialog);
    // The first request gets a chosen file and the second a cancel; only the choice is answered,
    // with status 1.
    dialog.scriptAnswer({"/home/u/my notes/日记.txt"});
    dialog.scriptCancel();
    std::vector<std::pair<int64_t, std::string>> answers;
    auto record = [&](int64_t status, const std::string& url) {
        answers.emplace_back(status, url);
    };
    manager.openFileCallback(record);
    manager.openFileCallback(record);
    dispatch.runPending();
    // Clears the shared dialog before the local fake goes out of scope.
    FileDialog::setShared(nullptr);

    EXPECT_EQ(
        answers,
        (std::vector<std::pair<int64_t, std::string>>{{1, "file:///home/u/my notes/日记.txt"}}));
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_FALSE(dialog.shown[0].save);
    EXPECT_FALSE(dialog.shown[0].options.allowsMultiple);
    EXPECT_FALSE(dialog.shown[0].options.chooseFolders);
    EXPECT_FALSE(dialog.shown[0].options.title.empty());
}

TEST_F(Commands, ModelTravelsWithItsIdAndTheEncodersKeepTheirSets) {
    // The id comes from "id"; the "keyId" entry is ignored, and toJSON writes only "id".
    const auto m = SearchCmdModel::fromJSON(
        {{"id", "17"}, {"keyword", "k"}, {"keyId", "ignored"}, {"content", "c"}});
    EXPECT_EQ(m.keyId, "17");
    EXPECT_EQ(m.keyword, "k");
    const auto j = m.toJSON();
    EXPECT_EQ(j["id"], "17");
    EXPECT_FALSE(j.contains("keyId"));

    // encodingStringOfUrl drops all white space, keeps / and ?, and percent-encodes é as UTF-8.
    EXPECT_EQ(SearchCmdManager::encodingStringOfUrl(" a b\r\n\tc/?é"), "abc/?%C3%A9");
    EXPECT_EQ(SearchCmdManager::isChinese("天 a"), "%E5%A4%A9%20a");
    EXPECT_EQ(SearchCmdManager::isChinese("一"), "一");  // U+4E00 itself is not escaped
}

}  // namespace
}  // namespace mivora
