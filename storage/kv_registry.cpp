// TKvRegistry over the store file. The store grants rights per file: every mask is granted on a
// writable store, only masks without write rights on a read-only one.
#include "storage/kv_registry.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace ketl {
namespace {

// The fallback order of OpenKey: strongest rights first.
constexpr uint32_t kOpenMasks[] = {0xF003F, 0x2001F, 0x2001B, 0x0000B, 0x20019, 0x00009, 0x00001};
// The masks KeyExists tries, strongest first. With Access at 0, KEY_ALL_ACCESS and KEY_READ |
// KEY_WRITE both hold write rights, so on a read-only store only KEY_READ can be granted.
constexpr uint32_t kExistsMasks[] = {KEY_ALL_ACCESS, KEY_READ | KEY_WRITE, KEY_READ};

// Rights that change the store: set value, create sub-key, create link, delete, write DAC/owner.
constexpr uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020 | 0x10000 | 0x40000 | 0x80000;

// Splits on backslashes and drops empty pieces: "A\\\\B\\" gives {"A", "B"}, and an empty path
// gives no parts, which resolves to the start key itself.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Puts the name in place of the first "%s" of the pattern; every pattern passed in below holds
// one.
std::string Format(std::string_view pattern, std::string_view name) {
    std::string text(pattern);
    const size_t at = text.find("%s");
    text.replace(at, 2, name);
    return text;
}

}  // namespace

// Types outside the six known ones, REG_NONE among them, map to Unknown; RegTypeOfDataType maps
// Unknown back to REG_NONE, so only the six round-trip.
RegDataType DataTypeOfRegType(uint32_t regType) {
    switch (regType) {
        case REG_SZ: return RegDataType::String;
        case REG_EXPAND_SZ: return RegDataType::ExpandString;
        case REG_DWORD: return RegDataType::Integer;
        case REG_BINARY: return RegDataType::Binary;
        case REG_MULTI_SZ: return RegDataType::MultiString;
        case REG_QWORD: return RegDataType::Int64;
        default: return RegDataType::Unknown;
    }
}

uint32_t RegTypeOfDataType(RegDataType type) {
    switch (type) {
        case RegDataType::String: return REG_SZ;
        case RegDataType::ExpandString: return REG_EXPAND_SZ;
        case RegDataType::Integer: return REG_DWORD;
        case RegDataType::Binary: return REG_BINARY;
        case RegDataType::MultiString: return REG_MULTI_SZ;
        case RegDataType::Int64: return REG_QWORD;
        case RegDataType::Unknown: break;
    }
    return REG_NONE;
}

std::string SetDataFailedMessage(std::string_view name) { return Format("Failed to set data for '%s'", name); }
std::string GetDataFailedMessage(std::string_view name) { return Format("Failed to get data for '%s'", name); }
std::string InvalidDataTypeMessage(std::string_view name) { return Format("Invalid data type for '%s'", name); }

// Starts on the store's HKEY_CURRENT_USER with no key open.
TKvRegistry::TKvRegistry(std::shared_ptr<TKvStore> store) : root_{std::move(store), HKEY_CURRENT_USER} {}

TKvRegistry::~TKvRegistry() { CloseKey(); }

// An equal root (same store pointer and hive) keeps the open key; any other closes it, since its
// key id belongs to the old root.
void TKvRegistry::SetRootKey(const RegRoot& root) {
    if (root == root_) return;
    root_ = root;
    CloseKey();
}

void TKvRegistry::CloseKey() {
    current_.reset();
    currentPath_.clear();
    currentAccess_ = 0;
}

// Finds or creates the key for a path without touching the open key, and returns its id, its full
// path and the granted mask.
std::optional<TKvRegistry::Target> TKvRegistry::Resolve(std::string_view path, bool canCreate,
                                                        const uint32_t* masks, size_t maskCount) {
    TKvStore* store = root_.Store.get();
    if (!store) return std::nullopt;
    const bool absolute = !path.empty() && path.front() == '\\';
    if (absolute) path.remove_prefix(1);
    const bool belowCurrent = !absolute && current_.has_value();
    std::string fullPath(path);
    // A relative path is appended to the open key's path: open "A" and then "B" gives "A\\B". An
    // empty path keeps the current path.
    if (belowCurrent && !currentPath_.empty()) {
        fullPath = path.empty() ? currentPath_ : currentPath_ + "\\" + std::string(path);
    }
    // An empty path names the start key itself, so there is nothing to create.
    if (path.empty()) canCreate = false;
    // The granted rights: the first mask the store allows.
    std::optional<uint32_t> granted;
    for (size_t i = 0; i < maskCount && !granted; ++i) {
        const uint32_t mask = masks[i] | Access;
        // Takes the first mask, ORed with Access, that either carries no write right or meets a
        // writable store; the store grants nothing finer.
        if (!(mask & kWriteRights) || !store->ReadOnly()) granted = mask;
    }
    if (!granted) return std::nullopt;
    try {
        const auto parts = SplitPath(path);
        const bool create = canCreate && !store->ReadOnly();
        // A path of several new keys is created in one transaction.
        std::optional<TStoreTransaction> txn;
        std::optional<TKvStore::KeyId> key;
        if (belowCurrent) {
            key = current_;
        } else {
            // The transaction begins before RootKey, so a new top row and the new sub-keys below
            // it are committed together or not at all.
            if (create) txn.emplace(*store);
            // The top key of a root always exists for the caller; the store makes its row on
            // first use.
            key = store->RootKey(root_.Hive, !store->ReadOnly());
        }
        for (size_t i = 0; key && i < parts.size(); ++i) {
            // Below the open key the transaction is begun only when there is a part to create.
            if (create && !txn) txn.emplace(*store);
            // A missing part without create yields nullopt and stops the loop; with create, SubKey
            // either returns an id or raises.
            key = store->SubKey(*key, parts[i], create);
        }
        if (!key) return std::nullopt;
        if (txn) txn->Commit();
        return Target{*key, std::move(fullPath), *granted};
    } catch (const EStoreError&) {
        // A store error ends in nullopt; the transaction's destructor then rolls back every key
        // created so far.
        return std::nullopt;
    }
}

