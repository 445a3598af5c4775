// `code`: the TOTP code of a secret read from standard input.
#include <cmath>
#include <ostream>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/secret_input.h"
#include "otp/base32.h"
#include "otp/totp.h"
#include "storage/crypto_service.h"

namespace ketl::cli {
namespace {

constexpr int32_t kStep = 30;

// Whole seconds until the step that holds `unixSeconds` ends, 1 to kStep.
int SecondsLeftInStep(long double unixSeconds) {
    const long double intoStep = std::fmod(unixSeconds, static_cast<long double>(kStep));
    return static_cast<int>(std::ceil(kStep - intoStep));
}

int RunCode(const CommandArgs& args, CliContext& context) {
    const ParsedOptions options = ParseOptions(args, {kAtOption});
    const auto at = options.Value(kAtOption.name);
    const long double unixSeconds = at ? ParseUnixSeconds(*at) : DateTimeToUnixSeconds(UtcNowDateTime());

    std::optional<std::string> secret = ReadSecretLine(context, "Base32 secret: ");
    if (!secret) throw CommandError("no secret on standard input");
    WipeOnExit wipeSecret(*secret);
    std::string key = Base32Decode(*secret);
    const bool hasKey = !key.empty();
    WipeString(key, 3);
    if (!hasKey) throw CommandError("the line on standard input holds no Base32 secret");

    const std::string code = GetTotpCodeAtUnix(*secret, kStep, 0, unixSeconds);
    context.out << code << '\n' << SecondsLeftInStep(unixSeconds) << '\n';
    return kExitOk;
}

[[maybe_unused]] const bool kRegistered = RegisterCommand(
    {"code", "[--at UNIX_SECONDS]",
     "code of a Base32 secret read from standard input, now or at a Unix time; then the seconds left",
     RunCode});

}  // namespace
}  // namespace ketl::cli
