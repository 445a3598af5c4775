#pragma once
// How the store commands reach the store: the --store option, else AUTHENTICATOR_STORE, else the
// default place; and the vault opened under the login name, with its notice on standard error.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "storage/kv_registry.h"
#include "storage/site_vault.h"

namespace ketl::cli {

// Splits the positional words (site names) from the options and leaves the options in args. "--"
// ends the options, so a name may start with a dash. Throws UsageError when there are not exactly
// `count` such words. Names are not repeated in errors: a stray word may be a secret.
std::vector<std::string> TakeSiteNames(CommandArgs& args, size_t count);
// TakeSiteNames(args, 1).
std::string TakeSiteName(CommandArgs& args);

// Opens the store the options name; commands that only read or delete pass ExistingOnly, so a
// mistyped name is an error rather than a new empty store. What the user should be told about the
// file goes to standard error. Throws EStoreFileError (the program stops with its message), and
// UsageError for an empty --store.
RegRoot OpenStore(const ParsedOptions& options, CliContext& context, StoreOpening opening);

// Opens the vault; tells the user when the master key did not open.
std::unique_ptr<TSiteVault> OpenVault(const RegRoot& root, CliContext& context);

// Stores a new site as `add` does: the dialog's checks against the stored names (their message
// as a CommandError), then the secret encrypted exactly as given, all in one transaction.
void StoreNewSite(const RegRoot& root, CliContext& context, const std::string& name, std::string_view secret);

}  // namespace ketl::cli
