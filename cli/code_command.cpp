#include <cmath>
#include <ostream>

#include "cli/code_command.h"

#include "cli/options.h"
#include "cli/secret_input.h"
#include "otp/totp.h"
#include "sites/site_validation.h"
#include "storage/crypto_service.h"

namespace ketl::cli {
namespace {

constexpr int32_t kStep = 30;

// Whole seconds until the step that holds `unixSeconds` ends, 1 to kStep.
int SecondsLeftInStep(long double unixSeconds) {
    const long double intoStep = std::fmod(unixSeconds, static_cast<long double>(kStep));
    return static_cast<int>(std::ceil(kStep - intoStep));
}

}  // namespace

int RunCode(const CommandArgs& args, CliContext& context) {
    const ParsedOptions options = ParseOptions(args, {kAtOption});
    const auto at = options.Value(kAtOption.name);
    const long double unixSeconds = at ? ParseUnixSeconds(*at) : DateTimeToUnixSeconds(UtcNowDateTime());

    std::optional<std::string> secret = ReadSecretLine(context, "Base32 secret: ");
    if (!secret) throw CommandError("no secret on standard input");
    WipeOnExit wipeSecret(*secret);
    // The site dialog's secret checks: a character outside the Base32 alphabet is a typing
    // mistake that would give the code of another key, not something to skip.
    const SiteInputError error = ValidateSiteInput("", *secret, {}, false);
    if (error != SiteInputError::None) throw CommandError(std::string(SiteInputMessage(error)));

    const std::string code = GetTotpCodeAtUnix(*secret, kStep, 0, unixSeconds);
    context.out << code << '\n' << SecondsLeftInStep(unixSeconds) << '\n';
    return kExitOk;
}

}  // namespace ketl::cli
