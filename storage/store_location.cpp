/*
 * Decides where the per-user store file lives and opens it. ResolveStoreLocation picks the file
 * from an explicit name, then AUTHENTICATOR_STORE, then the config folder, and marks only the last
 * as the default place. OpenUserStore makes the config folder and the program's own folder for the
 * default place only, then hands the file to TKvStore::Open. The resolver takes a StoreEnvironment
 * value rather than reading the environment itself; FromProcess fills one from the three
 * variables.
 */
#include "storage/store_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ketl {
namespace {

constexpr const char* kStoreFolder = "ketl-authenticator";
constexpr const char* kStoreFileName = "store.sqlite";

std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Unset and empty count alike, so AUTHENTICATOR_STORE set to "" falls through to the config folder
// instead of naming a file.
bool Given(const std::optional<std::string>& s) { return s.has_value() && !s->empty(); }

}  // namespace

StoreEnvironment StoreEnvironment::FromProcess() {
    return {Env(kStoreEnvVar), Env("XDG_CONFIG_HOME"), Env("HOME")};
}

StoreLocation ResolveStoreLocation(const std::optional<std::string>& explicitFile,
                                   const StoreEnvironment& env) {
    if (explicitFile) {
        if (explicitFile->empty()) throw EStoreFileError("", "The store file name is empty.");
        return {*explicitFile, false};
    }
    if (Given(env.StoreFile)) return {*env.StoreFile, false};
    std::string config;
    // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    if (Given(env.XdgConfigHome) && env.XdgConfigHome->front() == '/') {
        config = *env.XdgConfigHome;
    } else if (Given(env.Home)) {
        config = *env.Home + "/.config";
    } else {
        throw EStoreFileError("", "No place for the store file: neither XDG_CONFIG_HOME nor HOME is set.");
    }
    while (config.size() > 1 && config.back() == '/') config.pop_back();
    return {config + "/" + kStoreFolder + "/" + kStoreFileName, true};
}

std::shared_ptr<TKvStore> OpenUserStore(const std::optional<std::string>& explicitFile,
                                        const StoreEnvironment& env, StoreOpening opening) {
    const StoreLocation location = ResolveStoreLocation(explicitFile, env);
    if (location.IsDefault) {
        const bool create = opening == StoreOpening::CreateIfMissing;
        // A default File always holds the two slashes appended above, so both rfind calls find
        // one: "/h/.config/ketl-authenticator/store.sqlite" gives folder
        // "/h/.config/ketl-authenticator" and config "/h/.config".
        const std::string folder = location.File.substr(0, location.File.rfind('/'));
        // The config folder is shared with other programs: made private only when we make it.
        const std::string config = folder.substr(0, folder.rfind('/'));
        // An existing config folder is accepted as it is; only a failure other than EEXIST stops
        // the opening.
        if (create && ::mkdir(config.c_str(), 0700) != 0 && errno != EEXIST) {
            throw EStoreFileError(location.File, "The folder '" + config + "' for the store file cannot be created: " +
                                                     std::strerror(errno) + ".");
        }
        MakePrivateFolder(folder, location.File, create);
    }
    // Access is read-write whatever opening is passed; a user-named file gets no folder creation,
    // so its folder must already exist.
    return TKvStore::Open(location.File, StoreAccess::ReadWrite, opening);
}

}  // namespace ketl