// On failure the previously open key stays open, unchanged.
bool TKvRegistry::OpenKey(std::string_view path, bool canCreate) {
    auto target = Resolve(path, canCreate, kOpenMasks, std::size(kOpenMasks));
    if (!target) return false;
    current_ = target->Key;
    currentPath_ = std::move(target->Path);
    currentAccess_ = target->Granted;
    return true;
}

bool TKvRegistry::OpenKeyWithMask(std::string_view path, uint32_t mask) {
    // The one mask is passed as a one-element list, and nothing is ever created.
    auto target = Resolve(path, false, &mask, 1);
    if (!target) return false;
    current_ = target->Key;
    currentPath_ = std::move(target->Path);
    currentAccess_ = target->Granted;
    return true;
}

// Leaves the open key as it is; a relative path is checked below the open key.
bool TKvRegistry::KeyExists(std::string_view path) {
    return Resolve(path, false, kExistsMasks, std::size(kExistsMasks)).has_value();
}

bool TKvRegistry::ValueExists(std::string_view name) {
    if (!current_) return false;
    try {
        // Reads only the value's length, not its data, and needs no particular right on the key.
        return root_.Store->GetValue(*current_, name, false).has_value();
    } catch (const EStoreError&) {
        return false;
    }
}

bool TKvRegistry::DeleteValue(std::string_view name) {
    // Needs KEY_SET_VALUE among the granted rights and a writable store. False also when the key
    // has no such value.
    if (!current_ || !(currentAccess_ & KEY_SET_VALUE) || root_.Store->ReadOnly()) return false;
    try {
        return root_.Store->DeleteValue(*current_, name);
    } catch (const EStoreError&) {
        return false;
    }
}

bool TKvRegistry::GetKeyInfo(RegKeyInfo& info) {
    // Cleared first, so a false return leaves every field zero.
    info = RegKeyInfo{};
    if (!current_) return false;
    try {
        const auto stats = root_.Store->Stats(*current_);
        info.NumSubKeys = stats.SubKeys;
        info.MaxSubKeyLen = stats.MaxSubKeyLen;
        info.NumValues = stats.Values;
        // MaxValueLen takes the longest value name and MaxDataLen the longest data, both in bytes.
        info.MaxValueLen = stats.MaxValueNameLen;
        info.MaxDataLen = stats.MaxValueLen;
        info.FileTime = stats.LastWriteTime;
        return true;
    } catch (const EStoreError&) {
        return false;
    }
}

void TKvRegistry::GetValueNames(std::vector<std::string>& names) {
    names.clear();
    if (!current_) return;
    try {
        // Values come in creation order; the names are assigned only after the store call
        // succeeds.
        names = root_.Store->ValueNames(*current_);
    } catch (const EStoreError&) {
        names.clear();
    }
}

void TKvRegistry::GetKeyNames(std::vector<std::string>& names) {
    names.clear();
    if (!current_) return;
    try {
        // Sub-keys come ordered by name.
        names = root_.Store->SubKeyNames(*current_);
    } catch (const EStoreError&) {
        names.clear();
    }
}

bool TKvRegistry::GetDataInfo(std::string_view name, RegDataInfo& info) {
    info = RegDataInfo{};
    if (!current_) return false;
    try {
        // Only the length is read, so size and type queries never load the data.
        const auto value = root_.Store->GetValue(*current_, name, false);
        if (!value) return false;
        info.RegData = DataTypeOfRegType(value->Type);
        info.DataSize = value->Size;
        return true;
    } catch (const EStoreError&) {
        return false;
    }
}

