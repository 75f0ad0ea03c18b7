/*
 * Turns values, addresses and paths into the text a page bridge works with, and builds the scripts
 * that run in the page. An argument list for a page becomes JSON of tagged items, which the page
 * script turns back into plain values; page messages go the other way as document events, which a
 * second script parses and posts with a token. Other functions reduce addresses to origins and map
 * paths below a web folder to local-scheme addresses and back to files. The functions keep no
 * state between calls; callbacks and counters live inside the injected scripts.
 */
#include "platform/web/internal/bridge_codec.h"

#include <gio/gio.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace kesto::web::internal {
namespace {

namespace fs = std::filesystem;

// Strings that GLib allocates must go back through g_free, not delete, so the smart pointer needs
// its own deleter.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// Works byte by byte: the bytes of a multi-byte UTF-8 character are all 0x80 or above, so they
// match none of the ASCII cases and are copied as they are, apart from the two line separators
// below.
void AppendQuoted(std::string& out, const std::string& raw) {
    std::string text = raw;
    // Invalid bytes become U+FFFD, so the result can be parsed as JSON. A NUL inside the text
    // counts as invalid too, so reading the repaired copy as a C string does not cut it short.
    if (!g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), nullptr)) {
        GCharPtr valid(g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size())));
        text = valid.get();
    }
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // Keeps "</script>" and "<!--" from appearing literally should the text land inside
            // HTML; a parser still reads back '<'.
            case '<': out += "\\u003C"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    // U+2028 and U+2029 end lines in older script parsers.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // The escape stands for all three bytes: skip two here and one in the loop
                    // header, or stray continuation bytes would follow it.
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// JSON has no NaN or infinities, so these travel as strings under the same "d" tag, and the page
// script's untag passes them to Number().
void AppendDouble(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "[\"d\",\"NaN\"]";
    } else if (std::isinf(value)) {
        out += value > 0 ? "[\"d\",\"Infinity\"]" : "[\"d\",\"-Infinity\"]";
    } else {
        char buf[40];
        // 17 significant digits tell any two doubles apart. A whole value such as 3.0 prints as 3,
        // so only the tag still says it was a double.
        std::snprintf(buf, sizeof buf, "%.17g", value);
        out += "[\"d\",";
        out += buf;
        out += ']';
    }
}

// Writes each item as a pair of tag and value, so true, 7 and "a" give
// [["b",true],["i",7],["s","a"]]. The tags must match those that untag in PageWorldScript knows.
void AppendList(std::string& out, const CefListValue& list, int depth) {
    out += '[';
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        if (i) out += ',';
        switch (list.GetType(i)) {
            case VTYPE_BOOL: out += list.GetBool(i) ? "[\"b\",true]" : "[\"b\",false]"; break;
            case VTYPE_INT: out += "[\"i\"," + std::to_string(list.GetInt(i)) + ']'; break;
            case VTYPE_DOUBLE: AppendDouble(out, list.GetDouble(i)); break;
            case VTYPE_STRING:
                out += "[\"s\",";
                AppendQuoted(out, list.GetString(i).ToString());
                out += ']';
                break;
            case VTYPE_LIST: {
                CefRefPtr<CefListValue> inner = list.GetList(i);
                // Bounds the recursion: a list nested deeper than the limit, or one that cannot be
                // fetched, becomes a null marker instead of failing the whole message.
                if (inner && depth < kMaxListDepth) {
                    out += "[\"l\",";
                    AppendList(out, *inner, depth + 1);
                    out += ']';
                } else {
                    out += "[\"z\"]";
                }
                break;
            }
            // Null and types without a tag of their own keep their place in the list; the page
            // receives null there, so later arguments do not shift.
            default: out += "[\"z\"]";
        }
    }
    out += ']';
}

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 characters stay as they are.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(g_ascii_tolower(c));
    return text;
}

