#pragma once
// The three display options of the code list and their stored values. An option is written
// at the moment it changes.

#include <string_view>

#include "storage/kv_registry.h"

namespace ketl {

enum class AppOption { MinimizeOnDblClick, HideCodes, SmallText };

// The value name under the program's settings key.
std::string_view OptionValueName(AppOption option);

struct AppOptions {
    bool MinimizeOnDblClick = true;  // "Minimize on Double-Click"
    bool HideCodes = false;          // "Hide Codes Until Selected"
    bool SmallText = false;          // "Small Text Mode"

    bool Get(AppOption option) const;
    void Set(AppOption option, bool on);
};

// Missing or unreadable values take their defaults.
AppOptions ReadAppOptions(const RegRoot& root);

// Inverts the option and stores it at once as 1 or 0; returns the new state. A failed write
// keeps the new state in memory (the store then differs until the next change).
bool ToggleAppOption(AppOptions& options, const RegRoot& root, AppOption option);

inline constexpr int kRowHeight = 40;
inline constexpr int kSmallRowHeight = 20;
inline int RowHeight(const AppOptions& options) { return options.SmallText ? kSmallRowHeight : kRowHeight; }

}  // namespace ketl
