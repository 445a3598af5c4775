#pragma once
// The store side of the window's site commands and the rules of the list's context menu, as
// plain functions: what adding, editing and removing a site write, and what the menu offers.
// The window shows the dialog and the boxes; these decide and write.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/code_list.h"
#include "storage/site_vault.h"

namespace ketl {

// "Add Site from Clipboard" takes only a link that starts exactly with this (letter case counts).
inline constexpr std::string_view kClipboardLinkPrefix = "otpauth://totp/";
inline constexpr std::string_view kClipboardError = "The data on the clipboard could not be retrieved.";

// The context menu's items as they stand each time it opens.
struct CodeMenuState {
    bool RowCommands = false;       // "Copy Code to Clipboard", "Edit Site", "Delete Site"
    bool AddFromClipboard = false;  // "Add Site from Clipboard"
    bool ExitItem = false;          // a separator and "Exit" at the end: the desktop has no tray
};

// readClipboard gives the clipboard's text; any exception it throws disables the clipboard item.
CodeMenuState CodeMenuPopupState(bool rowSelected, const std::function<std::string()>& readClipboard,
                                 bool trayAvailable);

// "Are you sure you wish to remove " + name + " from your list?"
std::string DeleteQuestion(std::string_view name);
// What the user is told when a command's write did not reach the store.
std::string NotSavedMessage(std::string_view name);
std::string NotRemovedMessage(std::string_view name);

// A new site: the name trimmed, the secret text encrypted exactly as typed. Nothing when the
// store did not take it.
std::optional<SiteEntry> StoreNewSite(const TSiteVault& vault, std::string_view nameText,
                                      std::string_view secretText);

// An edited site. nameText is the dialog's name (trimmed here); newSecret is null when the
// secret stays as stored, without being decrypted. A new name (also one that differs only in
// letter case) replaces the old value. On success entry holds the new name and bytes and no
// code; on failure entry is left as it was and the store may differ from it (the caller reads
// the store back).
bool StoreEditedSite(const TSiteVault& vault, SiteEntry& entry, std::string_view nameText,
                     const std::string* newSecret);

}  // namespace ketl
