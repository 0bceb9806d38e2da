#pragma once

#include <cstddef>

// The check value sent with every online score: HMAC-SHA256 under the shared key of the name's
// bytes, a NUL and the score in decimal, its first four bytes read big-endian with the top bit
// cleared. The game and the score service both link this one definition, so they always agree.
int scoreCode(const char *name, int score, const char *key);

constexpr int HmacSha256Size = 32;
// HMAC-SHA256 (RFC 2104) of message under key, by libcrypto.
void hmacSha256(const void *key, size_t keyLength, const void *message, size_t messageLength,
                unsigned char digest[HmacSha256Size]);
