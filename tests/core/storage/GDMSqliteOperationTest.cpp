/*
 * Exercises GDMSqliteOperation, which stores records described by a static fields() tuple in
 * SQLite tables, and the GDMSqliteTool helpers. Each fixture test gets a fresh temporary home, so
 * the database file sits under Paths::documents() there and is created on first use. Tests write
 * records with single and batch inserts, updates and deletes. They read them back as typed records
 * or as maps from column to optional text, and inspect the schema directly through the raw handle
 * from dataBase(). Completions are read right after each call returns, so they are expected to
 * have run by then, exactly once.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/storage/GDMSqliteOperation.h"
#include "core/storage/GDMSqliteTool.h"
#include "core/storage/Paths.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

using Op = GDMSqliteOperation;

// Row record used by most tests; fields() gives the column names in the order the table is
// expected to get them, and the defaulted == lets whole result vectors be compared.
struct Cmd {
    std::optional<std::string> keyId;
    std::optional<std::string> keyword;
    int64_t count = 0;
    bool flag = false;
    static constexpr auto fields() {
        return std::make_tuple(
            model::field("keyId", &Cmd::keyId), model::field("keyword", &Cmd::keyword),
            model::field("count", &Cmd::count), model::field("flag", &Cmd::flag));
    }
    bool operator==(const Cmd&) const = default;
};

// The same table after the record gained a field.
struct CmdV2 {
    std::optional<std::string> keyId;
    std::optional<std::string> keyword;
    int64_t count = 0;
    bool flag = false;
    std::optional<std::string> added;
    static constexpr auto fields() {
        return std::make_tuple(
            model::field("keyId", &CmdV2::keyId), model::field("keyword", &CmdV2::keyword),
            model::field("count", &CmdV2::count), model::field("flag", &CmdV2::flag),
            model::field("added", &CmdV2::added));
    }
};

// The only column name holds a double quote, so a test can show that names are quoted rather than
// spliced into SQL.
struct OnlyText {
    std::optional<std::string> text;
    static constexpr auto fields() {
        return std::make_tuple(model::field("te\"xt", &OnlyText::text));
    }
};

// The flag follows the count's parity: count 12 gives false, and -7 gives true because -7 % 2 is
// -1, which is nonzero.
Cmd cmd(std::string id, std::optional<std::string> keyword, int64_t count = 0) {
    return Cmd{std::move(id), std::move(keyword), count, count % 2 != 0};
}

// Keeps the last completion's arguments and counts the calls; the returned lambda captures this,
// so the Recorder must outlive every call of it.
struct Recorder {
    int calls = 0;
    bool ok = false;
    std::optional<std::string> message;
    Op::Completion fn() {
        return [this](bool o, const std::optional<std::string>& m) {
            ++calls;
            ok = o;
            message = m;
        };
    }
};

std::vector<std::string> columnsOf(Op& db, const std::string& table) {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.dataBase(), "SELECT name, type FROM pragma_table_info(?)", -1,
                                 &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // Every column is expected to have an empty declared type, so stored values keep the form
        // they were bound in.
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "");
    }
    sqlite3_finalize(st);
    return names;
}

// Member order matters: home is built first, so Paths::documents() already points into the
// temporary home when file and db are initialised.
class GDMSqliteOperationTest : public ::testing::Test {
  protected:
    test::TempHome home;
    std::filesystem::path file = Paths::documents() / "GDMSqliteDataBase.sqlite";
    Op db{file};
};

TEST_F(GDMSqliteOperationTest, RoundTripsTextNumbersAndAbsentValuesInInsertionOrder) {
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("FMDBCustomizeCmdList"));
    EXPECT_TRUE(std::filesystem::exists(file));  // Documents did not exist before
    EXPECT_EQ(columnsOf(db, "FMDBCustomizeCmdList"),
              (std::vector<std::string>{"keyId", "keyword", "count", "flag"}));
    // Creating again with a sample instance, on a table that already has every field, must succeed
    // and add no column.
    ASSERT_TRUE(db.createTableWithtableName("FMDBCustomizeCmdList", Cmd{}));
    EXPECT_EQ(columnsOf(db, "FMDBCustomizeCmdList").size(), 4u);

    // Rows go in out of key order and carry quotes, a semicolon, an absent keyword, an empty
    // keyword and non-ASCII text, so the round trip shows values are bound and rows return in
    // insertion order.
    const std::vector<Cmd> rows{cmd("3", "it's o'clock; DROP TABLE x --", 12),
                                cmd("1", std::nullopt, -7), cmd("2", "", 0),
                                cmd("0", "naïve \"quoted\"\nline", 1)};
    for (const auto& row : rows) {
        Recorder r;
        db.insertDataBaseWithtableName("FMDBCustomizeCmdList", row, r.fn());
        EXPECT_EQ(r.calls, 1);
        EXPECT_TRUE(r.ok) << r.message.value_or("");
        EXPECT_FALSE(r.message);
    }
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("FMDBCustomizeCmdList"), rows);

    // Stored as text; the absent keyword is NULL, not "".
    auto raw = db.selectAllDataBaseWithtableName("FMDBCustomizeCmdList");
    ASSERT_EQ(raw.size(), 4u);
    // Numbers read back as decimal text and booleans as "1"; row 1 is cmd("1", nullopt, -7), whose
    // odd count sets flag.
    EXPECT_EQ(raw[0]["count"], "12");
    EXPECT_EQ(raw[1]["count"], "-7");
    EXPECT_EQ(raw[1]["flag"], "1");
    EXPECT_EQ(raw[1]["keyword"], std::nullopt);
    EXPECT_EQ(raw[2]["keyword"], "");
}

TEST_F(GDMSqliteOperationTest, RowsPersistInOrderAcrossReopening) {
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("t"));
    // Inserts keyIds 9, 8, 7, 6, 5 with counts 0 to 4.
    for (int i = 0; i < 5; ++i)
        db.insertDataBaseWithtableName("t", cmd(std::to_string(9 - i), "k", i));
    // Deleting and re-adding keeps insertion order, not key order.
    db.delectDataBaseWithtableName("t", "keyId", "8");
    db.insertDataBaseWithtableName("t", cmd("8", "k", 1));

    // A second connection on the same file sees every row, so each single write is committed by
    // the time its call returns.
    Op reopened(file);
    std::vector<std::string> ids;
    for (const auto& c : reopened.selectAllDataBaseWithtableName<Cmd>("t"))
        ids.push_back(c.keyId.value_or("?"));
    // Trace: 9 8 7 6 5, then deleting 8 and inserting it again puts it last.
    EXPECT_EQ(ids, (std::vector<std::string>{"9", "7", "6", "5", "8"}));
}

TEST_F(GDMSqliteOperationTest, RecreatingATableAddsTheColumnsTheRecordGained) {
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("t"));
    db.insertDataBaseWithtableName("t", cmd("old", "k"));

    // Creating the table again with the wider record adds the missing "added" column instead of
    // failing or dropping the stored row.
    ASSERT_TRUE(db.createTableWithtableName<CmdV2>("t"));
    EXPECT_EQ(columnsOf(db, "t"),
              (std::vector<std::string>{"keyId", "keyword", "count", "flag", "added"}));
    Recorder r;
    db.insertDataBaseWithtableName("t", CmdV2{"new", "k", 2, false, "extra"}, r.fn());
    EXPECT_TRUE(r.ok) << r.message.value_or("");

    auto back = db.selectAllDataBaseWithtableName<CmdV2>("t");
    ASSERT_EQ(back.size(), 2u);
    // The row written before the column existed reads back with added absent.
    EXPECT_EQ(back[0].added, std::nullopt);
    EXPECT_EQ(back[1].added, "extra");
    // An older record type reads the wider table, skipping the column it does not know.
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("t")[1], cmd("new", "k", 2));
}

TEST_F(GDMSqliteOperationTest, FailedBatchRollsBackAndReportsEveryModelAsNotWritten) {
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("t"));
    db.insertDataBaseWithtableName("t", cmd("before", "k"));
    // A CmdV2 with a value for "added" cannot be written into the narrower table.
    std::vector<CmdV2> batch{
        {"a", "k", 0, false, {}}, {"b", "k", 0, false, "x"}, {"c", "k", 0, false, {}}};

    int calls = 0;
    std::vector<std::string> failedIds;
    // Only "b" carries a value for the missing column, yet the completion runs once and lists all
    // three models, since the whole batch is undone.
    db.insertsDataBaseWithtableName<CmdV2>("t", batch, [&](const std::vector<CmdV2>& failed) {
        ++calls;
        for (const auto& f : failed) failedIds.push_back(*f.keyId);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(failedIds, (std::vector<std::string>{"a", "b", "c"}));
    auto rows = db.selectAllDataBaseWithtableName<Cmd>("t");
    ASSERT_EQ(rows.size(), 1u);  // "a" was rolled back with the rest
    EXPECT_EQ(rows[0].keyId, "before");

    // Failing on the last model: same rule.
    batch[1].added.reset();
    // The failing value now sits on the last model, after "a" and "b" have been written inside the
    // same batch.
    batch[2].added = "x";
    failedIds.clear();
    db.insertsDataBaseWithtableName<CmdV2>("t", batch, [&](const std::vector<CmdV2>& failed) {
        ++calls;
        for (const auto& f : failed) failedIds.push_back(*f.keyId);
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(failedIds, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("t").size(), 1u);

    // The connection is usable again (no transaction left open) and a good batch commits.
    batch[2].added.reset();
    bool called = false;
    db.insertsDataBaseWithtableName("t", batch, [&](const std::vector<CmdV2>& failed) {
        called = true;
        EXPECT_TRUE(failed.empty());
    });
    EXPECT_TRUE(called);
    // One earlier row plus the three committed models makes four.
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("t").size(), 4u);
}

TEST_F(GDMSqliteOperationTest, EmptyBatchesCallTheirCompletionWithNothingFailed) {
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("t"));
    int calls = 0;
    // An empty batch still calls its completion, with an empty failed list.
    db.insertsDataBaseWithtableName<Cmd>("t", {}, [&](const std::vector<Cmd>& failed) {
        ++calls;
        EXPECT_TRUE(failed.empty());
    });
    db.updataTableWithtableName<Cmd>(
        "t", "keyId", std::vector<Cmd>{},
        [&](const std::vector<Cmd>& failed, const std::optional<std::string>& m) {
            ++calls;
            EXPECT_TRUE(failed.empty());
            EXPECT_FALSE(m);
        });
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(db.selectAllDataBaseWithtableName<Cmd>("t").empty());
    // A batch may be started from a batch's completion.
    bool inner = false;
    // inner becomes true only if the batch started inside the outer completion runs to its own
    // completion.
    db.insertsDataBaseWithtableName<Cmd>("t", {cmd("1", "k")}, [&](const std::vector<Cmd>&) {
        db.insertsDataBaseWithtableName<Cmd>("t", {cmd("2", "k")},
                                             [&](const std::vector<Cmd>&) { inner = true; });
    });
    EXPECT_TRUE(inner);
}

TEST_F(GDMSqliteOperationTest, UpdatesByKeyField) {
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("t"));
    db.insertsDataBaseWithtableName<Cmd>("t", {cmd("1", "one", 1), cmd("2", "two", 2)});

    Recorder r;
    // The absent keyword is left untouched, while count and flag are overwritten on the row whose
    // keyId is "2".
    db.updataTableWithtableName("t", "keyId", Cmd{"2", std::nullopt, 20, true}, r.fn());
    EXPECT_TRUE(r.ok);
    auto rows = db.selectAllDataBaseWithtableName<Cmd>("t");
    EXPECT_EQ(rows[0], cmd("1", "one", 1));
    EXPECT_EQ(rows[1], (Cmd{"2", "two", 20, true}));  // an absent field keeps its old value

    // No key value: succeeds and changes nothing.
    db.updataTableWithtableName("t", "keyId", Cmd{std::nullopt, "changed", 99, false}, r.fn());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("t"), rows);

    // The key must be a field of the record.
    db.updataTableWithtableName("t", "keyId\" OR 1=1 --", Cmd{"1", "x", 0, false}, r.fn());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message);
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("t"), rows);

    // A failed batch update is rolled back and reports its message.
    std::vector<CmdV2> batch{{"1", "uno", 1, true, {}}, {"2", "dos", 2, false, "x"}};
    std::vector<CmdV2> failed;
    std::optional<std::string> message;
    db.updataTableWithtableName(
        "t", "keyId", batch, [&](const std::vector<CmdV2>& f, const std::optional<std::string>& m) {
            failed = f;
            message = m;
        });
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].keyId, "1");
    EXPECT_EQ(failed[1].keyId, "2");
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("added"), std::string::npos) << *message;
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("t"), rows);
}

// A single insert from another thread must not land inside a batch's transaction and be rolled
// back with it while its completion said it was written.
TEST_F(GDMSqliteOperationTest, WritesFromAnotherThreadStayOutOfAFailingBatch) {
    // Separate tables keep a rolled-back batch from removing single rows, so any loss of a single
    // shows it was caught inside a batch's transaction.
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("batch"));
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("single"));
    // Durability is beside the point here and costs seconds.
    sqlite3_exec(db.dataBase(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> batches{0};
    std::thread batcher([&] {
        // The last model has a value for a column the table lacks: every batch fails.
        const std::vector<CmdV2> failing{
            {"a", "k", 0, false, {}}, {"b", "k", 0, false, {}}, {"c", "k", 0, false, "x"}};
        // Runs until the main thread is done and at least 20 batches have run, so batches overlap
        // the single inserts.
        while (!done || batches < 20) {
            db.insertsDataBaseWithtableName<CmdV2>(
                "batch", failing,
                [&](const std::vector<CmdV2>& failed) { EXPECT_EQ(failed.size(), 3u); });
            ++batches;
        }
    });
    int reportedOk = 0;
    // Each success reported for a single insert must match a row that is still there at the end.
    for (int i = 0; i < 300; ++i)
        db.insertDataBaseWithtableName("single", cmd(std::to_string(i), "k"),
                                       [&](bool ok, const auto&) { reportedOk += ok; });
    done = true;
    batcher.join();
    EXPECT_EQ(reportedOk, 300);
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("single").size(), 300u);
    // Every batch failed and was rolled back, so nothing in "batch" survives.
    EXPECT_TRUE(db.selectAllDataBaseWithtableName<Cmd>("batch").empty());
}

// Another process holding the write lock for a moment delays a write instead of failing it.
TEST_F(GDMSqliteOperationTest, AWriteWaitsForAnotherProcesssLock) {
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("t"));
    // A second raw connection takes the write lock with BEGIN IMMEDIATE and commits about 100 ms
    // later from another thread.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    Recorder r;
    // Issued while the lock is held; it passes only if the operation waits for the lock instead of
    // failing at once.
    db.insertDataBaseWithtableName("t", cmd("1", "k"), r.fn());
    release.join();
    sqlite3_close(other);
    EXPECT_TRUE(r.ok) << r.message.value_or("");
    EXPECT_EQ(db.selectAllDataBaseWithtableName<Cmd>("t").size(), 1u);
}

TEST_F(GDMSqliteOperationTest, DeletesAndSelectsByParameters) {
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("t"));
    db.insertsDataBaseWithtableName<Cmd>(
        "t", {cmd("1", "a", 1), cmd("2", "b", 1), cmd("3", "a", 2), cmd("4", "c", 4)});

    // Type 0 joins the conditions with AND: keyword "a" and count 1 match only key 1.
    EXPECT_EQ(db.selectAllDataBaseWithtableName("t", {{"keyword", "a"}, {"count", "1"}}, 0).size(),
              1u);
    // Type 1 joins them with OR: keys 1, 2 and 3 match, in insertion order, so the third is "3".
    auto any = db.selectAllDataBaseWithtableName("t", {{"keyword", "a"}, {"count", "1"}}, 1);
    ASSERT_EQ(any.size(), 3u);
    EXPECT_EQ(any[2]["keyId"], "3");

    Recorder r;
    // Any type other than 0 or 1 gives an empty select and a failed delete.
    for (int64_t badType : {2, -1}) {
        EXPECT_TRUE(db.selectAllDataBaseWithtableName("t", {{"keyword", "a"}}, badType).empty());
        db.delectDataBaseWithtableName("t", Op::Parameters{{"keyword", "a"}}, badType, r.fn());
        EXPECT_FALSE(r.ok);
    }
    db.delectDataBaseWithtableName("t", Op::Parameters{}, 0,
                                   r.fn());  // no condition never means all rows
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(db.selectAllDataBaseWithtableName("t").size(), 4u);

    // With OR this removes keys 1, 3 and 4, leaving only key 2.
    db.delectDataBaseWithtableName("t", Op::Parameters{{"keyword", "a"}, {"count", "4"}}, 1,
                                   r.fn());
    EXPECT_TRUE(r.ok);
    db.delectDataBaseWithtableName("t", "keyId", "2' OR '1'='1", r.fn());  // a value, never SQL
    EXPECT_TRUE(r.ok);
    // The quoted text matched no keyId, so the one remaining row is still there.
    ASSERT_EQ(db.selectAllDataBaseWithtableName("t").size(), 1u);
    db.delectDataBaseWithtableName("t", "keyId", "2", r.fn());
    EXPECT_TRUE(db.selectAllDataBaseWithtableName("t").empty());

    db.insertDataBaseWithtableName("t", cmd("5", "k"));
    // Removes every row but keeps the table, so selecting afterwards gives an empty result rather
    // than an error.
    db.delectAllDataBaseWithtableName("t", r.fn());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(db.selectAllDataBaseWithtableName("t").empty());
}

// A missing table gives empty selects, false from clean and drop, and a failed insert whose
// message names the table.
TEST_F(GDMSqliteOperationTest, MissingTablesAndEmptyModelsFailCleanly) {
    EXPECT_TRUE(db.selectAllDataBaseWithtableName<Cmd>("nope").empty());
    EXPECT_TRUE(db.selectAllDataBaseWithtableName("nope").empty());
    EXPECT_FALSE(db.cleanTableWithtableName("nope"));
    EXPECT_FALSE(db.delectTableWithtableName("nope"));
    Recorder r;
    db.insertDataBaseWithtableName("nope", cmd("1", "k"), r.fn());
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.message);
    EXPECT_NE(r.message->find("nope"), std::string::npos) << *r.message;

    ASSERT_TRUE(db.createTableWithtableName<OnlyText>("o"));
    db.insertDataBaseWithtableName("o", OnlyText{}, r.fn());  // nothing to write
    EXPECT_FALSE(r.ok);
    // After the table is dropped, selecting from it gives an empty result.
    EXPECT_TRUE(db.delectTableWithtableName("o"));
    EXPECT_TRUE(db.selectAllDataBaseWithtableName("o").empty());
}

TEST_F(GDMSqliteOperationTest, QuotesInTableAndColumnNamesStayNames) {
    // If this name were spliced into SQL it would end the statement and drop "t"; the final check
    // on "t" shows it was not.
    const std::string table = "odd\"name\"; DROP TABLE t; --";
    ASSERT_TRUE(db.createTableWithtableName<Cmd>("t"));
    ASSERT_TRUE(db.createTableWithtableName<OnlyText>(table));
    EXPECT_EQ(columnsOf(db, table), (std::vector<std::string>{"te\"xt"}));
    Recorder r;
    db.insertDataBaseWithtableName(table, OnlyText{"v"}, r.fn());
    EXPECT_TRUE(r.ok) << r.message.value_or("");
    auto back = db.selectAllDataBaseWithtableName<OnlyText>(table);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, "v");
    db.addNewPropertyWithtableName(table, "n\"ew", r.fn());
    EXPECT_TRUE(r.ok) << r.message.value_or("");
    EXPECT_TRUE(db.cleanTableWithtableName(table));
    EXPECT_TRUE(db.selectAllDataBaseWithtableName(table).empty());
    EXPECT_EQ(columnsOf(db, "t").size(), 4u);  // untouched

    // A name with an embedded NUL is refused rather than cut at the NUL, which would address "t";
    // the insert fails and "t" stays empty.
    EXPECT_FALSE(db.createTableWithtableName<Cmd>(std::string("nul\0name", 8)));
    db.insertDataBaseWithtableName(std::string("t\0x", 3), cmd("1", "k"), r.fn());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(db.selectAllDataBaseWithtableName("t").empty());
}

TEST(GDMSqliteOperation, ADatabaseThatCannotBeOpenedIsReportedByEveryOperation) {
    test::TempHome home;
    // A regular file takes the place of the documents folder, so the database cannot be created
    // under it.
    std::filesystem::create_directories(home.documents().parent_path());
    { std::ofstream(home.documents()) << "a file where the folder should be"; }
    Op db(Paths::documents() / "GDMSqliteDataBase.sqlite");

    // The log about the failed open is expected during the dataBase() call, which returns null and
    // names the database path.
    testing::internal::CaptureStdout();
    EXPECT_EQ(db.dataBase(), nullptr);
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("KDataBasePath == " + db.databasePath().string()), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("cannot be opened"), std::string::npos) << logged;

    EXPECT_FALSE(db.createTableWithtableName<Cmd>("t"));
    // Run twice, so the second and later operations also report failure with a non-empty message.
    for (int i = 0; i < 2; ++i) {
        Recorder r;
        db.insertDataBaseWithtableName("t", cmd("1", "k"), r.fn());
        EXPECT_EQ(r.calls, 1);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message && !r.message->empty());
    }
    std::vector<Cmd> failed;
    db.insertsDataBaseWithtableName<Cmd>("t", {cmd("1", "k"), cmd("2", "k")},
                                         [&](const std::vector<Cmd>& f) { failed = f; });
    // Both models of the batch are reported as not written.
    EXPECT_EQ(failed.size(), 2u);
    EXPECT_TRUE(db.selectAllDataBaseWithtableName<Cmd>("t").empty());
}

TEST(GDMSqliteTool, ReadsFieldsAndDrawsNumbersInRange) {
    EXPECT_EQ(GDMSqliteTool::allPropertyNamesFieldNameModel<Cmd>(),
              (std::vector<std::string>{"keyId", "keyword", "count", "flag"}));
    // Absent optional fields are left out; numbers and booleans appear as decimal text.
    EXPECT_EQ(GDMSqliteTool::propertiesApsFieldNameModel(Cmd{"1", std::nullopt, 5, true}),
              (std::vector<std::pair<std::string, std::string>>{
                  {"keyId", "1"}, {"count", "5"}, {"flag", "1"}}));
    // Bounds are inclusive, including a one-value range and ranges whose width does not fit in
    // int32.
    for (auto [from, to] : std::vector<std::pair<int32_t, int32_t>>{
             {3, 7}, {-2, 2}, {5, 5}, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MIN + 1}}) {
        for (int i = 0; i < 200; ++i) {
            const int32_t n = GDMSqliteTool::getRandomNumber(from, to);
            ASSERT_GE(n, from);
            ASSERT_LE(n, to);
        }
    }
    // A reversed range returns its first bound.
    EXPECT_EQ(GDMSqliteTool::getRandomNumber(9, 1), 9);
}

}  // namespace
}  // namespace mivora
