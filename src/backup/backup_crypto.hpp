#pragma once
// Encrypted backup files. A passphrase becomes a key through Argon2id
// (libsodium's crypto_pwhash with a random salt); the backup text goes
// through XChaCha20-Poly1305 secretstream in 64 KiB chunks, the last one
// tagged final, so a cut, reordered or altered file is refused, never half
// read. Layout:
//
//   "starledger-encrypted-backup\n"   the format's name
//   1 byte   version (1)
//   16 bytes salt
//   8 bytes  opslimit, 8 bytes memlimit (little-endian; the ones used)
//   24 bytes secretstream header
//   chunks   each: up to 64 KiB of text + 17 bytes
//
// Files without the name are plain backups and read as they always were.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace sl::backup {

inline constexpr std::string_view kEncryptedMagic = "starledger-encrypted-backup\n";

bool isEncryptedBackup(std::string_view bytes);

enum class DecryptFailure {
    WrongPassphrase,  // the first chunk does not open: wrong passphrase (or a damaged start)
    Damaged,          // a later chunk fails, the file ends early, or bytes follow the end
    UnknownVersion,   // written by a later version of the format
    NoMemory,         // the key derivation could not get its memory
};

// `passphrase` must not be empty (an empty passphrase means: no encryption).
std::expected<std::string, std::string> encryptBackup(std::string_view plain, std::string_view passphrase);
std::expected<std::string, DecryptFailure> decryptBackup(std::string_view bytes, std::string_view passphrase);

}  // namespace sl::backup
