#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/ModelFields.h"
#include "core/storage/GDMSqliteTool.h"

struct sqlite3;

namespace mivora {

// The application's one database file. A table's columns are a record type's fields in
// declaration order, untyped; every value is written as text through bound parameters and rows
// come back in insertion order. Table and column names are always quoted identifiers; no
// operation takes SQL text from its caller.
//
// Completions run on the caller's thread before the operation returns. Nothing throws: a failure
// is answered as (false, SQLite's message), an empty list or a list of failed models.
class GDMSqliteOperation {
  public:
    static constexpr const char* kDataBaseName = "GDMSqliteDataBase";
    static constexpr int kBusyTimeoutMs = 5000;

    using Completion = std::function<void(bool ok, const std::optional<std::string>& message)>;
    // Column name -> text (nullopt for NULL).
    using Row = std::map<std::string, std::optional<std::string>>;
    using Parameters = std::map<std::string, std::string>;
    template <class T>
    using BatchCompletion = std::function<void(const std::vector<T>& failed)>;
    template <class T>
    using BatchUpdateCompletion = std::function<void(const std::vector<T>& failed,
                                                     const std::optional<std::string>& message)>;

    // The file is opened (and created) on the first operation that needs it.
    explicit GDMSqliteOperation(std::filesystem::path databasePath);
    ~GDMSqliteOperation();
    GDMSqliteOperation(const GDMSqliteOperation&) = delete;
    GDMSqliteOperation& operator=(const GDMSqliteOperation&) = delete;

    // Documents/GDMSqliteDataBase.sqlite; made on first use and never destroyed.
    static GDMSqliteOperation& shareOperation();

    const std::filesystem::path& databasePath() const { return path_; }

    // Creates the table when missing; an existing table gains the model's missing columns.
    template <model::Model T>
    bool createTableWithtableName(const std::string& tableName, const T& = T{}) {
        return createTable(tableName, model::fieldNames<T>());
    }

    bool delectTableWithtableName(const std::string& tableName);
    bool cleanTableWithtableName(const std::string& tableName);

    template <model::Model T>
    void insertDataBaseWithtableName(const std::string& tableName, const T& model,
                                     const Completion& completed = {}) {
        report(completed, insertRow(tableName, GDMSqliteTool::propertiesApsFieldNameModel(model)));
    }

    // One transaction. On the first failing model the whole batch is rolled back and the
    // completion gets every model of the batch, as none was written; an empty list means all were.
    template <model::Model T>
    void insertsDataBaseWithtableName(
        const std::string& tableName, const std::vector<T>& modelArr,
        const std::type_identity_t<BatchCompletion<T>>& completed = {}) {
        const size_t written =
            runBatch(modelArr.size(), [&](size_t i) {
                return insertRow(tableName,
                                 GDMSqliteTool::propertiesApsFieldNameModel(modelArr[i]));
            }).first;
        if (completed)
            completed(std::vector<T>(modelArr.begin() + static_cast<std::ptrdiff_t>(written),
                                     modelArr.end()));
    }

    // Deletes the rows whose fieldName column equals fieldNameValue and inserts modelArr, in one
    // transaction: on any failure nothing changes, and the completion gets every model and the
    // failure's message; an empty list means the rows were replaced.
    template <model::Model T>
    void replaceDataBaseWithtableName(
        const std::string& tableName, const std::string& fieldName,
        const std::string& fieldNameValue, const std::vector<T>& modelArr,
        const std::type_identity_t<BatchUpdateCompletion<T>>& completed = {}) {
        const auto [failedFrom, message] = runBatch(modelArr.size() + 1, [&](size_t i) {
            if (i == 0) return deleteRows(tableName, fieldName, fieldNameValue);
            return insertRow(tableName,
                             GDMSqliteTool::propertiesApsFieldNameModel(modelArr[i - 1]));
        });
        if (completed)
            completed(failedFrom > modelArr.size() ? std::vector<T>{} : modelArr, message);
    }

    void delectDataBaseWithtableName(const std::string& tableName, const std::string& fieldName,
                                     const std::string& fieldNameValue,
                                     const Completion& completed = {});
    // selectType 0: every pair must match; 1: any pair. Anything else, or no pairs, fails.
    void delectDataBaseWithtableName(const std::string& tableName, const Parameters& byParameter,
                                     int64_t selectType, const Completion& completed = {});
    void delectAllDataBaseWithtableName(const std::string& tableName,
                                        const Completion& completed = {});

