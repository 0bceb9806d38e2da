#include "highscores/ScoreCode.h"

#include <cstdio>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string>

void hmacSha256(const void *key, size_t keyLength, const void *message, size_t messageLength,
                unsigned char digest[HmacSha256Size])
{
    unsigned int length = HmacSha256Size;
    // An empty key is a valid key; libcrypto wants a pointer all the same.
    static const unsigned char noKey = 0;
    if (!HMAC(EVP_sha256(), keyLength ? key : &noKey, static_cast<int>(keyLength),
              static_cast<const unsigned char *>(message), messageLength, digest, &length))
        std::memset(digest, 0, HmacSha256Size);
}

int scoreCode(const char *name, int score, const char *key)
{
    // A name never holds a NUL, so it cannot run into the digits: "Al1" with 2 differs from "Al" with 12.
    std::string message(name ? name : "");
    message.push_back('\0');
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", score);
    message += digits;
    const char *secret = key ? key : "";
    unsigned char digest[HmacSha256Size];
    hmacSha256(secret, std::strlen(secret), message.data(), message.size(), digest);
    const unsigned value =
        unsigned(digest[0]) << 24 | unsigned(digest[1]) << 16 | unsigned(digest[2]) << 8 | unsigned(digest[3]);
    return int(value & 0x7fffffffu);
}
