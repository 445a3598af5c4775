/*
 * Each call builds its own TKvRegistry on the given root, opens one key, does one read, write or
 * check, and lets the registry close the key when it goes out of scope. WithKey is the shared
 * frame: it opens the key through a supplied step and turns a failed open or any std::exception
 * into the fallback. Reads go through ReadWith, which opens an existing key with exactly the
 * caller's mask. Writes go through WriteWith, which opens with may-create and reports true once
 * the write step returns.
 */
#include "storage/kv_registry_calls.h"

#include <exception>
#include <utility>

namespace ketl {
namespace {

// Runs `work` on a registry object whose key `path` is open; `fallback` when the key does not
// open or anything raises.
template <typename Result, typename Open, typename Work>
Result WithKey(const RegRoot& root, Open open, Work work, Result fallback) {
    try {
        // A fresh registry per call, so no open key or Access bits carry over between calls;
        // SetRootKey then moves it from HKEY_CURRENT_USER to the root's own hive.
        TKvRegistry reg(root.Store);
        reg.SetRootKey(root);
        if (!open(reg)) return fallback;
        return work(reg);
    } catch (const std::exception&) {
        return fallback;
    }
}

template <typename Result, typename Work>
Result ReadWith(const RegRoot& root, std::string_view path, uint32_t access, Work work, Result fallback) {
    // No create and no fallback masks: if the store refuses this exact mask (for example a write
    // right on a read-only store), the read gives the default.
    return WithKey<Result>(
        root, [&](TKvRegistry& reg) { return reg.OpenKeyWithMask(path, access); }, work,
        std::move(fallback));
}

template <typename Work>
bool WriteWith(const RegRoot& root, std::string_view path, Work work) {
    // OpenKey with canCreate creates missing keys on a writable store; on a read-only one it opens
    // only an existing key with a write-free mask, and the write itself then fails inside Put.
    return WithKey<bool>(
        root, [&](TKvRegistry& reg) { return reg.OpenKey(path, true); },
        [&](TKvRegistry& reg) {
            work(reg);
            return true;
        },
        false);
}

}  // namespace

int32_t ReadRegInteger(const RegRoot& root, std::string_view path, std::string_view name,
                       int32_t defaultValue, uint32_t access) {
    return ReadWith<int32_t>(
        root, path, access,
        [&](TKvRegistry& reg) {
            // The type check keeps the common mismatch off the exception path; a REG_DWORD value
            // whose size is not 4 still raises in ReadInteger and ends as the default.
            return reg.GetDataType(name) == RegDataType::Integer ? reg.ReadInteger(name) : defaultValue;
        },
        defaultValue);
}

std::string ReadRegString(const RegRoot& root, std::string_view path, std::string_view name,
                          std::string_view defaultValue, uint32_t access) {
    return ReadWith<std::string>(
        root, path, access,
        [&](TKvRegistry& reg) {
            const auto type = reg.GetDataType(name);
            if (type != RegDataType::String && type != RegDataType::ExpandString) {
                return std::string(defaultValue);
            }
            return reg.ReadString(name);
        },
        std::string(defaultValue));
}

std::string ReadRegBinary(const RegRoot& root, std::string_view path, std::string_view name,
                          std::string_view defaultValue, uint32_t access) {
    return ReadWith<std::string>(
        root, path, access,
        [&](TKvRegistry& reg) {
            uint32_t type = 0;
            // ValueExists first, so a missing value gives the default instead of the "Failed to
            // get data" raised by ReadRawData.
            if (!reg.ValueExists(name)) return std::string(defaultValue);
            std::string bytes = reg.ReadRawData(name, &type);
            // Every other type comes back as its bytes: a REG_QWORD value, for example, yields its
            // 8 stored bytes.
            if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD) return std::string(defaultValue);
            return bytes;
        },
        std::string(defaultValue));
}

bool WriteRegInteger(const RegRoot& root, std::string_view path, std::string_view name, int32_t value) {
    return WriteWith(root, path, [&](TKvRegistry& reg) { reg.WriteInteger(name, value); });
}

bool WriteRegString(const RegRoot& root, std::string_view path, std::string_view name, std::string_view text) {
    return WriteWith(root, path, [&](TKvRegistry& reg) { reg.WriteString(name, text); });
}

bool WriteRegBinary(const RegRoot& root, std::string_view path, std::string_view name, std::string_view bytes) {
    return WriteWith(root, path,
                     [&](TKvRegistry& reg) { reg.WriteBinaryData(name, bytes.data(), bytes.size()); });
}

bool DeleteRegValue(const RegRoot& root, std::string_view path, std::string_view name) {
    return WithKey<bool>(
        root, [&](TKvRegistry& reg) { return reg.OpenKey(path, true); },
        [&](TKvRegistry& reg) { return reg.DeleteValue(name) || !reg.ValueExists(name); }, false);
}

bool RegKeyExists(const RegRoot& root, std::string_view path) {
    return WithKey<bool>(
        root, [](TKvRegistry&) { return true; }, [&](TKvRegistry& reg) { return reg.KeyExists(path); },
        false);
}

bool RegValueExists(const RegRoot& root, std::string_view path, std::string_view name) {
    return WithKey<bool>(
        root, [&](TKvRegistry& reg) { return reg.OpenKey(path, false); },
        [&](TKvRegistry& reg) { return reg.ValueExists(name); }, false);
}

}  // namespace ketl
