// The store file over SQLite. Rollback journal (the file is also opened read-only, which a
// write-ahead log makes awkward), full sync on commit, and a busy timeout so that the window and
// the command-line tool queue up behind each other's short write transactions.
#include "storage/kv_store.h"

#include "storage/store_file_guard.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <utility>

namespace ketl {
namespace {

// Marks a database as ours ("KETL"); a file without it that already holds tables is not touched.
constexpr int32_t kApplicationId = 0x4B45544C;
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 15000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"  // 0 for the top key of a root
    " name TEXT NOT NULL COLLATE NOCASE,"
    " written INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY,"  // creation order = enumeration order
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));";

// 100-ns intervals since 1601-01-01, the unit of a key's last write time.
int64_t FileTimeNow() {
    using namespace std::chrono;
    const auto sinceUnix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return sinceUnix / 100 + 116444736000000000LL;
}

std::string RootName(uint32_t hive) {
    static const char digits[] = "0123456789ABCDEF";
    std::string name = "0x00000000";
    for (int i = 0; i < 8; ++i) name[9 - i] = digits[(hive >> (4 * i)) & 0xF];
    return name;
}

// One prepared statement in use; resets it and clears its bindings when done.
class Query {
public:
    Query(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Query() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int i, int64_t v) {
        Check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Query& BindText(int i, std::string_view v) {
        Check(sqlite3_bind_text(stmt_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Query& BindBlob(int i, std::string_view v) {
        // An empty value must stay a zero-length blob, not NULL.
        Check(v.empty() ? sqlite3_bind_zeroblob(stmt_, i, 0)
                        : sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()),
                                            SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is available.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw EStoreError(sqlite3_errmsg(db_));
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Bytes(int col) const {
        const void* p = sqlite3_column_blob(stmt_, col);
        const int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw EStoreError(sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// A prepared statement of one connection, made on first use and kept in that connection's cache.
Query Prepare(sqlite3* db, std::map<const char*, sqlite3_stmt*>& cache, const char* sql) {
    auto it = cache.find(sql);
    if (it == cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            throw EStoreError(sqlite3_errmsg(db));
        }
        it = cache.emplace(sql, stmt).first;
    }
    return Query(db, it->second);
}

// Runs a check query; any failure means the file is not a usable store.
int64_t ProbeInt(sqlite3* db, const char* sql, const std::string& path) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    int64_t value = 0;
    std::string text;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(stmt, 0);
            const auto* t = sqlite3_column_text(stmt, 0);
            if (t) text = reinterpret_cast<const char*>(t);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
        throw EStoreFileError(path, "The store file '" + path + "' cannot be read (" + error +
                                        "). It has been left as it is.");
    }
    return value;
}

void CheckIntegrity(sqlite3* db, const std::string& path) {
    // A file cut short (an interrupted copy) may still pass the page checks when the missing
    // bytes were free space; it is damaged all the same.
    struct stat st {};
    const int64_t expected = ProbeInt(db, "PRAGMA page_count", path) * ProbeInt(db, "PRAGMA page_size", path);
    if (::stat(path.c_str(), &st) == 0 && st.st_size < expected) {
        throw EStoreFileError(path, "The store file '" + path + "' is damaged (it is " +
                                        std::to_string(expected - st.st_size) +
                                        " bytes shorter than its contents). It has been left as it is.");
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    std::string result;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(stmt, 0);
            result = t ? reinterpret_cast<const char*>(t) : "";
            rc = SQLITE_OK;
        }
    }
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK || result != "ok") {
        throw EStoreFileError(path, "The store file '" + path + "' is damaged (" +
                                        (rc != SQLITE_OK ? error : result) +
                                        "). It has been left as it is.");
    }
}

}  // namespace

TKvStore::TKvStore(std::string path, sqlite3* db, bool readOnly)
    : path_(std::move(path)), db_(db), readOnly_(readOnly) {}

TKvStore::~TKvStore() {
    for (const auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

std::shared_ptr<TKvStore> TKvStore::Open(const std::string& path, StoreAccess access, StoreOpening opening) {
    // Owner, mode and kind of the file first; a missing file is made here (0600), never by
    // SQLite. A 0-byte file is an empty database to SQLite.
    const StoreFileCheck check =
        CheckStoreFile(path, access == StoreAccess::ReadOnly ? StoreOpening::ExistingOnly : opening);
    int flags = SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW;
    // Read-write falls back to read-only when the file is not writable.
    flags |= access == StoreAccess::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw EStoreFileError(path, "The store file '" + path + "' cannot be opened (" + error + ").");
    }
    std::shared_ptr<TKvStore> store(new TKvStore(path, db, sqlite3_db_readonly(db, "main") == 1));
    // Only the owner can change the folder (checked above), so this guards against the owner's
    // own programs, not against other users.
    if (!SameStoreFile(path, check)) {
        throw EStoreFileError(path, "The store file '" + path +
                                        "' was replaced while it was being opened. It has been left as it is.");
    }
    store->notice_ = check.Notice;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);

    // Reading the header and the schema is where a file that is no database shows itself. The
    // probes share one read transaction: another process may be making the schema meanwhile.
    store->Exec("BEGIN");
    int64_t appId = ProbeInt(db, "PRAGMA application_id", path);
    int64_t tables = ProbeInt(db, "SELECT count(*) FROM sqlite_master", path);
    const int64_t version = ProbeInt(db, "PRAGMA user_version", path);
    store->Exec("COMMIT");
    CheckIntegrity(db, path);
    const bool fresh = appId == 0 && tables == 0;
    if (fresh && !store->readOnly_) {
        TStoreTransaction txn(*store);
        // Holding the write lock now: look again, the other process may have won.
        appId = ProbeInt(db, "PRAGMA application_id", path);
        tables = ProbeInt(db, "SELECT count(*) FROM sqlite_master", path);
        if (appId == 0 && tables == 0) {
            store->Exec(kSchema);
            store->Exec("PRAGMA application_id=1262834764");  // kApplicationId
            store->Exec("PRAGMA user_version=1");
            appId = kApplicationId;
        }
        txn.Commit();
    }
    if (appId == kApplicationId) {
        if (version > kSchemaVersion) {
            throw EStoreFileError(path, "The store file '" + path +
                                            "' was written by a newer version of this program. "
                                            "It has been left as it is.");
        }
        store->hasSchema_ = true;
    } else if (appId != 0 || tables != 0) {
        throw EStoreFileError(path, "The file '" + path +
                                        "' is a database of another program, not a store. "
                                        "It has been left as it is.");
    }
    // secure_delete: a deleted site's bytes do not linger in free pages.
    store->Exec("PRAGMA secure_delete=ON");
    return store;
}

void TKvStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw EStoreError(message);
    }
}

