/*
 * Makes a throwaway certificate chain with OpenSSL and leaves it as PEM files in a temporary
 * folder. The constructor does all the work: it generates a key and a self-signed authority
 * certificate, then a second key and a server certificate signed with the first, and writes the
 * files. One function makes both certificates, differing in signer and extensions. A step that
 * fails a check throws, so no object exists without its files.
 */
#include "support/fake_https/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "support/temp_dirs.h"

namespace kesto::test {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// The value is OpenSSL's configuration text for the extension. The context supplies the
// certificates from which values such as "hash" and "keyid" are computed, so the subject's public
// key must be set before.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // The certificate takes a copy, so the extension is freed here in either case, before the
    // check can throw.
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    Check(added == 1, "extension");
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (issuer null: self-signed).
Cert MakeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                     bool isCa) {
    Cert cert(X509_new());
    Check(cert != nullptr, "allocation");
    X509* c = cert.get();
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // With the top bit clear the serial needs no leading zero byte in DER and fits in 16 bytes; a
    // first byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    Check(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c)) != nullptr, "serial");
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kesto tests"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // A self-signed certificate is its own signer, so its subject name must be complete before it
    // is copied as the issuer name below.
    X509* signer = issuer ? issuer : c;
    X509_set_issuer_name(c, X509_get_subject_name(signer));
    // The subject key identifier has to come first: for a self-signed certificate the authority
    // identifier on the next line is read from this same certificate.
    AddExtension(c, signer, NID_subject_key_identifier, "hash");
    AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(c, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(c, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    }
    // Signing comes last because the signature covers all fields and extensions; a change after it
    // would make the certificate invalid.
    Check(X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

template <typename Writer>
void WritePem(const std::filesystem::path& file, Writer write) {
    // The mode is narrowed while the file is still empty, before any key bytes are written.
    FILE* out = std::fopen(file.c_str(), "wb");
    Check(out != nullptr, "file");
    ::chmod(file.c_str(), 0600);
    const bool ok = write(out);
    // fclose stands first in the condition so that the file is closed even when the write failed;
    // it also reports errors of the final flush.
    Check(std::fclose(out) == 0 && ok, "file");
}

void WriteCertificate(const std::filesystem::path& file, X509* cert) {
    WritePem(file, [cert](FILE* out) { return PEM_write_X509(out, cert) == 1; });
}

void WriteKey(const std::filesystem::path& file, EVP_PKEY* key) {
    WritePem(file, [key](FILE* out) {
        return PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
    : dir_(std::make_unique<TempDir>("kesto-test-ca")) {
    // The authority's key is not written to a file and is freed when the constructor ends, so this
    // authority signs just the one server certificate.
    Key caKey = NewKey();
    Cert ca = MakeCertificate(caKey.get(), commonName, nullptr, nullptr, true);
    Key serverKey = NewKey();
    Cert server = MakeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false);

    caFile_ = dir_->path() / "ca.pem";
    server_.certificateFile = dir_->path() / "server.pem";
    server_.privateKeyFile = dir_->path() / "server-key.pem";
    WriteCertificate(caFile_, ca.get());
    WriteCertificate(server_.certificateFile, server.get());
    WriteKey(server_.privateKeyFile, serverKey.get());
}

// Defined here because the header only declares TempDir, and unique_ptr needs the complete type to
// delete it.
TestCertificateAuthority::~TestCertificateAuthority() = default;

}  // namespace kesto::test
