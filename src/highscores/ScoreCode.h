#pragma once

// The check value sent with every online score: HMAC-SHA256 under the shared key of the name's
// bytes, a NUL and the score in decimal, its first four bytes read big-endian with the top bit
// cleared. The game and the score service both link this one definition, so they always agree.
int scoreCode(const char *name, int score, const char *key);