void TKvStore::TouchKey(KeyId key) {
    Prepare(db_, statements_, "UPDATE keys SET written=? WHERE id=?").Bind(1, FileTimeNow()).Bind(2, key).Step();
}

std::optional<TKvStore::KeyId> TKvStore::RootKey(uint32_t hive, bool create) {
    // A read-only empty file has no tables yet: nothing exists in it.
    if (!hasSchema_) {
        if (create) throw EStoreError("attempt to write a readonly database");
        return std::nullopt;
    }
    return SubKey(0, RootName(hive), create);
}

std::optional<TKvStore::KeyId> TKvStore::SubKey(KeyId parent, std::string_view name, bool create) {
    static const char* const kFind = "SELECT id FROM keys WHERE parent=? AND name=?";
    {
        Query q = Prepare(db_, statements_, kFind);
        q.Bind(1, parent).BindText(2, name);
        if (q.Step()) return q.Int(0);
    }
    if (!create) return std::nullopt;
    TStoreTransaction txn(*this);
    // Another process may have made it since the look-up above; the write lock is ours now.
    {
        Query q = Prepare(db_, statements_, kFind);
        q.Bind(1, parent).BindText(2, name);
        if (q.Step()) return q.Int(0);
    }
    Prepare(db_, statements_, "INSERT INTO keys(parent, name, written) VALUES(?, ?, ?)")
        .Bind(1, parent)
        .BindText(2, name)
        .Bind(3, FileTimeNow())
        .Step();
    const KeyId id = sqlite3_last_insert_rowid(db_);
    if (parent != 0) TouchKey(parent);
    txn.Commit();
    return id;
}

std::optional<TKvStore::Value> TKvStore::GetValue(KeyId key, std::string_view name, bool withData) {
    Query q = Prepare(db_, statements_,
                      withData ? "SELECT name, type, data FROM vals WHERE key=? AND name=?"
                               : "SELECT name, type, length(data) FROM vals WHERE key=? AND name=?");
    q.Bind(1, key).BindText(2, name);
    if (!q.Step()) return std::nullopt;
    Value v;
    v.Name = q.Bytes(0);
    v.Type = static_cast<uint32_t>(q.Int(1));
    if (withData) {
        v.Data = q.Bytes(2);
        v.Size = static_cast<uint32_t>(v.Data.size());
    } else {
        v.Size = static_cast<uint32_t>(q.Int(2));
    }
    return v;
}

