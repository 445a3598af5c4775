// The stored window placement text, read back at every start: any text must be read without a
// fault or an overflow, and the text written for the window it leaves must read again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/window_placement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<ketl::WorkArea> monitors = {{0, 0, 1920, 1040}, {1920, 100, 1280, 984}, {-800, 0, 800, 600}};
    for (const char separator : {'.', ','}) {
        ketl::PlacementWindow window;
        window.Left = 100;
        window.Top = 200;
        window.Width = 225;
        window.Height = 357;
        window.MinWidth = 225;
        window.MaxWidth = 350;
        window.MinHeight = 225;
        window.Monitor = 0;
        ketl::RestoreWindowPos(window, text, ketl::kPlacementReadFlags, monitors, separator);
        const std::string written = ketl::SaveWindowPos(window, monitors, ketl::kPlacementWriteFlags, separator);
        ketl::PlacementWindow again = window;
        ketl::RestoreWindowPos(again, written, ketl::kPlacementReadFlags, {}, separator);
        ketl::RestoreWindowPos(again, written, ketl::kPlacementReadFlags, monitors, separator);
    }
    return 0;
}
