#pragma once

#include <string>

// Percent-encodes text for a URL query: every byte other than the unreserved characters of
// RFC 3986 (letters, digits, '-', '_', '.', '~') becomes %XX with upper-case hex digits.
std::string percentEncode(const char *text);