bool HasScheme(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!g_ascii_isalpha(url[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// True when `inner` is `folder` or below it (both absolute and normal).
bool IsBelow(const fs::path& inner, const fs::path& folder) {
    // Compares whole path components, so "/web2/a" is not below "/web" (it gives "../web2/a"),
    // while "/web/a/b" gives "a/b" and passes. The folder itself gives "." and answers false; an
    // empty result means no relative path exists.
    const fs::path rel = inner.lexically_relative(folder);
    if (rel.empty()) return false;
    const std::string first = rel.begin()->string();
    return first != ".." && first != ".";
}

}  // namespace

// The outer list carries no "l" tag, unlike nested ones, because the page script loops over it
// directly and untags each item.
std::string EncodeTaggedList(const CefListValue& list) {
    std::string out;
    AppendList(out, list, 0);
    return out;
}

// The result, quotes included, is also a valid JavaScript string literal, which is how the script
// builders below pass their values.
std::string JsonQuote(const std::string& text) {
    std::string out;
    AppendQuoted(out, text);
    return out;
}

std::optional<std::string> OriginOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return std::nullopt;
    std::optional<std::string> origin;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if (scheme && host && *host) {
        std::string hostText = Lower(host);
        if (hostText.find(':') != std::string::npos) hostText = "[" + hostText + "]";
        std::string text = Lower(scheme) + "://" + hostText;
        const int port = g_uri_get_port(uri);
        // The colon in the prefix matters: "https:" does not start with "http:", so port 80 on
        // https is kept. An address without a port reports -1 and adds nothing.
        const bool defaultPort = (port == 80 && text.starts_with("http:")) || (port == 443 && text.starts_with("https:"));
        if (port > 0 && !defaultPort) text += ":" + std::to_string(port);
        origin = std::move(text);
    }
    // The scheme and host pointers belong to the parsed address, so it is released only after the
    // text has been built.
    g_uri_unref(uri);
    return origin;
}

std::string OriginPattern(const std::string& origin) {
    const std::size_t hostStart = origin.find("://");
    if (hostStart == std::string::npos) return origin + "/*";
    std::string host = origin.substr(hostStart + 3);
    // An IPv6 host contains colons itself, so it is cut after the closing bracket; cutting at the
    // first colon would leave just "[".
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return origin.substr(0, hostStart + 3) + host + "/*";
}

// With the web folder "/opt/web", "/opt/web/a b.html?x=1" becomes a local-scheme address ending in
// "/a%20b.html?x=1". Other addresses with a scheme pass unchanged, and relative text such as
// "a.html" is refused. Nothing is looked up on disk here; LocalFileFor does that.
std::optional<std::string> LoadableAddress(const std::string& url, const fs::path& webFolder) {
    std::string path;
    std::string tail;  // "?query#fragment" as given
    // Must come before the HasScheme branch, which would accept a file: address and return it
    // unconverted.
    if (Lower(url.substr(0, 5)) == "file:") {
        // Parsing without the encoded flag decodes the path, so the escaping at the end does not
        // encode a '%' twice.
        GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!uri) return std::nullopt;
        path = g_uri_get_path(uri);
        if (const char* query = g_uri_get_query(uri)) tail += std::string("?") + query;
        if (const char* fragment = g_uri_get_fragment(uri)) tail += std::string("#") + fragment;
        g_uri_unref(uri);
    } else if (!url.empty() && (url[0] == '/' || url[0] == '\\')) {
        const std::size_t cut = url.find_first_of("?#");
        path = url.substr(0, cut);
        if (cut != std::string::npos) tail = url.substr(cut);
    } else if (HasScheme(url)) {
        return url;
    } else {
        return std::nullopt;
    }
    // Has to happen before normalising: on Linux a backslash is an ordinary file name character,
    // so "..\" would not be recognised as a step upwards.
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    const fs::path folder = webFolder.lexically_normal();
    // Folds ".." before the folder test: "/opt/web/../x" becomes "/opt/x" and is refused.
    const fs::path target = fs::path(path).lexically_normal();
    if (folder.empty() || !IsBelow(target, folder)) return std::nullopt;
    const std::string relative = target.lexically_relative(folder).generic_string();
    // Keeps the slashes but escapes the rest, so a '#' or '?' that is part of a file name does not
    // start a fragment or query.
    GCharPtr escaped(g_uri_escape_string(relative.c_str(), "/", FALSE));
    return std::string(kLocalScheme) + "://" + kLocalHost + "/" + escaped.get() + tail;
}

