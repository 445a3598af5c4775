/*
 * Gives the store commands their shared steps: separating site names from option words, opening
 * the store and its vault with any notices written to standard error, and adding a site within one
 * transaction. Commands call TakeSiteNames before ParseOptions, because ParseOptions refuses any
 * word that does not start with "--". OpenStore then yields the root that OpenVault and
 * StoreNewSite work on.
 */
#include "cli/store_access.h"

#include <ostream>
#include <utility>

#include "platform/identity.h"
#include "sites/site_validation.h"
#include "storage/store_location.h"

namespace ketl::cli {
// Example: args {"--store", "f", "my site"} with count 1 returns {"my site"} and leaves args as
// {"--store", "f"}.
std::vector<std::string> TakeSiteNames(CommandArgs& args, size_t count) {
    const std::string expected = count == 1 ? "one site name expected" : std::to_string(count) + " site names expected";
    std::vector<std::string> names;
    CommandArgs rest;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // "--store=f" stays one word; only the spaced forms of --store and --png take the next
        // word along with them.
        if (!optionsEnded && word.starts_with("--")) {
            rest.push_back(word);
            // The value of "--store FILE" (or "--png FILE") is no site name.
            if ((word == kStoreOption.name || word == kPngOption.name) && i + 1 < args.size()) rest.push_back(args[++i]);
            continue;
        }
        // A surplus name is refused as soon as it is seen, so the count is exact rather than a
        // minimum.
        if (names.size() == count) {
            throw UsageError(expected + (optionsEnded ? " after --" : " (put a name in quotes when it has blanks)"));
        }
        names.emplace_back(word);
    }
    if (names.size() < count) throw UsageError(count == 1 ? "site name missing" : expected);
    // Only the option words stay in args, ready for ParseOptions; the "--" itself is dropped.
    args = rest;
    return names;
}

std::string TakeSiteName(CommandArgs& args) { return std::move(TakeSiteNames(args, 1).front()); }

RegRoot OpenStore(const ParsedOptions& options, CliContext& context, StoreOpening opening) {
    const auto file = options.Value(kStoreOption.name);
    if (file && file->empty()) throw UsageError("option --store needs a file name");
    RegRoot root{OpenUserStore(file, StoreEnvironment::FromProcess(), opening), HKEY_CURRENT_USER};
    if (!root.Store->Notice().empty()) context.err << kProgramName << ": " << root.Store->Notice() << '\n';
    return root;
}

std::unique_ptr<TSiteVault> OpenVault(const RegRoot& root, CliContext& context) {
    auto vault = std::make_unique<TSiteVault>(root, LoginName());
    const std::string notice = MasterKeyNotice(vault->KeyReport());
    if (!notice.empty()) context.err << kProgramName << ": " << notice << '\n';
    return vault;
}

void StoreNewSite(const RegRoot& root, CliContext& context, const std::string& name, std::string_view secret) {
    const auto vault = OpenVault(root, context);
    // The name check and the write in one transaction: an add running in another process at the
    // same moment cannot slip a site of the same name in between.
    TStoreTransaction txn(*root.Store);
    std::vector<std::string> names;
    // The names are read through the vault, so the duplicate check uses the same name comparison
    // that ValidateSiteInput applies in the dialog.
    for (auto& site : vault->LoadSites()) names.push_back(std::move(site.Name));
    const SiteInputError error = ValidateSiteInput(name, secret, names, false);
    if (error != SiteInputError::None) throw CommandError(std::string(SiteInputMessage(error)));
    const std::string failed = "The site could not be stored in '" + root.Store->Path() + "'.";
    // A failed write and a failed commit give the same CommandError naming the store's path.
    if (!vault->WriteSite(name, vault->EncryptSecret(secret))) throw CommandError(failed);
    try {
        txn.Commit();
    } catch (const std::exception&) {
        throw CommandError(failed);
    }
}

}  // namespace ketl::cli
