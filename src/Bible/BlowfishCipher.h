// The cipher of Bible module files: Blowfish (nettle) in ECB mode with the module format's final
// block, and the derivation of the module key from its passphrase.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// A file that is no enciphered text of this format (length no multiple of 8, shorter than one
// block, a final block that counts more than 7 bytes): "Invalid file format".
QV_DECLARE_EXCEPTION(ECipherException, Exception);

// One Blowfish key schedule. Encipher/Decipher are const and may run on several threads at once.
class TBlowfishCipher {
public:
    static constexpr int BlockSize = 8;

    TBlowfishCipher();
    ~TBlowfishCipher();
    TBlowfishCipher(const TBlowfishCipher&) = delete;
    TBlowfishCipher& operator=(const TBlowfishCipher&) = delete;

    // Sets a key of 8 to 56 bytes (other lengths raise ECipherException). Answers false when
    // the key is one of Blowfish's weak keys; the key is set all the same.
    bool SetKey(const QByteArray& key);

    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;

    // Every complete block of the plain bytes, then one final block holding the 0 to 7 bytes
    // left, zero-padded, with their count in its last byte: 1 to 8 bytes longer than the input.
    QByteArray Encipher(const QByteArray& plain) const;
    // The reverse; raises ECipherException "Invalid file format" for a length that is no
    // multiple of 8 or below 8, and for a final block whose count byte is above 7.
    QByteArray Decipher(const QByteArray& cipher) const;

private:
    struct TContext;
    std::unique_ptr<TContext> FContext;
};

// The module key: PBKDF2 with HMAC-SHA-256 over the passphrase's UTF-8 bytes, the salt
// ModuleKeySalt and ModuleKeyIterations rounds, 16 bytes. The passphrase is never logged.
constexpr int ModuleKeyIterations = 4096;
extern const QByteArray ModuleKeySalt; // "Quenvaro Bible module v1"
QByteArray DeriveModuleKey(const QString& passphrase);