// Finds the file for the path part of a local-scheme address. The text is checked segment by
// segment first, then the resolved file is checked against the resolved folder.
std::optional<fs::path> LocalFileFor(const std::string& encodedPath, const fs::path& webFolder) {
    // An encoded slash (%2F) makes the decoding fail, so decoding cannot add separators that the
    // address did not show.
    GCharPtr decoded(g_uri_unescape_string(encodedPath.c_str(), "/"));
    if (!decoded) return std::nullopt;
    fs::path candidate = webFolder;
    std::string segment;
    const std::string text = decoded.get();
    // Runs one step past the end so that the last segment is handled too. Empty and "." segments
    // are skipped: "/a//./b.html" gives a/b.html below the folder.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/') {
            if (segment == "..") return std::nullopt;
            if (!segment.empty() && segment != ".") candidate /= segment;
            segment.clear();
        } else {
            segment += text[i];
        }
    }
    std::error_code ec;
    // canonical needs an existing path and follows symbolic links, so a link leading out of the
    // folder is refused below. The folder is resolved too, or one reached through a link would
    // never match.
    const fs::path real = fs::canonical(candidate, ec);
    if (ec) return std::nullopt;
    const fs::path realFolder = fs::canonical(webFolder, ec);
    if (ec || !IsBelow(real, realFolder)) return std::nullopt;
    if (!fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

std::string MimeTypeFor(const fs::path& file) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html"},      {".htm", "text/html"},        {".js", "text/javascript"},
        {".css", "text/css"},        {".json", "application/json"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},      {".gif", "image/gif"},
        {".svg", "image/svg+xml"},   {".ico", "image/x-icon"},     {".txt", "text/plain"},
        {".woff", "font/woff"},      {".woff2", "font/woff2"},     {".ttf", "font/ttf"},
    };
    // Only the last extension counts, in any case: "A.HTML" is text/html, while "a.tar.gz" is
    // looked up as ".gz" and falls through to the default.
    const std::string ext = Lower(file.extension().string());
    for (const auto& [suffix, type] : kTypes) {
        if (ext == suffix) return type;
    }
    return "application/octet-stream";
}

// Takes the first suitable adapter in the order the system lists them; the text is empty when the
// list cannot be read or none qualifies.
std::string FirstAdapterMac() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string mac;
    for (ifaddrs* it = list; it && mac.empty(); it = it->ifa_next) {
        // An entry may have no address at all, and only AF_PACKET entries hold a sockaddr_ll, so
        // both tests must precede the cast.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || (it->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        if (link->sll_halen != 6) continue;
        const unsigned char* a = link->sll_addr;
        // The OR is zero only when all six bytes are zero, that is, when the adapter has no real
        // hardware address.
        if ((a[0] | a[1] | a[2] | a[3] | a[4] | a[5]) == 0) continue;
        char buf[50] = {};
        std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        mac = buf;
    }
    // The link addresses point into this list, so it is freed only once the text has been copied
    // out.
    freeifaddrs(list);
    return mac;
}

namespace {

// The program's limits on a page message, as the scripts' constants.
std::string Limits() {
    // Both scripts get the same numbers from here, so the page side and the bridge side cannot
    // disagree. They count UTF-16 units, as a script's length does.
    return "var TEXT_LIMIT = " + std::to_string(kMaxMessageTextUnits) + ", NAME_LIMIT = " +
           std::to_string(kMaxMessageNameUnits) + ";\n";
}

}  // namespace

