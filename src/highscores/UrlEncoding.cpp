/*
 * Builds an escaped copy of a NUL-terminated string byte by byte, so a multi-byte character
 * becomes several escapes; text must not be null.
 */
#include "highscores/UrlEncoding.h"

std::string percentEncode(const char *text)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char *p = text; *p; ++p) {
        // Unsigned, so that byte 0xE9 gives the indices 14 and 9 ("%E9") and never a negative one.
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(hexDigits[c >> 4]);
            encoded.push_back(hexDigits[c & 15]);
        }
    }
    return encoded;
}
