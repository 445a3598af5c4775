#pragma once
// The otpauth link handler, registered the freedesktop way for the current user: a desktop entry
// in $XDG_DATA_HOME/applications naming the program with "%u", made the default handler of
// x-scheme-handler/otpauth in $XDG_CONFIG_HOME/mimeapps.list. No elevation is needed.

#include <optional>
#include <string>
#include <string_view>

namespace ketl {

// The application id: names the desktop entry, the metadata and the running program.
inline constexpr std::string_view kAppId = "org.ketl_authenticator.Authenticator";
inline constexpr std::string_view kSchemeMimeType = "x-scheme-handler/otpauth";

// The two XDG folders the registration writes into (nullopt or "" = unset).
struct XdgFolders {
    std::string DataHome;    // $XDG_DATA_HOME, else ~/.local/share
    std::string ConfigHome;  // $XDG_CONFIG_HOME, else ~/.config
    // From the environment; nullopt when neither the variables nor HOME say where.
    static std::optional<XdgFolders> FromProcess();
};

// The desktop entry that opens links with the program at programPath.
std::string SchemeDesktopEntry(std::string_view programPath);

// mimeappsText with our entry as the default handler of otpauth links: the line of that type in
// [Default Applications] is replaced (or added, with the section when missing); every other line
// stays as it was.
std::string WithSchemeDefault(std::string_view mimeappsText, std::string_view desktopFileName);

// The desktop file name ("<app id>.desktop") that mimeappsText names as the otpauth handler;
// "" when none.
std::string SchemeDefaultIn(std::string_view mimeappsText);

// Writes the desktop entry and the default handler; each file is replaced whole through a
// new file and a rename, so a crash leaves the old or the new one. False on failure, with the
// OS error in the last-error slot.
bool RegisterUrlScheme(const XdgFolders& folders, std::string_view programPath);

// "The scheme is registered": our desktop entry exists and mimeapps.list names it as the handler.
bool UrlSchemeRegistered(const XdgFolders& folders);

}  // namespace ketl