std::string PageWorldScript(const std::string& mac, const std::vector<std::string>& origins) {
    // Becomes an array literal; with no origins it is "[]", and the script then returns at once on
    // every page.
    std::string originList = "[";
    for (std::size_t i = 0; i < origins.size(); ++i) {
        if (i) originList += ',';
        originList += JsonQuote(origins[i]);
    }
    originList += ']';
    std::string script = "(function (origins, mac) {\n";
    script += "'use strict';\n" + Limits();
    // Tagging mirrors AppendList: [1, 'a', 2.5] is sent as [["i",1],["s","a"],["d",2.5]], and
    // whole numbers outside the 32-bit range go as doubles. units adds up the string lengths of
    // one message, so sendMessage resets it first; a message over a limit is dropped without an
    // error. For deliveries, a callback that returns exactly true cancels the event, which is how
    // the sender learns it was handled.
    script += R"JS(var here = window.location.protocol + '//' + window.location.host;
if (origins.indexOf(here) < 0) return;
var doc = document, isArray = Array.isArray, stringify = JSON.stringify, parse = JSON.parse;
var dispatch = EventTarget.prototype.dispatchEvent, listen = EventTarget.prototype.addEventListener;
var Ev = CustomEvent, callbacks = new Map(), mapGet = Map.prototype.get, mapSet = Map.prototype.set;
var mapDelete = Map.prototype.delete, call = Function.prototype.call;
var ERROR = 'Invalid method arguments';
var units = 0;
function fail() { throw new Error(ERROR); }
function tag(v, depth) {
  if (isArray(v)) {
    if (depth >= 32) return ['z'];
    var items = [];
    for (var i = 0; i < v.length; i++) items.push(tag(v[i], depth + 1));
    return ['l', items];
  }
  if (typeof v === 'string') { units += v.length; return ['s', v]; }
  if (typeof v === 'boolean') return ['b', v];
  if (typeof v === 'number') {
    if (Number.isInteger(v) && v >= -2147483648 && v <= 2147483647) return ['i', v === 0 ? 0 : v];
    return ['d', isFinite(v) ? v : String(v)];
  }
  return ['z'];
}
function untag(t) {
  switch (t[0]) {
    case 'l': var out = []; for (var i = 0; i < t[1].length; i++) out.push(untag(t[1][i])); return out;
    case 's': case 'b': case 'i': return t[1];
    case 'd': return typeof t[1] === 'string' ? Number(t[1]) : t[1];
    default: return null;
  }
}
function sendMessage(name, args) {
  if (typeof name !== 'string' || name === '') fail();
  var items = null;
  units = 0;
  if (isArray(args)) { items = []; for (var i = 0; i < args.length; i++) items.push(tag(args[i], 1)); }
  // The program refuses a message whose texts are longer: it is not copied on.
  if (units > TEXT_LIMIT || name.length > NAME_LIMIT) return;
  call.call(dispatch, doc, new Ev('kestopc:send', { detail: stringify({ n: name, a: items }) }));
}
function setMessageCallback(name, callback) {
  if (typeof name !== 'string' || typeof callback !== 'function') fail();
  call.call(mapSet, callbacks, name, callback);
}
function removeMessageCallback(name) {
  if (typeof name !== 'string') fail();
  return call.call(mapDelete, callbacks, name);
}
call.call(listen, doc, 'kestopc:deliver', function (ev) {
  var m;
  try { m = parse(ev.detail); } catch (e) { return; }
  var callback = call.call(mapGet, callbacks, m.n);
  if (typeof callback !== 'function') return;
  var args = [];
  for (var i = 0; i < m.a.length; i++) args.push(untag(m.a[i]));
  try {
    if (call.call(callback, undefined, m.n, args) === true) ev.preventDefault();
  } catch (e) {}
});
if (!window.kestopc) window.kestopc = {};
window.kestopc.sendMessage = function (name, args) { return sendMessage(name, args); };
window.kestopc.setMessageCallback = function (name, callback) { return setMessageCallback(name, callback); };
window.kestopc.removeMessageCallback = function (name) { return removeMessageCallback(name); };
window.kestopc.GetMacAddress = function () { if (arguments.length !== 0) fail(); return mac; };
}))JS";
    // Calls the function literal with its arguments in the order of its parameters; quoting keeps
    // the text from ending its literal early.
    script += "(" + originList + ", " + JsonQuote(mac) + ");\n";
    return script;
}

// The token stays inside this script's closure and is added only when posting to the native
// handler, never to the document events shared with the page script.
std::string BridgeWorldScript(const std::string& token) {
    std::string script = "(function (token) {\n";
    script += "'use strict';\n" + Limits();
    // args arrives as JSON text, as EncodeTaggedList writes it, and is parsed so that it nests as
    // a value rather than a quoted string. dispatchEvent returns false for a cancelled event, so
    // the negation answers true when a callback handled the message.
    script += R"JS(var handler = window.webkit.messageHandlers.kestopc;
document.addEventListener('kestopc:send', function (ev) {
  var m;
  // Texts within the limit take at most six units each in JSON, and the tags some more.
  if (typeof ev.detail !== 'string' || ev.detail.length > 6 * TEXT_LIMIT + 2 * 1048576) return;
  try { m = JSON.parse(ev.detail); } catch (e) { return; }
  handler.postMessage({ t: token, n: m.n, a: m.a });
});
globalThis.__kestopcDeliver = function (name, args) {
  var ev = new CustomEvent('kestopc:deliver', {
    detail: JSON.stringify({ n: name, a: JSON.parse(args) }), cancelable: true });
  return !document.dispatchEvent(ev);
};
}))JS";
    script += "(" + JsonQuote(token) + ");\n";
    return script;
}

std::string ConsoleScript() {
    return R"JS((function () {
'use strict';
var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestoconsole;
if (!handler) return;
function post(text, source, line) {
  try { handler.postMessage({ m: String(text).slice(0, 4096), s: String(source).slice(0, 2048), l: line | 0 }); }
  catch (e) {}
}
['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
  var original = console[level];
  console[level] = function () {
    var parts = [];
    for (var i = 0; i < arguments.length; i++) {
      try { parts.push(String(arguments[i])); } catch (e) { parts.push('?'); }
    }
    post(parts.join(' '), window.location.href, 0);
    return original.apply(console, arguments);
  };
});
window.addEventListener('error', function (ev) {
  post('Uncaught ' + ev.message, ev.filename || window.location.href, ev.lineno);
});
})();
)JS";
}

}  // namespace kesto::web::internal
