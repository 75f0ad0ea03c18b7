/*
 * Builds the pairing URL from the PC's first local address and has zint draw it as a QR code in a
 * file. GenerateQRCode checks the path, prepares the symbol and finds the address;
 * PrintPairingCode then creates the file and passes the URL through escape_char_process to zint.
 * The file is created last, so the earlier failures have nothing to remove.
 */
#include "shell/dialogs/qr_code_image.h"

#include <zint.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "connection/wifi/pairing_port.h"
#include "foundation/log.h"
#include "platform/os/files.h"
#include "platform/os/network_state.h"

namespace kesto::shell {
namespace {

constexpr int kQrSymbolHeight = 512;
constexpr float kQrScale = 3.0f;
// Counted in bytes without the terminating zero; the limit keeps the copy inside the symbol's
// fixed-size outfile array.
constexpr std::size_t kMaxOutfileChars = 250;

using Symbol = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

// zint's escapes: the letter after a backslash and the byte it stands for.
constexpr std::pair<char, char> kEscapes[] = {{'0', 0x00}, {'E', 0x04}, {'a', 0x07}, {'b', 0x08}, {'t', 0x09},
                                              {'n', 0x0A}, {'v', 0x0B}, {'f', 0x0C}, {'r', 0x0D}, {'e', 0x1B},
                                              {'G', 0x1D}, {'R', 0x1E}, {'\\', '\\'}};

// Case matters: 'e' gives 0x1B but 'E' gives 0x04. An unknown letter gives nullopt, because a zero
// byte is the valid result for '0'.
std::optional<char> EscapedByte(char letter) {
    for (const auto& [escape, byte] : kEscapes)
        if (escape == letter) return byte;
    return std::nullopt;
}

// Encodes the URL into the symbol's file; the file exists only when this returns true.
bool PrintPairingCode(zint_symbol* symbol, const std::string& url, const std::filesystem::path& file) {
    platform::EnsurePrivateFile(file);  // zint then writes into a file only we can read
    const int error = escape_char_process(symbol, reinterpret_cast<const unsigned char*>(url.data()),
                                          static_cast<int>(url.size()));
    // Zint's warnings are nonzero too, so they count as failures and the file is removed.
    if (error == 0) return true;
    KLOG_DEBUG("escape_char_process, %s", symbol->errtxt);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return false;
}

}  // namespace

std::string PairingUrl(std::string_view address, uint16_t port) {
    return "http://" + std::string(address) + ":" + std::to_string(port) + "/wifi/server/location";
}

std::string ResolveZintEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The characters a, backslash, t, b become a, 0x09, b. Before an unknown letter, or at the
        // end of the text, the backslash is copied and the loop moves on by one. Two backslashes
        // and an n give one backslash and an n, since the second backslash is used up.
        const std::optional<char> byte =
            text[i] == '\\' && i + 1 < text.size() ? EscapedByte(text[i + 1]) : std::nullopt;
        out += byte.value_or(text[i]);
        if (byte) ++i;  // the escape's letter is used up
    }
    return out;
}

int escape_char_process(zint_symbol* symbol, const unsigned char* text, int length) {
    const std::string escaped = ResolveZintEscapes(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
    // The size is passed explicitly because a resolved \0 puts a zero byte inside the text.
    return ZBarcode_Encode_and_Print(symbol, reinterpret_cast<const unsigned char*>(escaped.data()),
                                     static_cast<int>(escaped.size()), 0);
}

bool GenerateQRCode(const char* path) {
    if (!path) return false;
    const std::size_t pathLength = std::strlen(path);
    if (pathLength > kMaxOutfileChars) {
        KLOG_ERROR("the QR code's file name is too long: %s", path);
        return false;
    }
    // The smart pointer frees the symbol on each return below.
    Symbol symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol) return false;
    symbol->symbology = BARCODE_QRCODE;
    symbol->height = kQrSymbolHeight;
    symbol->scale = kQrScale;
    // The extra byte copies the terminating zero.
    std::memcpy(symbol->outfile, path, pathLength + 1);
    std::vector<std::string> addresses;
    if (!platform::GetLocalIpAddresses(addresses)) {
        KLOG_ERROR("failed to get IP address!");
        return false;
    }
    // front() needs a non-empty list, so success from GetLocalIpAddresses has to mean at least one
    // address.
    return PrintPairingCode(symbol.get(), PairingUrl(addresses.front(), connection::WifiPairingPort()),
                            std::filesystem::path(path));
}

}  // namespace kesto::shell