    // Sets every field of the model that has a value on the rows whose fieldName column equals
    // the model's value of that field. fieldName must be one of the model's fields.
    template <model::Model T>
    void updataTableWithtableName(const std::string& tableName, const std::string& fieldName,
                                  const T& model, const Completion& completed = {}) {
        report(completed, updateRows(tableName, fieldName, model::fieldNames<T>(),
                                     GDMSqliteTool::propertiesApsFieldNameModel(model)));
    }

    // As the batch insert: one transaction, rolled back as a whole on the first failure.
    template <model::Model T>
    void updataTableWithtableName(
        const std::string& tableName, const std::string& fieldName, const std::vector<T>& modelArr,
        const std::type_identity_t<BatchUpdateCompletion<T>>& completed = {}) {
        const auto names = model::fieldNames<T>();
        const auto [written, message] = runBatch(modelArr.size(), [&](size_t i) {
            return updateRows(tableName, fieldName, names,
                              GDMSqliteTool::propertiesApsFieldNameModel(modelArr[i]));
        });
        if (completed)
            completed(std::vector<T>(modelArr.begin() + static_cast<std::ptrdiff_t>(written),
                                     modelArr.end()),
                      message);
    }

    // Every row, oldest first. Columns that are not fields of T are skipped.
    template <model::Model T>
    std::vector<T> selectAllDataBaseWithtableName(const std::string& tableName) {
        std::vector<T> models;
        for (const auto& row : selectRows(tableName, nullptr, 0)) {
            T object{};
            for (const auto& [column, text] : row) model::setFieldFromText(object, column, text);
            models.push_back(std::move(object));
        }
        return models;
    }

    std::vector<Row> selectAllDataBaseWithtableName(const std::string& tableName);
    std::vector<Row> selectAllDataBaseWithtableName(const std::string& tableName,
                                                    const Parameters& byParameter,
                                                    int64_t selectType);

    // Adds a column declared INTEGER.
    void addNewPropertyWithtableName(const std::string& tableName, const std::string& propertyName,
                                     const Completion& completed = {});

    // The open connection, opening it on the first call; nullptr when the file cannot be opened.
    // A write waits up to kBusyTimeoutMs for another process's lock before it fails.
    sqlite3* dataBase();

    // "name" with embedded quotes doubled; nullopt for a name SQLite cannot hold (a NUL byte).
    static std::optional<std::string> quoteIdentifier(const std::string& name);

    struct Outcome {
        bool ok = false;
        std::optional<std::string> message;
    };

  private:
    using Texts = std::vector<std::pair<std::string, std::string>>;
    using OrderedRow = std::vector<std::pair<std::string, std::optional<std::string>>>;

    static void report(const Completion& completed, const Outcome& outcome);

    bool createTable(const std::string& tableName, const std::vector<std::string>& columns);
    Outcome insertRow(const std::string& tableName, const Texts& values);
    Outcome deleteRows(const std::string& tableName, const std::string& fieldName,
                       const std::string& value);
    Outcome updateRows(const std::string& tableName, const std::string& fieldName,
                       const std::vector<std::string>& fieldNames, const Texts& values);
    // Rows in insertion order; with a filter, only the matching ones (selectType as for delete).
    std::vector<OrderedRow> selectRows(const std::string& tableName, const Parameters* filter,
                                       int64_t selectType);
    // Runs step(i) for i = 0.. inside one transaction, holding the connection's lock throughout
    // so no other thread's statement runs inside it. Answers how many models were written (all
    // or none) and the failure's message.
    std::pair<size_t, std::optional<std::string>> runBatch(
        size_t count, const std::function<Outcome(size_t)>& step);

    // Runs one statement with every value bound as text (nullopt binds NULL).
    Outcome execute(const std::string& sql, const std::vector<std::optional<std::string>>& values);
    std::optional<std::vector<OrderedRow>> query(
        const std::string& sql, const std::vector<std::optional<std::string>>& values);

    std::filesystem::path path_;
    // Every statement takes it, and a batch holds it from BEGIN to COMMIT or ROLLBACK: the
    // connection's transaction and its last error belong to whoever holds it.
    std::recursive_mutex connectionMutex_;
    std::mutex openMutex_;
    bool openTried_ = false;
    std::optional<std::string> openError_;
    sqlite3* dataBase_ = nullptr;
};

}  // namespace mivora
