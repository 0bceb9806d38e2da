#pragma once

#include <cstddef>
#include <cstdint>

// SHA-256 (FIPS 180-4), small and dependency-free so that the game and the score service share it.
class Sha256
{
  public:
    static constexpr int DigestSize = 32;
    static constexpr int BlockSize = 64;

    Sha256();
    void add(const void *data, size_t length);
    void finish(uint8_t digest[DigestSize]);

    // HMAC-SHA256 (RFC 2104) of message under key.
    static void hmac(const void *key, size_t keyLength, const void *message, size_t messageLength,
                     uint8_t digest[DigestSize]);

  private:
    void compress(const uint8_t block[BlockSize]);

    uint32_t state[8];
    uint8_t pending[BlockSize];
    size_t pendingLength;
    uint64_t totalLength;
};
