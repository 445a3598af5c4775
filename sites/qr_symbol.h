#pragma once
// A QR symbol as a square matrix of dark and light modules, quiet zone included.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ketl {

// Light modules around the symbol on every side.
inline constexpr int kQrQuietZone = 4;

class QrSymbol {
public:
    QrSymbol(int side, std::vector<uint8_t> modules) : side_(side), modules_(std::move(modules)) {}
    // The modules spell out the data (a link with a secret): they are overwritten on the way out.
    ~QrSymbol();
    QrSymbol(QrSymbol&&) = default;
    QrSymbol& operator=(QrSymbol&&) = delete;
    QrSymbol(const QrSymbol&) = delete;
    QrSymbol& operator=(const QrSymbol&) = delete;

    // Modules per row and per column, quiet zone included.
    int Side() const { return side_; }
    bool IsDark(int row, int column) const { return modules_[static_cast<size_t>(row) * side_ + column] != 0; }

private:
    int side_;
    std::vector<uint8_t> modules_;  // row by row, 1 = dark
};

// Encodes data with the mode chosen from the data itself (a text with lower-case letters goes
// in byte mode), error-correction level L and the smallest version that holds it, then adds
// quietZone light modules on every side. nullopt when there is nothing to encode, when data
// holds a zero byte, or when it does not fit in a QR symbol.
std::optional<QrSymbol> MakeQrSymbol(std::string_view data, int quietZone = kQrQuietZone);

}  // namespace ketl
