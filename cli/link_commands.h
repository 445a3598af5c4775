#pragma once
// Commands that move sites in and out as otpauth://totp/ links: add-uri reads one from standard
// input; uri and qr give a stored site's link as text or as a QR symbol (terminal or PNG).

#include "cli/command.h"

namespace ketl::cli {

int RunAddUri(const CommandArgs& args, CliContext& context);
int RunUri(const CommandArgs& args, CliContext& context);
int RunQr(const CommandArgs& args, CliContext& context);

}  // namespace ketl::cli
