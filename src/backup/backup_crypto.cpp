#include "backup/backup_crypto.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <mutex>

namespace sl::backup {

namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kHeaderBytes = kEncryptedMagic.size() + 1 + crypto_pwhash_SALTBYTES + 16 +
                                     crypto_secretstream_xchacha20poly1305_HEADERBYTES;

bool sodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t getU64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The key, wiped when it goes.
struct Key {
    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

}  // namespace

bool isEncryptedBackup(std::string_view bytes) { return bytes.starts_with(kEncryptedMagic); }

std::expected<std::string, std::string> encryptBackup(std::string_view plain, std::string_view passphrase) {
    if (!sodiumReady()) return std::unexpected(std::string("the encryption library could not start"));
    if (passphrase.empty()) return std::unexpected(std::string("no passphrase"));
    // Interactive limits (64 MiB, 2 passes): a backup opens in well under a
    // second, and each guess at the passphrase costs an attacker as much.
    const std::uint64_t ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const std::uint64_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
    randombytes_buf(salt.data(), salt.size());
    Key key;
    if (crypto_pwhash(key.bytes.data(), key.bytes.size(), passphrase.data(), passphrase.size(), salt.data(), ops,
                      static_cast<std::size_t>(mem), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::unexpected(std::string("not enough memory to derive the key"));

    std::string out;
    const std::size_t chunks = plain.size() / kChunk + 1;
    out.reserve(kHeaderBytes + plain.size() + chunks * crypto_secretstream_xchacha20poly1305_ABYTES);
    out.append(kEncryptedMagic);
    out.push_back(static_cast<char>(kVersion));
    out.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    putU64(out, ops);
    putU64(out, mem);
    crypto_secretstream_xchacha20poly1305_state st;
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&st, header, key.bytes.data());
    out.append(reinterpret_cast<const char*>(header), sizeof header);
    // The format's name and parameters are bound to the first chunk, so
    // they cannot be changed without the file being refused.
    const std::string ad = out.substr(0, kEncryptedMagic.size() + 1 + salt.size() + 16);
    std::size_t at = 0;
    bool first = true;
    do {
        const std::size_t n = std::min(kChunk, plain.size() - at);
        const bool last = at + n == plain.size();
        const std::size_t pos = out.size();
        out.resize(pos + n + crypto_secretstream_xchacha20poly1305_ABYTES);
        unsigned long long written = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &st, reinterpret_cast<unsigned char*>(out.data() + pos), &written,
            reinterpret_cast<const unsigned char*>(plain.data() + at), n,
            first ? reinterpret_cast<const unsigned char*>(ad.data()) : nullptr, first ? ad.size() : 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        out.resize(pos + written);
        at += n;
        first = false;
        if (last) break;
    } while (true);
    sodium_memzero(&st, sizeof st);
    return out;
}

std::expected<std::string, DecryptFailure> decryptBackup(std::string_view bytes, std::string_view passphrase) {
    if (!sodiumReady()) return std::unexpected(DecryptFailure::NoMemory);
    if (!isEncryptedBackup(bytes) || bytes.size() < kHeaderBytes) return std::unexpected(DecryptFailure::Damaged);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + kEncryptedMagic.size();
    if (p[0] != kVersion) return std::unexpected(DecryptFailure::UnknownVersion);
    const unsigned char* salt = p + 1;
    const std::uint64_t ops = getU64(salt + crypto_pwhash_SALTBYTES);
    const std::uint64_t mem = getU64(salt + crypto_pwhash_SALTBYTES + 8);
    // Limits outside what this program writes are refused rather than run: a
    // doctored header could otherwise ask for terabytes or hours.
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > crypto_pwhash_OPSLIMIT_SENSITIVE ||
        mem < crypto_pwhash_MEMLIMIT_MIN || mem > crypto_pwhash_MEMLIMIT_SENSITIVE)
        return std::unexpected(DecryptFailure::Damaged);
    Key key;
    if (crypto_pwhash(key.bytes.data(), key.bytes.size(), passphrase.data(), passphrase.size(), salt, ops,
                      static_cast<std::size_t>(mem), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::unexpected(DecryptFailure::NoMemory);
    const unsigned char* header = salt + crypto_pwhash_SALTBYTES + 16;
    crypto_secretstream_xchacha20poly1305_state st;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&st, header, key.bytes.data()) != 0)
        return std::unexpected(DecryptFailure::Damaged);
    const std::string_view ad = bytes.substr(0, kEncryptedMagic.size() + 1 + crypto_pwhash_SALTBYTES + 16);

    std::string out;
    out.reserve(bytes.size());
    std::size_t at = kHeaderBytes;
    bool first = true, final = false;
    const std::size_t full = kChunk + crypto_secretstream_xchacha20poly1305_ABYTES;
    while (at < bytes.size()) {
        if (final) return std::unexpected(DecryptFailure::Damaged);  // bytes after the end
        const std::size_t n = std::min(full, bytes.size() - at);
        if (n < crypto_secretstream_xchacha20poly1305_ABYTES) return std::unexpected(DecryptFailure::Damaged);
        const std::size_t pos = out.size();
        out.resize(pos + n - crypto_secretstream_xchacha20poly1305_ABYTES);
        unsigned long long got = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(
                &st, reinterpret_cast<unsigned char*>(out.data() + pos), &got, &tag,
                reinterpret_cast<const unsigned char*>(bytes.data() + at), n,
                first ? reinterpret_cast<const unsigned char*>(ad.data()) : nullptr, first ? ad.size() : 0) != 0) {
            sodium_memzero(out.data(), out.size());
            return std::unexpected(first ? DecryptFailure::WrongPassphrase : DecryptFailure::Damaged);
        }
        out.resize(pos + got);
        final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        at += n;
        first = false;
    }
    if (!final) return std::unexpected(DecryptFailure::Damaged);  // cut short
    return out;
}

}  // namespace sl::backup
