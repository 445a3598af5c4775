/*
 * Decides, before any window exists, whether this run is the link-handler registration and
 * performs it. IsRegistrationRun reads the arguments, RunSchemeRegistration writes the handler and
 * gives the exit code, and SchemeRegistrationWanted tells a normal start whether to launch that
 * run.
 */
#include "app/program_modes.h"

#include <cstdio>
#include <cstring>

#include "platform/drive_type.h"
#include "platform/last_error.h"
#include "platform/process_control.h"
#include "platform/url_scheme.h"

namespace ketl {

bool IsRegistrationRun(const std::vector<std::string>& arguments) {
    // Index 1 is the first argument after the program. With one element or none, this is false.
    return arguments.size() > 1 && arguments[1] == kRegistrationSwitch;
}

int RunSchemeRegistration() {
    const auto folders = XdgFolders::FromProcess();
    const std::string program = OwnExecutablePath();
    if (!folders || program.empty()) {
        std::fputs("authenticator: the link handler cannot be registered: no home folder is known.\n", stderr);
        return 1;
    }
    if (!RegisterUrlScheme(*folders, program)) {
        std::fprintf(stderr, "authenticator: the link handler cannot be registered: %s.\n", std::strerror(LastOsError()));
        return 1;
    }
    return 0;
}

bool SchemeRegistrationWanted() {
    const int drive = DriveTypeOf(OwnExecutablePath());
    // Any other drive type, including an unknown one, ends the check before the folders are read.
    if (drive != kDriveFixed && drive != kDriveRemote) return false;
    const auto folders = XdgFolders::FromProcess();
    return folders && !UrlSchemeRegistered(*folders);
}

}  // namespace ketl
