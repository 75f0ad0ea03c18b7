#pragma once
// What travels between the page bridge and the program, and the rules around it.
//
// Argument lists cross as tagged values so that int, double and null survive JavaScript:
// ["z"] null, ["b", true], ["i", 7], ["d", 2.5] (or ["d", "NaN"|"Infinity"|"-Infinity"]),
// ["s", "text"], ["l", [items...]].

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/handlers.h"

typedef struct _JSCValue JSCValue;

namespace kesto::web::internal {

constexpr int kMaxListDepth = 32;
constexpr std::size_t kMaxListItems = 100000;
// The most UTF-16 units the strings of one page message hold together (a page text the program
// reads is at most 4 MiB of UTF-8, which is never fewer units). Each string's length is read before
// it is converted, so a longer message is refused without being copied.
constexpr std::size_t kMaxMessageTextUnits = std::size_t{4} << 20;

// The JSON text of a tagged array holding the list's items. Lists nested deeper than
// kMaxListDepth become null; invalid UTF-8 in strings becomes U+FFFD.
std::string EncodeTaggedList(const CefListValue& list);

// Reads a tagged array (a JavaScript value received from the page) into `list`. False when the
// value is not a well-formed tagged array or exceeds the depth, item or text limits. With MapLoadError,
// part of the layer's WebKit half (webkit/page_values.cpp; library kesto_platform_web_jsc for
// programs that call them directly).
bool DecodeTaggedList(JSCValue* value, CefListValue& list);

// The text of a JavaScript string of at most `maxUnits` UTF-16 units (its length read before it
// is converted); nullopt for a longer string or a value that is not a string.
std::optional<std::string> ShortString(JSCValue* value, std::size_t maxUnits);
// The most UTF-16 units of a page message's name and of its bridge token.
constexpr std::size_t kMaxMessageNameUnits = 1024;

// A JSON string literal of the text (quotes, backslashes, control characters and "</" escaped).
std::string JsonQuote(const std::string& text);

// scheme://host[:port] in lower case, the port only when it is not the scheme's default;
// nullopt when the text is not an absolute address with a host.
std::optional<std::string> OriginOf(const std::string& url);

// The WebKit user-content pattern matching the origin's pages ("http://localhost/*").
std::string OriginPattern(const std::string& origin);

// Load errors of WebKit as the program's codes.
cef_errorcode_t MapLoadError(unsigned domain, int code);

// The address a load request becomes: web and local-scheme addresses as they are; paths and
// file: addresses below the web folder as local-scheme addresses (query and fragment kept,
// backslashes read as slashes); nullopt for anything else.
std::optional<std::string> LoadableAddress(const std::string& url, const std::filesystem::path& webFolder);

// The file below the web folder that a local-scheme path (percent-encoded) names; nullopt when it
// leaves the folder, is not a regular file or cannot be decoded.
std::optional<std::filesystem::path> LocalFileFor(const std::string& encodedPath,
                                                  const std::filesystem::path& webFolder);

// The MIME type the local scheme serves a file with.
std::string MimeTypeFor(const std::filesystem::path& file);

// The hardware address of the first network adapter that has one ("%02X-...-%02X"), or empty.
std::string FirstAdapterMac();

// The scripts injected into allowed top frames: the page-world object "kestopc" and the private
// world that talks to the program.
std::string PageWorldScript(const std::string& mac, const std::vector<std::string>& origins);
std::string BridgeWorldScript(const std::string& token);
// Forwards console lines and uncaught errors of every page and frame.
std::string ConsoleScript();

constexpr const char* kLocalScheme = "kesto";
constexpr const char* kLocalHost = "app";
constexpr const char* kBridgeWorld = "kestopc";
constexpr const char* kBridgeHandler = "kestopc";
constexpr const char* kConsoleHandler = "kestoconsole";

}  // namespace kesto::web::internal
