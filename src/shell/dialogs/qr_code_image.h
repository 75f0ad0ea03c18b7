#pragma once
// The Wi-Fi pairing QR code: the pairing endpoint's URL with the PC's first IPv4 address, drawn by
// zint (QR Code, scale 3.0) into a PNG file of mode 0600.

#include <cstdint>
#include <string>
#include <string_view>

struct zint_symbol;

namespace kesto::shell {

// "http://<address>:<port>/wifi/server/location"
std::string PairingUrl(std::string_view address, uint16_t port);

// zint's backslash escapes resolved: \0 \E \a \b \t \n \v \f \r \e \G \R and \\ become the bytes
// 0x00 0x04 0x07 0x08 0x09 0x0A 0x0B 0x0C 0x0D 0x1B 0x1D 0x1E and one backslash; any other
// backslash stays as it is.
std::string ResolveZintEscapes(std::string_view text);

// Resolves the escapes of `length` bytes of `text`, then encodes the result into `symbol` and
// prints it to the symbol's output file (rotation 0). zint's error number, 0 on success.
int escape_char_process(zint_symbol* symbol, const unsigned char* text, int length);

// Writes the QR code of the pairing URL (the first of GetLocalIpAddresses, the endpoint's
// configured port) to `path`. False, with a log line and no file left behind, when there is no
// address ("failed to get IP address!"), the path does not fit zint's file name or zint fails.
bool GenerateQRCode(const char* path);

}  // namespace kesto::shell
