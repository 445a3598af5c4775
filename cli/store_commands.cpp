#include "cli/store_commands.h"

#include <algorithm>
#include <optional>
#include <ostream>

#include "cli/options.h"
#include "cli/secret_input.h"
#include "cli/store_access.h"
#include "cli/terminal_text.h"
#include "otp/datetime.h"
#include "sites/site_code.h"
#include "sites/site_names.h"
#include "sites/site_validation.h"
#include "storage/crypto_service.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "support/text_utils.h"

namespace ketl::cli {
namespace {

std::vector<StoredSite> SortedSites(std::vector<StoredSite> sites) {
    std::sort(sites.begin(), sites.end(),
              [](const StoredSite& a, const StoredSite& b) { return SiteNameLess(a.Name, b.Name); });
    return sites;
}

}  // namespace

int RunList(const CommandArgs& args, CliContext& context) {
    const ParsedOptions options = ParseOptions(args, {kStoreOption});
    const RegRoot root = OpenStore(options, context, StoreOpening::ExistingOnly);
    // Listing needs no master key, so it neither reads nor makes one.
    for (const auto& site : SortedSites(LoadStoredSites(root, false))) {
        context.out << PrintableName(site.Name) << '\n';
    }
    return kExitOk;
}

int RunAdd(const CommandArgs& args, CliContext& context) {
    CommandArgs rest = args;
    const std::string name = Trim(TakeSiteName(rest));
    const ParsedOptions options = ParseOptions(rest, {kStoreOption});
    const RegRoot root = OpenStore(options, context, StoreOpening::CreateIfMissing);

    std::string secret = ReadSecretLine(context, "Secret key: ").value_or("");
    WipeOnExit wipeSecret(secret);
    StoreNewSite(root, context, name, secret);
    return kExitOk;
}

int RunRemove(const CommandArgs& args, CliContext& context) {
    CommandArgs rest = args;
    const std::string name = Trim(TakeSiteName(rest));
    const ParsedOptions options = ParseOptions(rest, {kStoreOption});
    const RegRoot root = OpenStore(options, context, StoreOpening::ExistingOnly);
    // The name is not repeated: it may be a secret typed in the wrong place.
    if (!StoredSiteExists(root, name)) throw CommandError("There is no site of that name.");
    if (!DeleteStoredSite(root, name)) {
        throw CommandError("The site could not be removed from '" + root.Store->Path() + "'.");
    }
    return kExitOk;
}

// The stored bytes move to the new name as they are: the secret is never decrypted, so a site
// that no key opens can still be renamed.
int RunRename(const CommandArgs& args, CliContext& context) {
    CommandArgs rest = args;
    const std::vector<std::string> words = TakeSiteNames(rest, 2);
    const std::string oldName = Trim(words[0]);
    const std::string newName = Trim(words[1]);
    const ParsedOptions options = ParseOptions(rest, {kStoreOption});
    const RegRoot root = OpenStore(options, context, StoreOpening::ExistingOnly);

    // The lookup, the name checks and both writes in one transaction.
    TStoreTransaction txn(*root.Store);
    std::optional<StoredSite> renamed;
    std::vector<std::string> otherNames;
    for (auto& site : LoadStoredSites(root, false)) {
        if (!renamed && SameSiteName(site.Name, oldName)) {
            renamed = std::move(site);
        } else {
            otherNames.push_back(std::move(site.Name));
        }
    }
    // The name is not repeated: it may be a secret typed in the wrong place.
    if (!renamed) throw CommandError("There is no site of that name.");
    // The dialog's checks in edit mode with the secret unchanged: the name checks alone.
    const SiteInputError error = ValidateSiteInput(newName, kUnchangedSecret, otherNames, true);
    if (error != SiteInputError::None) throw CommandError(std::string(SiteInputMessage(error)));
    if (newName == renamed->Name) return kExitOk;
    // The old value goes first, so that a change of case alone leaves the new spelling.
    const std::string failed = "The site could not be renamed in '" + root.Store->Path() + "'; it is left as it was.";
    if (!DeleteStoredSite(root, renamed->Name) || !WriteRegBinary(root, kSitesKeyPath, newName, renamed->Secret)) {
        throw CommandError(failed);
    }
    try {
        txn.Commit();
    } catch (const std::exception&) {
        throw CommandError(failed);
    }
    return kExitOk;
}

int RunCodes(const CommandArgs& args, CliContext& context) {
    const ParsedOptions options = ParseOptions(args, {kAtOption, kStoreOption});
    const auto at = options.Value(kAtOption.name);
    // One moment for every site, as one tick of the window.
    const double time = at ? UnixSecondsToDateTime(ParseUnixSeconds(*at)) : UtcNowDateTime();
    const RegRoot root = OpenStore(options, context, StoreOpening::ExistingOnly);
    const auto vault = OpenVault(root, context);
    for (const auto& site : SortedSites(vault->LoadSites())) {
        context.out << PrintableName(site.Name) << '\t' << SiteCode(*vault, site.Secret, time) << '\n';
    }
    return kExitOk;
}

}  // namespace ketl::cli
