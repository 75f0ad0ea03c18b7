/*
 * Computes digests as hex text through Crypto++ pipelines: a source feeds a hash filter, whose
 * result passes a hex encoder into a string. Two templates hold the pipelines, one for bytes in
 * memory and one for files, and the public functions only choose the hash class.
 */
#include "foundation/text/digest.h"

// Crypto++ keeps MD5 in its Weak namespace and expects this macro before md5.h is included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

namespace kesto {
namespace {

template <class Hash>
std::string HexOf(std::string_view bytes, HexCase hexCase) {
    Hash hash;
    std::string digest;
    // The argument true pumps all input through inside the constructor, so `digest` is complete
    // afterwards. Each filter owns the one attached to it, hence the bare new; `hash` is only
    // referenced and has to outlive `source`.
    CryptoPP::StringSource source(
        reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size(), true,
        new CryptoPP::HashFilter(
            hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), hexCase == HexCase::kUpper)));
    return digest;
}

template <class Hash>
std::string FileHexOf(const std::filesystem::path& file) {
    try {
        Hash hash;
        std::string digest;
        CryptoPP::FileSource source(
            file.c_str(), true,
            new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), false)));
        return digest;
    } catch (const CryptoPP::Exception&) {
        return {};
    }
}

}  // namespace

std::string Md5Hex(std::string_view bytes, HexCase hexCase) { return HexOf<CryptoPP::Weak::MD5>(bytes, hexCase); }
std::string Sha1Hex(std::string_view bytes, HexCase hexCase) { return HexOf<CryptoPP::SHA1>(bytes, hexCase); }
std::string Sha256Hex(std::string_view bytes, HexCase hexCase) { return HexOf<CryptoPP::SHA256>(bytes, hexCase); }

std::string FileMd5Hex(const std::filesystem::path& file) { return FileHexOf<CryptoPP::Weak::MD5>(file); }
std::string FileSha256Hex(const std::filesystem::path& file) { return FileHexOf<CryptoPP::SHA256>(file); }

}  // namespace kesto
