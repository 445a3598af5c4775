#pragma once
// The registry model over the store file: TKvRegistry opens keys by path with the strongest
// access the store grants and reads and writes typed values. Single-byte names and data.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/kv_store.h"

namespace ketl {

// Predefined roots.
inline constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr uint32_t HKEY_CURRENT_USER = 0x80000001;
inline constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002;

// Registry types of stored values.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// Access rights.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// A root handle: a predefined root within one store file.
struct RegRoot {
    std::shared_ptr<TKvStore> Store;
    uint32_t Hive = HKEY_CURRENT_USER;

    bool operator==(const RegRoot& other) const = default;
};

enum class RegDataType : uint8_t {
    Unknown = 0,
    String = 1,
    ExpandString = 2,
    Integer = 3,
    Binary = 4,
    MultiString = 5,
    Int64 = 6,
};
RegDataType DataTypeOfRegType(uint32_t regType);
uint32_t RegTypeOfDataType(RegDataType type);

struct RegDataInfo {
    RegDataType RegData = RegDataType::Unknown;
    uint32_t DataSize = 0;
};

struct RegKeyInfo {
    uint32_t NumSubKeys = 0;
    uint32_t MaxSubKeyLen = 0;
    uint32_t NumValues = 0;
    uint32_t MaxValueLen = 0;  // longest value name
    uint32_t MaxDataLen = 0;
    int64_t FileTime = 0;      // last write, 100-ns intervals since 1601
};

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The three messages, formatted with the value name.
std::string SetDataFailedMessage(std::string_view name);    // "Failed to set data for '%s'"
std::string GetDataFailedMessage(std::string_view name);    // "Failed to get data for '%s'"
std::string InvalidDataTypeMessage(std::string_view name);  // "Invalid data type for '%s'"

class TKvRegistry {
public:
    // Root: HKEY_CURRENT_USER of store.
    explicit TKvRegistry(std::shared_ptr<TKvStore> store);
    ~TKvRegistry();
    TKvRegistry(const TKvRegistry&) = delete;
    TKvRegistry& operator=(const TKvRegistry&) = delete;

    void SetRootKey(const RegRoot& root);
    const RegRoot& RootKey() const { return root_; }
    bool HasCurrentKey() const { return current_.has_value(); }
    const std::string& CurrentPath() const { return currentPath_; }
    // The rights the open key was granted (one of the fallback masks ORed with Access).
    uint32_t CurrentAccess() const { return currentAccess_; }
    // Extra access bits ORed into every open.
    uint32_t Access = 0;
    // Kept for callers that set it; every write is durable when it returns either way.
    bool LazyWrite = true;

    // A path starting with "\" is absolute; any other is relative to the open key, if any.
    // Tries KEY_ALL_ACCESS down to KEY_QUERY_VALUE until the store grants one.
    bool OpenKey(std::string_view path, bool canCreate);
    // Opens an existing key with exactly this mask (ORed with Access) and no fallback.
    bool OpenKeyWithMask(std::string_view path, uint32_t mask);
    void CloseKey();
    bool KeyExists(std::string_view path);

    bool ValueExists(std::string_view name);
    bool DeleteValue(std::string_view name);
    bool GetKeyInfo(RegKeyInfo& info);
    void GetValueNames(std::vector<std::string>& names);
    void GetKeyNames(std::vector<std::string>& names);
    bool GetDataInfo(std::string_view name, RegDataInfo& info);
    int64_t GetDataSize(std::string_view name);   // -1 when the value cannot be queried
    RegDataType GetDataType(std::string_view name);  // Unknown when it cannot be queried

    // Binary values up to bufferSize bytes; 0 when the value cannot be queried. Raises "Invalid
    // data type" for another type or a larger value.
    size_t ReadBinaryData(std::string_view name, void* buffer, size_t bufferSize);
    // The whole value as bytes, whatever its type; raises "Failed to get data" when missing.
    std::string ReadRawData(std::string_view name, uint32_t* regType = nullptr);
    std::string ReadString(std::string_view name);  // REG_SZ / REG_EXPAND_SZ, without its zero
    int32_t ReadInteger(std::string_view name);     // REG_DWORD

    void WriteString(std::string_view name, std::string_view text);  // REG_SZ, with its zero
    void WriteExpandString(std::string_view name, std::string_view text);
    void WriteInteger(std::string_view name, int32_t value);  // REG_DWORD, 4 bytes
    void WriteInt64(std::string_view name, int64_t value);    // REG_QWORD, 8 bytes
    void WriteBinaryData(std::string_view name, const void* buffer, size_t size);
    // Any registry type with the bytes as given (REG_MULTI_SZ, REG_NONE, ...).
    void WriteRawData(std::string_view name, uint32_t regType, std::string_view data);

private:
    struct Target {
        TKvStore::KeyId Key;
        std::string Path;
        uint32_t Granted;
    };
    std::optional<Target> Resolve(std::string_view path, bool canCreate, const uint32_t* masks,
                                  size_t maskCount);
    void Put(std::string_view name, uint32_t regType, std::string_view data);
    TKvStore::Value Get(std::string_view name);

    RegRoot root_;
    std::optional<TKvStore::KeyId> current_;
    std::string currentPath_;
    uint32_t currentAccess_ = 0;
};

}  // namespace ketl
