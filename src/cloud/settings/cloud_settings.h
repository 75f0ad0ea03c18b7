#pragma once
// Hosts and shared secrets of the operator's services.
//
// None of these values is compiled into the program: they are read from the private settings file
// $XDG_CONFIG_HOME/KestoPCAssistant/cloud.ini (section [cloud]), which must have no permission bits
// for group or others (0600); a file readable by others is refused as a whole. Missing keys stay
// empty, and the services then fail their requests. Tests install their own values with
// SetCloudSettings. Secrets are never logged.

#include <filesystem>
#include <string>

namespace kesto::cloud {

struct CloudSettings {
    // Base address of the assistant server, e.g. "http://host:port" (no trailing '/').
    std::string assistantServer;
    // Scheme and host of the passport's own web pages, e.g. "https://host".
    std::string passportWebHost;
    // The 16 hex characters mixed into the passport pages' check codes.
    std::string passportCheckKey;
    // The IM-service domain string used in the passport password digest.
    std::string imDomain;
    // The saved-login key string (its first 8 bytes are the DES key of "login.info").
    std::string savedLoginKey;
    // The Digest credentials of the IM-service portal login.
    std::string talvoDigestUser;
    std::string talvoDigestPassword;
    // Base addresses of the cloud message service's login host and message host ("http://host:port").
    std::string nimbraLoginHost;
    std::string nimbraMessageHost;
    // The 13-character salt of the message service's login-reply key.
    std::string nimbraKeySalt;
    // Base addresses of the cloud address book's authentication host and API host
    // ("https://host[:port]"; anything but https is refused).
    std::string pernixAuthHost;
    std::string pernixApiHost;
    // The address book's application key and signing secret (32 lower-case hex characters each).
    std::string pernixAppKey;
    std::string pernixSigningSecret;
    // An extra PEM file of trusted certificate authorities (empty: the system's store only).
    std::string caFile;
};

// The settings file: <config home>/KestoPCAssistant/cloud.ini.
std::filesystem::path CloudSettingsFile();

// Reads the settings file into `out`. False (and `out` untouched) when it is missing, unreadable
// or readable by group or others.
bool LoadCloudSettings(const std::filesystem::path& file, CloudSettings& out);

// The process-wide settings: loaded from CloudSettingsFile() on first use unless set before.
CloudSettings GetCloudSettings();
void SetCloudSettings(const CloudSettings& settings);

}  // namespace kesto::cloud
