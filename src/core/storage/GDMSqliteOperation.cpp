/*
 * Wraps one lazily opened SQLite connection and turns model-level table operations into
 * parameterised statements. Names enter SQL only through quoteIdentifier, and values only as
 * parameters bound by bindAll as text or NULL. execute runs statements whose rows are not wanted,
 * and query collects rows with their columns in order. Both take connectionMutex_, which runBatch
 * holds from BEGIN to COMMIT so a batch cannot interleave with another thread's statements. The
 * public delect, select and add methods build the SQL, run it and pass the Outcome to their
 * completion; failures come back as values.
 */
#include "core/storage/GDMSqliteOperation.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <variant>

#include "core/Log.h"
#include "core/storage/Paths.h"

namespace mivora {

namespace {

using Values = std::vector<std::optional<std::string>>;

// Shared failure for any name quoteIdentifier refuses; conditionFor also returns its message as a
// reason.
const GDMSqliteOperation::Outcome kBadName{false, std::string("invalid table or column name")};

// Lengths must match and bytes are compared after ASCII case folding, so "Name" matches "name" but
// not "names".
bool sameColumnName(const std::string& a, const std::string& b) {
    // SQLite compares column names without regard to ASCII case.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

struct Condition {
    std::string sql;  // " WHERE ..."
    Values values;
};

// The WHERE clause for a column -> value filter, or the reason there is none.
std::variant<Condition, std::string> conditionFor(const GDMSqliteOperation::Parameters& filter,
                                                  int64_t selectType) {
    // Only 0 (AND) and 1 (OR) are known; this check comes before the empty test, so an empty
    // filter with type 2 is reported as an unknown type.
    if (selectType != 0 && selectType != 1)
        return fmt::format("unknown selection type {}", selectType);
    if (filter.empty()) return std::string("no condition given");
    // For {a:"1", b:"2"} and type 1 this builds " WHERE "a" = ? OR "b" = ?" with values ["1","2"],
    // in the map's key order.
    Condition c;
    c.sql = " WHERE ";
    bool first = true;
    for (const auto& [column, value] : filter) {
        auto quoted = GDMSqliteOperation::quoteIdentifier(column);
        if (!quoted) return *kBadName.message;
        if (!first) c.sql += selectType == 0 ? " AND " : " OR ";
        first = false;
        c.sql += *quoted + " = ?";
        c.values.emplace_back(value);
    }
    return c;
}

void bindAll(sqlite3_stmt* statement, const Values& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, so value i goes to placeholder i + 1; SQLITE_TRANSIENT
        // makes SQLite copy the text before the call returns.
        const int index = static_cast<int>(i + 1);
        if (values[i])
            sqlite3_bind_text64(statement, index, values[i]->data(), values[i]->size(),
                                SQLITE_TRANSIENT, SQLITE_UTF8);
        else
            sqlite3_bind_null(statement, index);
    }
}

}  // namespace

GDMSqliteOperation::GDMSqliteOperation(std::filesystem::path databasePath)
    : path_(std::move(databasePath)) {}

GDMSqliteOperation::~GDMSqliteOperation() {
    if (dataBase_) sqlite3_close_v2(dataBase_);
}

GDMSqliteOperation& GDMSqliteOperation::shareOperation() {
    // A function-local static is built once even if threads race on the first call; the instance
    // is never deleted, so its destructor never runs.
    static GDMSqliteOperation* instance =
        new GDMSqliteOperation(Paths::documents() / (std::string(kDataBaseName) + ".sqlite"));
    return *instance;
}

std::optional<std::string> GDMSqliteOperation::quoteIdentifier(const std::string& name) {
    // A name with a NUL byte is refused; any other name keeps every byte, with each quote doubled,
    // e.g. my"col becomes "my""col".
    if (name.find('\0') != std::string::npos) return std::nullopt;
    std::string quoted = "\"";
    for (char ch : name) {
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}

sqlite3* GDMSqliteOperation::dataBase() {
    std::lock_guard lock(openMutex_);
    // Only the first call tries to open; after a failure every later call returns nullptr at once,
    // and openError_ keeps the first reason.
    if (openTried_) return dataBase_;
    openTried_ = true;
    HXLog("KDataBasePath == {}", path_.string());
    // Unlike the platform's Documents, the XDG one may not exist yet.
    Paths::ensureFolder(path_.parent_path());
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails; its message is read before
        // the handle is closed, and closing nullptr does nothing.
        openError_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        HXLog("The database cannot be opened: {}", *openError_);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    dataBase_ = db;
    return dataBase_;
}

void GDMSqliteOperation::report(const Completion& completed, const Outcome& outcome) {
    if (completed) completed(outcome.ok, outcome.ok ? std::nullopt : outcome.message);
}

GDMSqliteOperation::Outcome GDMSqliteOperation::execute(const std::string& sql,
                                                        const Values& values) {
    Outcome outcome;
    sqlite3* db = dataBase();
    if (!db) {
        // openError_ is written under openMutex_, so it is read under it too.
        std::lock_guard lock(openMutex_);
        outcome.message = openError_;
        return outcome;
    }
    std::lock_guard connection(connectionMutex_);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        outcome.message = sqlite3_errmsg(db);
        return outcome;
    }
    bindAll(statement, values);
    int rc;
    // Rows are drained and dropped, so a statement that yields rows still runs to SQLITE_DONE and
    // counts as success.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    outcome.ok = rc == SQLITE_DONE;
    // The message is read before finalize, while the connection still holds this statement's
    // error.
    if (!outcome.ok) outcome.message = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return outcome;
}

std::optional<std::vector<GDMSqliteOperation::OrderedRow>> GDMSqliteOperation::query(
    const std::string& sql, const Values& values) {
    sqlite3* db = dataBase();
    // Unlike execute, a failed open or prepare is answered with nullopt and no message.
    if (!db) return std::nullopt;
    std::lock_guard connection(connectionMutex_);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK)
        return std::nullopt;
    bindAll(statement, values);
    std::vector<OrderedRow> rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        OrderedRow row;
        const int count = sqlite3_column_count(statement);
        for (int c = 0; c < count; ++c) {
            std::optional<std::string> text;
            // The type is checked first, so NULL stays nullopt while an empty text stays an empty
            // string; the text is fetched before its byte count, which then counts the UTF-8 form.
            if (sqlite3_column_type(statement, c) != SQLITE_NULL) {
                const auto* bytes =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                text = std::string(bytes ? bytes : "",
                                   static_cast<size_t>(sqlite3_column_bytes(statement, c)));
            }
            row.emplace_back(sqlite3_column_name(statement, c), std::move(text));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    // A step failure discards the rows gathered so far.
    if (rc != SQLITE_DONE) return std::nullopt;
    return rows;
}

bool GDMSqliteOperation::createTable(const std::string& tableName,
                                     const std::vector<std::string>& columns) {
    const auto table = quoteIdentifier(tableName);
    if (!table) return false;
    std::string list;
    for (const auto& column : columns) {
        const auto quoted = quoteIdentifier(column);
        if (!quoted) return false;
        // With no columns the list stays empty; SQLite refuses "CREATE TABLE ... ()", so the
        // answer is false.
        list += (list.empty() ? "" : ", ") + *quoted;
    }
    if (!execute(fmt::format("CREATE TABLE IF NOT EXISTS {} ({})", *table, list), {}).ok)
        return false;

    // A table kept from an older layout gains the columns the record type has added since.
    const auto existing = query("SELECT name FROM pragma_table_info(?)", {tableName});
    if (!existing) return false;
    bool ok = true;
    // Every missing column is tried even after one fails; the result is false if any ALTER failed.
    for (const auto& column : columns) {
        const bool present =
            std::any_of(existing->begin(), existing->end(), [&](const OrderedRow& row) {
                return !row.empty() && row.front().second &&
                       sameColumnName(*row.front().second, column);
            });
        if (present) continue;
        const Outcome added = execute(
            fmt::format("ALTER TABLE {} ADD COLUMN {}", *table, *quoteIdentifier(column)), {});
        if (added.ok) HXLog("Added column {} to table {}", column, tableName);
        ok = ok && added.ok;
    }
    return ok;
}

bool GDMSqliteOperation::delectTableWithtableName(const std::string& tableName) {
    const auto table = quoteIdentifier(tableName);
    // DROP has no IF EXISTS, so a missing table is a failure.
    return table && execute("DROP TABLE " + *table, {}).ok;
}

bool GDMSqliteOperation::cleanTableWithtableName(const std::string& tableName) {
    const auto table = quoteIdentifier(tableName);
    return table && execute("DELETE FROM " + *table, {}).ok;
}

GDMSqliteOperation::Outcome GDMSqliteOperation::insertRow(const std::string& tableName,
                                                          const Texts& values) {
    const auto table = quoteIdentifier(tableName);
    if (!table) return kBadName;
    std::string columns, placeholders;
    Values bound;
    for (const auto& [name, text] : values) {
        const auto quoted = quoteIdentifier(name);
        if (!quoted) return kBadName;
        columns += (columns.empty() ? "" : ", ") + *quoted;
        // For [("id","7"),("name","x")] this gives ("id", "name") VALUES (?, ?), bound to "7" and
        // "x".
        placeholders += placeholders.empty() ? "?" : ", ?";
        bound.emplace_back(text);
    }
    // No values gives "() VALUES ()", which SQLite refuses: that failure is reported.
    return execute(fmt::format("INSERT INTO {} ({}) VALUES ({})", *table, columns, placeholders),
                   bound);
}

GDMSqliteOperation::Outcome GDMSqliteOperation::updateRows(
    const std::string& tableName, const std::string& fieldName,
    const std::vector<std::string>& fieldNames, const Texts& values) {
    // Checked before any SQL, so an unknown key fails with its own message; the match is exact,
    // unlike SQLite's case-blind column names.
    if (std::find(fieldNames.begin(), fieldNames.end(), fieldName) == fieldNames.end())
        return {false, fmt::format("the record has no field named {}", fieldName)};
    const auto table = quoteIdentifier(tableName);
    const auto key = quoteIdentifier(fieldName);
    if (!table || !key) return kBadName;
    std::string assignments;
    Values bound;
    std::optional<std::string> keyValue;
    for (const auto& [name, text] : values) {
        const auto quoted = quoteIdentifier(name);
        if (!quoted) return kBadName;
        assignments += (assignments.empty() ? "" : ", ") + *quoted + " = ?";
        bound.emplace_back(text);
        // For fields id and name with id "7", name "x" and fieldName "id": SET "id" = ?, "name" =
        // ? WHERE "id" = ?, bound to "7", "x", "7".
        if (name == fieldName) keyValue = text;
    }
    // Without a key value the condition is "= NULL", which matches no row.
    bound.push_back(keyValue);
    return execute(fmt::format("UPDATE {} SET {} WHERE {} = ?", *table, assignments, *key), bound);
}

std::pair<size_t, std::optional<std::string>> GDMSqliteOperation::runBatch(
    size_t count, const std::function<Outcome(size_t)>& step) {
    // The lock is recursive, so each execute and each step inside can take it again on this
    // thread.
    std::lock_guard connection(connectionMutex_);
    // An empty batch opens no transaction and reports zero written, with no message.
    if (count == 0) return {0, std::nullopt};
    if (Outcome begun = execute("BEGIN", {}); !begun.ok) return {0, begun.message};
    for (size_t i = 0; i < count; ++i) {
        if (Outcome done = step(i); !done.ok) {
            // The rollback's own outcome is ignored; the step's message is the one reported.
            execute("ROLLBACK", {});
            return {0, done.message};
        }
    }
    if (Outcome committed = execute("COMMIT", {}); !committed.ok) {
        // A COMMIT that fails can leave the transaction open, so it is rolled back before
        // answering.
        execute("ROLLBACK", {});
        return {0, committed.message};
    }
    // Callers slice their models from this count: count means none failed, and 0 after a failure
    // hands back every model.
    return {count, std::nullopt};
}

void GDMSqliteOperation::delectDataBaseWithtableName(const std::string& tableName,
                                                     const std::string& fieldName,
                                                     const std::string& fieldNameValue,
                                                     const Completion& completed) {
    report(completed, deleteRows(tableName, fieldName, fieldNameValue));
}

GDMSqliteOperation::Outcome GDMSqliteOperation::deleteRows(const std::string& tableName,
                                                           const std::string& fieldName,
                                                           const std::string& value) {
    const auto table = quoteIdentifier(tableName);
    const auto column = quoteIdentifier(fieldName);
    if (!table || !column) return kBadName;
    return execute(fmt::format("DELETE FROM {} WHERE {} = ?", *table, *column), {value});
}

void GDMSqliteOperation::delectDataBaseWithtableName(const std::string& tableName,
                                                     const Parameters& byParameter,
                                                     int64_t selectType,
                                                     const Completion& completed) {
    const auto table = quoteIdentifier(tableName);
    // report returns void, so its call can be returned directly.
    if (!table) return report(completed, kBadName);
    auto condition = conditionFor(byParameter, selectType);
    if (auto* reason = std::get_if<std::string>(&condition))
        return report(completed, {false, *reason});
    auto& c = std::get<Condition>(condition);
    report(completed, execute("DELETE FROM " + *table + c.sql, c.values));
}

void GDMSqliteOperation::delectAllDataBaseWithtableName(const std::string& tableName,
                                                        const Completion& completed) {
    const auto table = quoteIdentifier(tableName);
    if (!table) return report(completed, kBadName);
    report(completed, execute("DELETE FROM " + *table, {}));
}

std::vector<GDMSqliteOperation::OrderedRow> GDMSqliteOperation::selectRows(
    const std::string& tableName, const Parameters* filter, int64_t selectType) {
    const auto table = quoteIdentifier(tableName);
    if (!table) return {};
    std::string sql = "SELECT * FROM " + *table;
    Values values;
    if (filter) {
        // An unknown type or an empty filter gives an empty list, the same answer as a table with
        // no matching rows.
        auto condition = conditionFor(*filter, selectType);
        auto* c = std::get_if<Condition>(&condition);
        if (!c) return {};
        sql += c->sql;
        values = std::move(c->values);
    }
    // Insertion order, said outright rather than left to the query plan.
    sql += " ORDER BY _rowid_";
    // A failed query also answers an empty list.
    return query(sql, values).value_or(std::vector<OrderedRow>{});
}

std::vector<GDMSqliteOperation::Row> GDMSqliteOperation::selectAllDataBaseWithtableName(
    const std::string& tableName) {
    std::vector<Row> rows;
    // Row is a map, so the columns, kept in query order in OrderedRow, come back sorted by name.
    for (auto& row : selectRows(tableName, nullptr, 0)) rows.emplace_back(row.begin(), row.end());
    return rows;
}

std::vector<GDMSqliteOperation::Row> GDMSqliteOperation::selectAllDataBaseWithtableName(
    const std::string& tableName, const Parameters& byParameter, int64_t selectType) {
    std::vector<Row> rows;
    for (auto& row : selectRows(tableName, &byParameter, selectType))
        rows.emplace_back(row.begin(), row.end());
    return rows;
}

void GDMSqliteOperation::addNewPropertyWithtableName(const std::string& tableName,
                                                     const std::string& propertyName,
                                                     const Completion& completed) {
    const auto table = quoteIdentifier(tableName);
    const auto column = quoteIdentifier(propertyName);
    if (!table || !column) return report(completed, kBadName);
    report(completed,
           execute(fmt::format("ALTER TABLE {} ADD COLUMN {} INTEGER", *table, *column), {}));
}

}  // namespace mivora
