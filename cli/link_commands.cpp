#include "cli/link_commands.h"

#include <optional>
#include <ostream>
#include <string>

#include "cli/options.h"
#include "cli/secret_input.h"
#include "cli/store_access.h"
#include "cli/terminal_qr.h"
#include "cli/terminal_text.h"
#include "sites/otpauth_uri.h"
#include "sites/qr_symbol.h"
#include "sites/site_names.h"
#include "storage/crypto_service.h"
#include "storage/site_vault.h"
#include "support/text_utils.h"
#if KETL_CLI_PNG
#include "cli/qr_png_file.h"
#endif

namespace ketl::cli {
namespace {

// A link too long for ReadOtpauthUri still reaches it, so that it is refused with its message.
static_assert(kMaxInputLine > kMaxOtpauthLinkLength);

// The stored site's link as the QR window builds it: its stored name and its revealed secret.
// The caller wipes the result.
std::string StoredSiteLink(CommandArgs& args, const std::vector<OptionSpec>& specs, CliContext& context,
                           ParsedOptions& options) {
    const std::string name = Trim(TakeSiteName(args));
    options = ParseOptions(args, specs);
    const RegRoot root = OpenStore(options, context, StoreOpening::ExistingOnly);
    std::optional<StoredSite> found;
    for (auto& site : LoadStoredSites(root, false)) {
        if (SameSiteName(site.Name, name)) {
            found = std::move(site);
            break;
        }
    }
    // The name is not repeated: it may be a secret typed in the wrong place.
    if (!found) throw CommandError("There is no site of that name.");
    const auto vault = OpenVault(root, context);
    std::string secret;
    try {
        secret = vault->RevealSecret(found->Secret);
    } catch (const std::exception&) {
        throw CommandError("The site's secret cannot be read with this store's keys.");
    }
    WipeOnExit wipeSecret(secret);
    return BuildOtpauthUri(found->Name, secret);
}

}  // namespace

int RunAddUri(const CommandArgs& args, CliContext& context) {
    const ParsedOptions options = ParseOptions(args, {kStoreOption});
    const RegRoot root = OpenStore(options, context, StoreOpening::CreateIfMissing);
    std::string line = ReadSecretLine(context, "otpauth link: ").value_or("");
    WipeOnExit wipeLine(line);
    std::string text = Trim(line);
    WipeOnExit wipeText(text);
    const OtpauthReading reading = ReadOtpauthUri(text);
    // The text is not repeated: it holds a secret, or is one pasted in the wrong place.
    if (reading.Status == OtpauthStatus::NotALink) {
        throw CommandError("The text on standard input is not an otpauth://totp/ link.");
    }
    if (reading.Status == OtpauthStatus::Refused) throw CommandError(reading.Message);
    const std::string name = Trim(reading.Name);
    StoreNewSite(root, context, name, reading.Secret);
    context.out << PrintableName(name) << '\n';
    return kExitOk;
}

int RunUri(const CommandArgs& args, CliContext& context) {
    CommandArgs rest = args;
    ParsedOptions options;
    std::string link = StoredSiteLink(rest, {kStoreOption}, context, options);
    WipeOnExit wipeLink(link);
    context.out << link << '\n' << std::flush;
    return kExitOk;
}

int RunQr(const CommandArgs& args, CliContext& context) {
    CommandArgs rest = args;
    ParsedOptions options;
    std::string link = StoredSiteLink(rest, {kStoreOption, kPngOption}, context, options);
    WipeOnExit wipeLink(link);
    const std::optional<QrSymbol> symbol = MakeQrSymbol(link);
    if (!symbol) throw CommandError("The site's link does not fit in a QR code.");
    if (const auto png = options.Value(kPngOption.name)) {
        if (png->empty()) throw UsageError("option --png needs a file name");
#if KETL_CLI_PNG
        WriteQrPng(*symbol, *png);
        return kExitOk;
#else
        throw CommandError("this build of the program cannot write pictures");
#endif
    }
    std::string drawing = DrawQrSymbol(*symbol, context.outIsTerminal);
    WipeOnExit wipeDrawing(drawing);
    context.out << drawing << std::flush;
    return kExitOk;
}

}  // namespace ketl::cli
