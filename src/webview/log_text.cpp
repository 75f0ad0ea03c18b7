/*
 * Prepares page text for the log; an address is cut first, then blanked like other text.
 */
#include "webview/log_text.h"

namespace kesto::webview {

std::string LogLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative without this cast and
        // be blanked as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    return line;
}

std::string AddressForLog(std::string_view address) {
    return LogLine(address.substr(0, address.find_first_of("?#")));
}

}  // namespace kesto::webview
