#include "cli/terminal_qr.h"

#include "sites/qr_symbol.h"

namespace ketl::cli {
namespace {

constexpr std::string_view kFull = "\xe2\x96\x88";   // U+2588 full block
constexpr std::string_view kUpper = "\xe2\x96\x80";  // U+2580 upper half block
constexpr std::string_view kLower = "\xe2\x96\x84";  // U+2584 lower half block
constexpr std::string_view kBlackOnWhite = "\x1b[30;107m";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

std::string DrawQrSymbol(const QrSymbol& symbol, bool colours) {
    const int side = symbol.Side();
    std::string out;
    // Every cell at most three bytes, each line its colours and line end: reserved at once, so
    // the drawing is never copied into a larger buffer that nobody wipes.
    const size_t lines = static_cast<size_t>(side + 1) / 2;
    out.reserve(lines * (static_cast<size_t>(side) * 3 + kBlackOnWhite.size() + kReset.size() + 1));
    for (int row = 0; row < side; row += 2) {
        if (colours) out.append(kBlackOnWhite);
        for (int column = 0; column < side; ++column) {
            const bool upper = symbol.IsDark(row, column);
            const bool lower = row + 1 < side && symbol.IsDark(row + 1, column);
            if (upper && lower) out.append(kFull);
            else if (upper) out.append(kUpper);
            else if (lower) out.append(kLower);
            else out.push_back(' ');
        }
        if (colours) out.append(kReset);
        out.push_back('\n');
    }
    return out;
}

}  // namespace ketl::cli
