#pragma once
// One-call registry functions: each opens a key, does one thing and closes it again. None lets an
// exception out: the reading ones fall back to their default, the writing ones return false.

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/kv_registry.h"

namespace ketl {

// Reads open the key without create, with exactly `access` (no fallback). A missing key, a
// missing value, a value of another type and any failure all give the default.
int32_t ReadRegInteger(const RegRoot& root, std::string_view path, std::string_view name,
                       int32_t defaultValue, uint32_t access = KEY_READ);
// REG_SZ or REG_EXPAND_SZ, without the terminating zero.
std::string ReadRegString(const RegRoot& root, std::string_view path, std::string_view name,
                          std::string_view defaultValue, uint32_t access = KEY_READ);
// Any type but REG_SZ, REG_EXPAND_SZ and REG_DWORD, as raw bytes of exactly the value's size.
std::string ReadRegBinary(const RegRoot& root, std::string_view path, std::string_view name,
                          std::string_view defaultValue, uint32_t access = KEY_READ);

// Writes open the key with may-create; true when the value was written.
bool WriteRegInteger(const RegRoot& root, std::string_view path, std::string_view name, int32_t value);
bool WriteRegString(const RegRoot& root, std::string_view path, std::string_view name, std::string_view text);
bool WriteRegBinary(const RegRoot& root, std::string_view path, std::string_view name, std::string_view bytes);
// Opens with may-create (a missing key is created). True when the value is gone afterwards,
// also when it never existed; false when it is still there (a read-only store).
bool DeleteRegValue(const RegRoot& root, std::string_view path, std::string_view name);

bool RegKeyExists(const RegRoot& root, std::string_view path);
bool RegValueExists(const RegRoot& root, std::string_view path, std::string_view name);

}  // namespace ketl
