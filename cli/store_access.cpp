#include "cli/store_access.h"

#include <ostream>

#include "platform/identity.h"
#include "storage/store_location.h"

namespace ketl::cli {
std::string TakeSiteName(CommandArgs& args) {
    std::optional<std::string> name;
    CommandArgs rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        const bool isOption = word.starts_with("--") && word != "--";
        if (isOption) {
            rest.push_back(word);
            // The value of "--store FILE" is no site name.
            if (word == kStoreOption.name && i + 1 < args.size()) rest.push_back(args[++i]);
            continue;
        }
        const bool endOfOptions = word == "--";
        if (endOfOptions) {
            if (i + 1 >= args.size()) break;
            ++i;
        }
        if (name) throw UsageError("one site name expected (put it in quotes when it has blanks)");
        name = std::string(args[i]);
        if (endOfOptions) {
            if (i + 1 < args.size()) throw UsageError("one site name expected after --");
            break;
        }
    }
    if (!name) throw UsageError("site name missing");
    args = rest;
    return *name;
}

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

}  // namespace ketl::cli
