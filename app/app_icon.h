#pragma once
// The program's icon for the window and the tray, drawn at run time (no image files to ship).

#include <QIcon>

namespace ketl {

QIcon AppIcon();

}  // namespace ketl
