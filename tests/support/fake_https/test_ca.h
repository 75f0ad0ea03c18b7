#pragma once
// A certificate authority made for one test run, and a server certificate it signed.
//
// Everything is generated with OpenSSL in a private temporary folder (files 0600) that is removed
// with the object: the authority's certificate (caFile, for the client's trusted CA setting), and
// a server certificate for "localhost" and 127.0.0.1 with its private key (for the TLS variant of
// FakeHttpServer). Two authorities made in the same run do not trust each other's certificates, so
// a server built from one is an untrusted peer for a client that trusts the other.

#include <filesystem>
#include <memory>
#include <string>

namespace kesto::test {

class TempDir;

// The files a TLS server needs: its certificate (PEM) and private key (PEM).
struct TlsServerIdentity {
    std::filesystem::path certificateFile;
    std::filesystem::path privateKeyFile;
};

class TestCertificateAuthority {
public:
    // `commonName` names the authority in its certificate (and its server's issuer).
    explicit TestCertificateAuthority(const std::string& commonName = "Kesto Test CA");
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // The authority's own certificate (PEM): the file a client is told to trust.
    const std::filesystem::path& caFile() const { return caFile_; }
    // A certificate for "localhost" and 127.0.0.1 signed by this authority, valid from an hour ago
    // for a day, with its key.
    const TlsServerIdentity& server() const { return server_; }

private:
    std::unique_ptr<TempDir> dir_;
    std::filesystem::path caFile_;
    TlsServerIdentity server_;
};

}  // namespace kesto::test
