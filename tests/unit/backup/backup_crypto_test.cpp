// Encrypted backups: the round trip, and every way a file can fail to open
// (wrong passphrase, a flipped byte anywhere, cut short, bytes appended).
#include "backup/backup_crypto.hpp"

#include <gtest/gtest.h>

namespace sl::backup {
namespace {

std::string text(std::size_t n) {
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + i / 13) % 26));
    return s;
}

TEST(BackupCrypto, RoundTripsAtTheChunkEdges) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                          std::size_t{65537}, std::size_t{200000}}) {
        const std::string plain = text(n);
        auto sealed = encryptBackup(plain, "correct horse");
        ASSERT_TRUE(sealed.has_value());
        EXPECT_TRUE(isEncryptedBackup(*sealed));
        EXPECT_EQ(sealed->find("abcdefghij"), std::string::npos);
        auto opened = decryptBackup(*sealed, "correct horse");
        ASSERT_TRUE(opened.has_value()) << n;
        EXPECT_EQ(*opened, plain) << n;
    }
    EXPECT_FALSE(isEncryptedBackup("{\"version\": \"1.1\"}"));
    // Two files of the same text differ (a new salt and nonce each time).
    EXPECT_NE(*encryptBackup("same", "p"), *encryptBackup("same", "p"));
}

TEST(BackupCrypto, RefusesWhatItCannotOpenWhole) {
    const std::string plain = text(150000);  // three chunks
    const std::string sealed = *encryptBackup(plain, "pass phrase");
    EXPECT_EQ(decryptBackup(sealed, "pass phrasE").error(), DecryptFailure::WrongPassphrase);
    EXPECT_EQ(decryptBackup(sealed, "").error(), DecryptFailure::WrongPassphrase);

    const std::size_t header = kEncryptedMagic.size() + 1 + 16 + 16 + 24;
    struct Case {
        const char* what;
        std::size_t at;
    } flips[] = {{"salt", kEncryptedMagic.size() + 3},
                 {"parameters", kEncryptedMagic.size() + 1 + 16 + 2},
                 {"stream header", header - 3},
                 {"first chunk", header + 10},
                 {"second chunk", header + 65536 + 17 + 100},
                 {"last byte", sealed.size() - 1}};
    for (const auto& c : flips) {
        std::string bad = sealed;
        bad[c.at] = static_cast<char>(bad[c.at] ^ 0x01);
        EXPECT_FALSE(decryptBackup(bad, "pass phrase").has_value()) << c.what;
    }
    std::string version = sealed;
    version[kEncryptedMagic.size()] = 2;
    EXPECT_EQ(decryptBackup(version, "pass phrase").error(), DecryptFailure::UnknownVersion);
    EXPECT_EQ(decryptBackup(sealed.substr(0, sealed.size() - 40000), "pass phrase").error(), DecryptFailure::Damaged);
    EXPECT_EQ(decryptBackup(sealed.substr(0, header + 65536 + 17), "pass phrase").error(), DecryptFailure::Damaged)
        << "cut at a chunk boundary: no final chunk";
    EXPECT_EQ(decryptBackup(sealed + "x", "pass phrase").error(), DecryptFailure::Damaged);
}

}  // namespace
}  // namespace sl::backup
