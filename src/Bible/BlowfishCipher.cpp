/*
 * Wraps nettle's Blowfish in an object that owns one key schedule, and builds the module format's
 * whole-buffer cipher on it. Encipher and Decipher run the complete 8-byte blocks through nettle
 * as independent ECB blocks, and add or read one final block that carries the leftover bytes and
 * their count. Nothing checks that SetKey has run first; the context starts zero-initialised.
 * DeriveModuleKey turns a passphrase into the 16-byte key that SetKey accepts.
 */
#include "Bible/BlowfishCipher.h"

#include <nettle/blowfish.h>
#include <nettle/pbkdf2.h>

#include <cstring>

struct TBlowfishCipher::TContext {
    blowfish_ctx Ctx{};
};

const QByteArray ModuleKeySalt = QByteArrayLiteral("Quenvaro Bible module v1");

namespace {
[[noreturn]] void InvalidFormat()
{
    throw ECipherException(QStringLiteral("Invalid file format"));
}
} // namespace

TBlowfishCipher::TBlowfishCipher() : FContext(std::make_unique<TContext>()) {}

TBlowfishCipher::~TBlowfishCipher()
{
    // The key schedule is key material: leave nothing of it in freed memory.
    std::memset(&FContext->Ctx, 0, sizeof FContext->Ctx);
}

bool TBlowfishCipher::SetKey(const QByteArray& key)
{
    // The length is checked here so that nettle is never given a key outside its own bounds.
    if (key.size() < BLOWFISH_MIN_KEY_SIZE || key.size() > BLOWFISH_MAX_KEY_SIZE)
        throw ECipherException(QStringLiteral("Invalid key length %1").arg(key.size()));
    return blowfish_set_key(&FContext->Ctx, size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData())) != 0;
}

void TBlowfishCipher::EncryptBlock(const uint8_t* in, uint8_t* out) const
{
    // nettle takes the destination before the source, the reverse of this method's parameters.
    blowfish_encrypt(&FContext->Ctx, BlockSize, out, in);
}

void TBlowfishCipher::DecryptBlock(const uint8_t* in, uint8_t* out) const
{
    blowfish_decrypt(&FContext->Ctx, BlockSize, out, in);
}

QByteArray TBlowfishCipher::Encipher(const QByteArray& plain) const
{
    // Rounds down to whole blocks. For 13 plain bytes, whole is 8 and rest is 5, so the output is
    // 16 bytes. Empty input gives whole 0, rest 0 and one all-zero final block.
    const qsizetype whole = plain.size() / BlockSize * BlockSize;
    const int rest = int(plain.size() - whole);
    QByteArray out(whole + BlockSize, Qt::Uninitialized);
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    if (whole > 0)
        blowfish_encrypt(&FContext->Ctx, size_t(whole), dst, reinterpret_cast<const uint8_t*>(plain.constData()));
    uint8_t last[BlockSize] = {};
    // The zero-initialised block gives the padding. With rest 0, nothing is copied and the block
    // stays zero apart from its count.
    std::memcpy(last, plain.constData() + whole, size_t(rest));
    last[BlockSize - 1] = uint8_t(rest);
    EncryptBlock(last, dst + whole);
    return out;
}

QByteArray TBlowfishCipher::Decipher(const QByteArray& cipher) const
{
    if (cipher.size() < BlockSize || cipher.size() % BlockSize != 0)
        InvalidFormat();
    // Every block before the last is plain data. For 16 bytes of cipher, whole is 8, and the last
    // block decides how many of its own bytes survive.
    const qsizetype whole = cipher.size() - BlockSize;
    const auto* src = reinterpret_cast<const uint8_t*>(cipher.constData());
    uint8_t last[BlockSize];
    DecryptBlock(src + whole, last);
    const int rest = last[BlockSize - 1];
    if (rest >= BlockSize)
        InvalidFormat();
    // The output is sized from the count byte, so only the first rest bytes of the decrypted final
    // block are kept.
    QByteArray out(whole + rest, Qt::Uninitialized);
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    if (whole > 0)
        blowfish_decrypt(&FContext->Ctx, size_t(whole), dst, src);
    std::memcpy(dst + whole, last, size_t(rest));
    return out;
}

QByteArray DeriveModuleKey(const QString& passphrase)
{
    const QByteArray secret = passphrase.toUtf8();
    // The buffer is pre-sized to the 16-byte Blowfish key, and PBKDF2 fills exactly that many
    // bytes.
    QByteArray key(BLOWFISH128_KEY_SIZE, '\0');
    pbkdf2_hmac_sha256(size_t(secret.size()), reinterpret_cast<const uint8_t*>(secret.constData()), ModuleKeyIterations,
                       size_t(ModuleKeySalt.size()), reinterpret_cast<const uint8_t*>(ModuleKeySalt.constData()),
                       size_t(key.size()), reinterpret_cast<uint8_t*>(key.data()));
    return key;
}
