#pragma once
// The per-user store file: one SQLite database holding a tree of keys, each with named values
// that carry a type number and bytes. Names of keys and values are compared without regard to
// ASCII letter case and keep the case they were first written with. Every write is a
// transaction of its own (or part of an enclosing TStoreTransaction), so a crash never leaves a
// half-written value, and two processes on one file wait for each other instead of failing.
//
// This is the storage engine only; TKvRegistry (storage/kv_registry.h) gives it the registry's
// interface. A TKvStore is one connection: use it from one thread at a time (the main thread).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/store_errors.h"
#include "storage/store_file_guard.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ketl {

enum class StoreAccess {
    ReadWrite,  // read-write when the file allows it, else read-only
    ReadOnly,   // read-only whatever the file's permissions say
};

class TKvStore {
public:
    using KeyId = int64_t;

    struct Value {
        std::string Name;  // as first written
        uint32_t Type = 0;
        uint32_t Size = 0;
        std::string Data;  // only when asked for
    };

    struct KeyStats {
        uint32_t SubKeys = 0;
        uint32_t MaxSubKeyLen = 0;
        uint32_t Values = 0;
        uint32_t MaxValueNameLen = 0;
        uint32_t MaxValueLen = 0;
        int64_t LastWriteTime = 0;  // 100-ns intervals since 1601-01-01 UTC
    };

    // Opens (and, when missing and opening allows it, creates with mode 0600) the store file at
    // path. A file that cannot be written is opened read-only; ReadOnly access never creates.
    // Throws EStoreFileError when the file is not a store of ours, is damaged, cannot be opened,
    // or fails the owner and mode checks of CheckStoreFile; such a file is never changed.
    static std::shared_ptr<TKvStore> Open(const std::string& path,
                                          StoreAccess access = StoreAccess::ReadWrite,
                                          StoreOpening opening = StoreOpening::CreateIfMissing);

    ~TKvStore();
    TKvStore(const TKvStore&) = delete;
    TKvStore& operator=(const TKvStore&) = delete;

    const std::string& Path() const { return path_; }
    bool ReadOnly() const { return readOnly_; }
    // What opening found that the user should be told (the file's mode let others read it and
    // was set back to owner-only); "" when nothing. The tool prints it, the window shows it.
    const std::string& Notice() const { return notice_; }

    // The top key of a predefined root (hive number such as 0x80000001). nullopt when it does
    // not exist yet and create is false.
    std::optional<KeyId> RootKey(uint32_t hive, bool create);
    // The direct sub-key of parent named name (case-insensitive); created when missing and
    // create is true. Throws EStoreError when creating fails.
    std::optional<KeyId> SubKey(KeyId parent, std::string_view name, bool create);

    // The value named name (case-insensitive); data only when withData is set.
    std::optional<Value> GetValue(KeyId key, std::string_view name, bool withData);
    // Creates the value or replaces its type and data; an existing value keeps its name's case
    // and its place in the enumeration order. Throws EStoreError.
    void SetValue(KeyId key, std::string_view name, uint32_t type, std::string_view data);
    // True when a value was deleted. Throws EStoreError.
    bool DeleteValue(KeyId key, std::string_view name);
    // Value names in creation order; sub-key names in case-insensitive order.
    std::vector<std::string> ValueNames(KeyId key);
    std::vector<std::string> SubKeyNames(KeyId key);
    KeyStats Stats(KeyId key);

private:
    friend class TStoreTransaction;
    TKvStore(std::string path, sqlite3* db, bool readOnly);

    void Exec(const char* sql);
    void TouchKey(KeyId key);

    std::string path_;
    std::string notice_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    bool hasSchema_ = false;
    int txnDepth_ = 0;
    // This connection's prepared statements, keyed by the address of their text (a literal).
    std::map<const char*, sqlite3_stmt*> statements_;
};

// Groups the writes made while it lives into one transaction that takes the file's write lock at
// once, so a read-then-write sequence (read "Key", write it when missing) cannot interleave with
// another process. Nests: an inner one becomes a savepoint. Commit() makes the writes durable;
// destruction without Commit() rolls them back. A read transaction (write = false), and any on a
// read-only store, only gives its reads one consistent view.
class TStoreTransaction {
public:
    explicit TStoreTransaction(TKvStore& store, bool write = true);
    ~TStoreTransaction();
    TStoreTransaction(const TStoreTransaction&) = delete;
    TStoreTransaction& operator=(const TStoreTransaction&) = delete;

    void Commit();

private:
    TKvStore& store_;
    bool open_ = false;
    bool outer_ = false;
};

}  // namespace ketl
