#pragma once
// Where the per-user store file lives: the file named by AUTHENTICATOR_STORE, else
// $XDG_CONFIG_HOME (default ~/.config)/ketl-authenticator/store.sqlite.

#include <memory>
#include <optional>
#include <string>

#include "storage/kv_store.h"

namespace ketl {

inline constexpr const char* kStoreEnvVar = "AUTHENTICATOR_STORE";

// The environment as far as the store location depends on it (nullopt or "" = unset).
struct StoreEnvironment {
    std::optional<std::string> StoreFile;      // AUTHENTICATOR_STORE
    std::optional<std::string> XdgConfigHome;  // XDG_CONFIG_HOME
    std::optional<std::string> Home;           // HOME
    static StoreEnvironment FromProcess();
};

struct StoreLocation {
    std::string File;
    // True for the default place, whose folders we create (mode 0700); a file named by the user
    // must be in a folder that exists.
    bool IsDefault = false;
};

// An explicit file (a --store option) wins over the environment; an empty one is an error, not
// the default. Throws EStoreFileError when there is no place at all (no XDG_CONFIG_HOME and no
// HOME) or the explicit name is empty.
StoreLocation ResolveStoreLocation(const std::optional<std::string>& explicitFile,
                                   const StoreEnvironment& env);

// Resolves the location, creates the default folders when needed (0700; not with ExistingOnly)
// and opens the store; see TKvStore::Notice() for what the user should be told. Commands that
// only read pass ExistingOnly, so a mistyped name is an error instead of a new empty store.
// Throws EStoreFileError.
std::shared_ptr<TKvStore> OpenUserStore(const std::optional<std::string>& explicitFile,
                                        const StoreEnvironment& env = StoreEnvironment::FromProcess(),
                                        StoreOpening opening = StoreOpening::CreateIfMissing);

}  // namespace ketl