void TKvStore::SetValue(KeyId key, std::string_view name, uint32_t type, std::string_view data) {
    TStoreTransaction txn(*this);
    Prepare(db_, statements_,
            "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
            "ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data")
        .Bind(1, key)
        .BindText(2, name)
        .Bind(3, type)
        .BindBlob(4, data)
        .Step();
    TouchKey(key);
    txn.Commit();
}

bool TKvStore::DeleteValue(KeyId key, std::string_view name) {
    TStoreTransaction txn(*this);
    Prepare(db_, statements_, "DELETE FROM vals WHERE key=? AND name=?").Bind(1, key).BindText(2, name).Step();
    const bool deleted = sqlite3_changes(db_) > 0;
    if (deleted) TouchKey(key);
    txn.Commit();
    return deleted;
}

std::vector<std::string> TKvStore::ValueNames(KeyId key) {
    std::vector<std::string> names;
    Query q = Prepare(db_, statements_, "SELECT name FROM vals WHERE key=? ORDER BY id");
    q.Bind(1, key);
    while (q.Step()) names.push_back(q.Bytes(0));
    return names;
}

std::vector<std::string> TKvStore::SubKeyNames(KeyId key) {
    std::vector<std::string> names;
    Query q = Prepare(db_, statements_, "SELECT name FROM keys WHERE parent=? ORDER BY name, id");
    q.Bind(1, key);
    while (q.Step()) names.push_back(q.Bytes(0));
    return names;
}

TKvStore::KeyStats TKvStore::Stats(KeyId key) {
    KeyStats stats;
    {
        Query q = Prepare(db_, statements_,
                          "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0) "
                          "FROM keys WHERE parent=?");
        q.Bind(1, key);
        if (q.Step()) {
            stats.SubKeys = static_cast<uint32_t>(q.Int(0));
            stats.MaxSubKeyLen = static_cast<uint32_t>(q.Int(1));
        }
    }
    {
        Query q = Prepare(db_, statements_,
                          "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), "
                          "ifnull(max(length(data)), 0) FROM vals WHERE key=?");
        q.Bind(1, key);
        if (q.Step()) {
            stats.Values = static_cast<uint32_t>(q.Int(0));
            stats.MaxValueNameLen = static_cast<uint32_t>(q.Int(1));
            stats.MaxValueLen = static_cast<uint32_t>(q.Int(2));
        }
    }
    Query q = Prepare(db_, statements_, "SELECT written FROM keys WHERE id=?");
    q.Bind(1, key);
    if (q.Step()) stats.LastWriteTime = q.Int(0);
    return stats;
}

TStoreTransaction::TStoreTransaction(TKvStore& store, bool write) : store_(store) {
    outer_ = store_.txnDepth_ == 0;
    if (outer_) {
        // IMMEDIATE takes the write lock now (waiting through the busy timeout), so nothing read
        // inside can change before the writes.
        store_.Exec(write && !store_.readOnly_ ? "BEGIN IMMEDIATE" : "BEGIN");
    } else {
        store_.Exec("SAVEPOINT nested");
    }
    ++store_.txnDepth_;
    open_ = true;
}

TStoreTransaction::~TStoreTransaction() {
    if (!open_) return;
    --store_.txnDepth_;
    try {
        if (outer_) {
            if (!sqlite3_get_autocommit(store_.db_)) store_.Exec("ROLLBACK");
        } else {
            store_.Exec("ROLLBACK TO nested");
            store_.Exec("RELEASE nested");
        }
    } catch (const EStoreError&) {
        // Nothing more can be done; SQLite has already undone what it could not keep.
    }
}

void TStoreTransaction::Commit() {
    if (!open_) return;
    open_ = false;
    --store_.txnDepth_;
    if (outer_) {
        // SQLite may have rolled the whole transaction back after an error (disk full).
        if (sqlite3_get_autocommit(store_.db_)) throw EStoreError("the transaction was rolled back");
        try {
            store_.Exec("COMMIT");
        } catch (const EStoreError&) {
            if (!sqlite3_get_autocommit(store_.db_)) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } else {
        store_.Exec("RELEASE nested");
    }
}

}  // namespace ketl
