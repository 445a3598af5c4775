#pragma once
// What the window program hands the updater for installing: the progress window, the message
// boxes, and for the restart phase (which runs before the main window exists) boxes of its own.

#include <functional>
#include <memory>

#include "update/kv_auto_update.h"
#include "update/restart_phase.h"

class QWidget;

namespace ketl {

class TfrmKvAutoUpdate;

// Hooks that drive progress (shown while files are examined and downloaded) and show the
// install phase's boxes with the title as caption. closeMainWindow ends the program the normal
// way (the main window's Exit); without one the process ends at once.
TInstallHooks WindowInstallHooks(TfrmKvAutoUpdate* progress, const std::string& title,
                                 std::function<bool()> closeMainWindow = {});

// Shows the restart phase's messages as boxes; makes the toolkit's application object for the
// box when none exists yet (argc and argv as main() got them).
RestartMessageFunction RestartMessageBoxes(int& argc, char** argv);

}  // namespace ketl