int64_t TKvRegistry::GetDataSize(std::string_view name) {
    RegDataInfo info;
    return GetDataInfo(name, info) ? static_cast<int64_t>(info.DataSize) : -1;
}

RegDataType TKvRegistry::GetDataType(std::string_view name) {
    RegDataInfo info;
    return GetDataInfo(name, info) ? info.RegData : RegDataType::Unknown;
}

void TKvRegistry::Put(std::string_view name, uint32_t regType, std::string_view data) {
    if (!current_ || !(currentAccess_ & KEY_SET_VALUE) || root_.Store->ReadOnly()) {
        throw ERegistryException(SetDataFailedMessage(name));
    }
    try {
        root_.Store->SetValue(*current_, name, regType, data);
    } catch (const EStoreError&) {
        throw ERegistryException(SetDataFailedMessage(name));
    }
}

TKvStore::Value TKvRegistry::Get(std::string_view name) {
    std::optional<TKvStore::Value> value;
    if (current_ && (currentAccess_ & KEY_QUERY_VALUE)) {
        try {
            value = root_.Store->GetValue(*current_, name, true);
        } catch (const EStoreError&) {
            value.reset();
        }
    }
    if (!value) throw ERegistryException(GetDataFailedMessage(name));
    return std::move(*value);
}

size_t TKvRegistry::ReadBinaryData(std::string_view name, void* buffer, size_t bufferSize) {
    RegDataInfo info;
    // A value that cannot be queried gives 0 without raising; a wrong type or a value larger than
    // the buffer raises.
    if (!GetDataInfo(name, info)) return 0;
    if (info.RegData != RegDataType::Binary || info.DataSize > bufferSize) {
        throw ERegistryException(InvalidDataTypeMessage(name));
    }
    const auto value = Get(name);
    // The value is read a second time, so its type and size are checked again before the copy; the
    // buffer never takes more than bufferSize bytes.
    if (DataTypeOfRegType(value.Type) != RegDataType::Binary || value.Data.size() > bufferSize) {
        throw ERegistryException(InvalidDataTypeMessage(name));  // changed in between
    }
    if (!value.Data.empty()) std::memcpy(buffer, value.Data.data(), value.Data.size());
    return value.Data.size();
}

// Raises "Failed to get data" without KEY_QUERY_VALUE or when the value is missing.
std::string TKvRegistry::ReadRawData(std::string_view name, uint32_t* regType) {
    auto value = Get(name);
    if (regType) *regType = value.Type;
    return std::move(value.Data);
}

std::string TKvRegistry::ReadString(std::string_view name) {
    auto value = Get(name);
    if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ) {
        throw ERegistryException(InvalidDataTypeMessage(name));
    }
    // Cuts at the first zero byte: "a\\0b\\0" gives "a". Data holding no zero is returned whole.
    const size_t zero = value.Data.find('\0');
    if (zero != std::string::npos) value.Data.resize(zero);
    return std::move(value.Data);
}

int32_t TKvRegistry::ReadInteger(std::string_view name) {
    const auto value = Get(name);
    if (value.Type != REG_DWORD || value.Data.size() != 4) {
        throw ERegistryException(InvalidDataTypeMessage(name));
    }
    // Little-endian: the bytes 01 00 00 80 give 0x80000001, which is -2147483647 as int32_t.
    const auto* b = reinterpret_cast<const unsigned char*>(value.Data.data());
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void TKvRegistry::WriteString(std::string_view name, std::string_view text) {
    std::string data(text);
    // The stored data ends in a zero byte that ReadString strips again.
    data.push_back('\0');
    Put(name, REG_SZ, data);
}

void TKvRegistry::WriteExpandString(std::string_view name, std::string_view text) {
    std::string data(text);
    data.push_back('\0');
    Put(name, REG_EXPAND_SZ, data);
}

void TKvRegistry::WriteInteger(std::string_view name, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    // Little-endian bytes: -2 is stored as FE FF FF FF, the layout ReadInteger reads back.
    const char data[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                          static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    Put(name, REG_DWORD, std::string_view(data, 4));
}

void TKvRegistry::WriteInt64(std::string_view name, int64_t value) {
    const auto u = static_cast<uint64_t>(value);
    char data[8];
    // The same little-endian layout over 8 bytes.
    for (int i = 0; i < 8; ++i) data[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    Put(name, REG_QWORD, std::string_view(data, 8));
}

void TKvRegistry::WriteBinaryData(std::string_view name, const void* buffer, size_t size) {
    // A size of 0 stores an empty value, which the store keeps as a zero-length blob.
    Put(name, REG_BINARY, std::string_view(static_cast<const char*>(buffer), size));
}

void TKvRegistry::WriteRawData(std::string_view name, uint32_t regType, std::string_view data) {
    // No check that the type and data match, so a REG_DWORD written here may not have 4 bytes and
    // would then fail ReadInteger.
    Put(name, regType, data);
}

}  // namespace ketl
