#include "app/site_commands.h"

#include <utility>

#include "sites/site_names.h"
#include "support/text_utils.h"

namespace ketl {

CodeMenuState CodeMenuPopupState(bool rowSelected, const std::function<std::string()>& readClipboard,
                                 bool trayAvailable) {
    CodeMenuState state;
    state.RowCommands = rowSelected;
    state.ExitItem = !trayAvailable;
    try {
        std::string text = readClipboard();
        state.AddFromClipboard = StartsWith(text, kClipboardLinkPrefix, true);
        WipeString(text, 3);  // a link holds a secret
    } catch (...) {
        state.AddFromClipboard = false;
    }
    return state;
}

std::string DeleteQuestion(std::string_view name) {
    return "Are you sure you wish to remove " + std::string(name) + " from your list?";
}

std::string NotSavedMessage(std::string_view name) {
    return "The site \"" + std::string(name) +
           "\" was not saved: the store could not be written. The list shows the sites as they are stored.";
}

std::string NotRemovedMessage(std::string_view name) {
    return "The site \"" + std::string(name) +
           "\" was not removed: the store could not be written. The list shows the sites as they are stored.";
}

std::optional<SiteEntry> StoreNewSite(const TSiteVault& vault, std::string_view nameText,
                                      std::string_view secretText) {
    SiteEntry entry{Trim(nameText), vault.EncryptSecret(secretText), {}};
    if (!vault.WriteSite(entry.Name, entry.Secret)) return std::nullopt;
    return entry;
}

bool StoreEditedSite(const TSiteVault& vault, SiteEntry& entry, std::string_view nameText,
                     const std::string* newSecret) {
    std::string name = Trim(nameText);
    std::string bytes = newSecret != nullptr ? vault.EncryptSecret(*newSecret) : entry.Secret;
    if (name == entry.Name) {
        if (!vault.WriteSite(name, bytes)) return false;
    } else if (SameSiteName(name, entry.Name)) {
        // The store compares names without case: the old value has to go before the new one can
        // carry the new spelling. Should the write fail, the old value is put back.
        if (!vault.DeleteSite(entry.Name)) return false;
        if (!vault.WriteSite(name, bytes)) {
            vault.WriteSite(entry.Name, entry.Secret);
            return false;
        }
    } else {
        // The new value first, so that a failing store never loses the site.
        if (!vault.WriteSite(name, bytes)) return false;
        if (!vault.DeleteSite(entry.Name)) return false;
    }
    entry.Name = std::move(name);
    entry.Secret = std::move(bytes);
    WipeString(entry.Code, 3);
    return true;
}

}  // namespace ketl
