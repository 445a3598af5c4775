#include "sites/qr_symbol.h"

#include <qrencode.h>

#include <memory>
#include <string>

#include "storage/crypto_service.h"

namespace ketl {
namespace {

struct QrCodeFree {
    void operator()(QRcode* code) const {
        if (code == nullptr) return;
        FillRandom(code->data, static_cast<size_t>(code->width) * code->width);
        QRcode_free(code);
    }
};

}  // namespace

QrSymbol::~QrSymbol() {
    if (!modules_.empty()) FillRandom(modules_.data(), modules_.size());
}

std::optional<QrSymbol> MakeQrSymbol(std::string_view data, int quietZone) {
    if (data.empty() || data.find('\0') != std::string_view::npos || quietZone < 0 || quietZone > 100) {
        return std::nullopt;
    }
    std::string text(data);  // the encoder wants a terminated string
    WipeOnExit wipeText(text);
    // Version 0: the smallest that holds the data. The hint lets the encoder pick numeric,
    // alphanumeric or byte segments; case-sensitive keeps lower-case letters as they are.
    const std::unique_ptr<QRcode, QrCodeFree> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code || code->width <= 0) return std::nullopt;

    const int width = code->width;
    const int side = width + 2 * quietZone;
    std::vector<uint8_t> modules(static_cast<size_t>(side) * side, 0);
    for (int row = 0; row < width; ++row) {
        for (int column = 0; column < width; ++column) {
            const bool dark = (code->data[static_cast<size_t>(row) * width + column] & 1) != 0;
            modules[static_cast<size_t>(row + quietZone) * side + column + quietZone] = dark ? 1 : 0;
        }
    }
    return QrSymbol(side, std::move(modules));
}

}  // namespace ketl
