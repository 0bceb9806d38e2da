#include "highscores/ScoreCode.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "highscores/Sha256.h"

int scoreCode(const char *name, int score, const char *key)
{
    // A name never holds a NUL, so it cannot run into the digits: "Al1" with 2 differs from "Al" with 12.
    std::string message(name ? name : "");
    message.push_back('\0');
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", score);
    message += digits;
    const char *secret = key ? key : "";
    uint8_t digest[Sha256::DigestSize];
    Sha256::hmac(secret, std::strlen(secret), message.data(), message.size(), digest);
    const unsigned value =
        unsigned(digest[0]) << 24 | unsigned(digest[1]) << 16 | unsigned(digest[2]) << 8 | unsigned(digest[3]);
    return int(value & 0x7fffffffu);
}
