/*
 * Computes SHA-256 digests piece by piece, and HMAC-SHA256 on top of them. add() gathers bytes in
 * pending and hands each full 64-byte block to compress(), which folds it into state; finish()
 * pads the message through add() and writes state out as the digest. One object serves one
 * message, because finish() leaves the padding mixed into state. hmac() uses a fresh object for
 * each pass.
 */
#include "highscores/Sha256.h"

#include <cstring>

namespace
{

const uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t rotateRight(uint32_t value, int bits)
{
    // bits must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
    return (value >> bits) | (value << (32 - bits));
}

} // namespace

Sha256::Sha256()
    : state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}, pending{},
      pendingLength(0), totalLength(0)
{
}

void Sha256::compress(const uint8_t block[BlockSize])
{
    uint32_t w[64];
    // Shifting the bytes together gives the same words on any host byte order: 61 62 63 80 becomes
    // 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[i * 4]) << 24 | uint32_t(block[i * 4 + 1]) << 16 | uint32_t(block[i * 4 + 2]) << 8 |
               uint32_t(block[i * 4 + 3]);
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Reads only words already filled: for i = 16 these are w[0], w[1], w[9] and w[14].
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        uint32_t choose = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choose + roundConstants[i] + w[i];
        uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        // The order matters: each variable is copied on before it is overwritten, and e takes the
        // old d before d changes.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state, modulo 2^32, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256::add(const void *data, size_t length)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    totalLength += length;
    while (length > 0) {
        // With 60 bytes pending and 10 offered, 4 complete the block and the other 6 start the
        // next.
        size_t take = BlockSize - pendingLength;
        if (take > length)
            take = length;
        std::memcpy(pending + pendingLength, bytes, take);
        pendingLength += take;
        bytes += take;
        length -= take;
        if (pendingLength == BlockSize) {
            compress(pending);
            pendingLength = 0;
        }
    }
}

void Sha256::finish(uint8_t digest[DigestSize])
{
    // Taken before padding, since add() also counts the padding bytes in totalLength.
    const uint64_t bitLength = totalLength * 8;
    const uint8_t marker = 0x80;
    add(&marker, 1);
    const uint8_t zero = 0;
    // Leaves 8 bytes for the length. A 3-byte message gets 52 zeros; a 60-byte one fills its block
    // with 3, then needs 56 more in a second block.
    while (pendingLength != BlockSize - 8)
        add(&zero, 1);
    uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = uint8_t(bitLength >> (56 - 8 * i));
    // These 8 bytes complete the block, so the last compress() has run before state is read.
    add(lengthBytes, 8);
    for (int i = 0; i < 8; ++i) {
        digest[i * 4] = uint8_t(state[i] >> 24);
        digest[i * 4 + 1] = uint8_t(state[i] >> 16);
        digest[i * 4 + 2] = uint8_t(state[i] >> 8);
        digest[i * 4 + 3] = uint8_t(state[i]);
    }
}

void Sha256::hmac(const void *key, size_t keyLength, const void *message, size_t messageLength,
                  uint8_t digest[DigestSize])
{
    uint8_t keyBlock[BlockSize] = {};
    // A key over 64 bytes is replaced by its 32-byte digest; the rest of keyBlock stays zero, as
    // it does for a short key.
    if (keyLength > BlockSize) {
        Sha256 keyHash;
        keyHash.add(key, keyLength);
        keyHash.finish(keyBlock);
    } else if (keyLength > 0) {
        std::memcpy(keyBlock, key, keyLength);
    }
    uint8_t innerPad[BlockSize], outerPad[BlockSize];
    for (int i = 0; i < BlockSize; ++i) {
        innerPad[i] = keyBlock[i] ^ 0x36;
        outerPad[i] = keyBlock[i] ^ 0x5c;
    }
    uint8_t innerDigest[DigestSize];
    Sha256 inner;
    inner.add(innerPad, BlockSize);
    inner.add(message, messageLength);
    inner.finish(innerDigest);
    Sha256 outer;
    outer.add(outerPad, BlockSize);
    outer.add(innerDigest, DigestSize);
    outer.finish(digest);
}
