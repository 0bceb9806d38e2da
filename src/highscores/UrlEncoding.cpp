#include "highscores/UrlEncoding.h"

#include <cstring>
#include <curl/curl.h>

std::string percentEncode(const char *text)
{
    // libcurl leaves exactly the unreserved characters as they are and writes %XX in upper case.
    char *escaped = curl_easy_escape(nullptr, text, static_cast<int>(std::strlen(text)));
    if (!escaped)
        return std::string();
    std::string encoded(escaped);
    curl_free(escaped);
    return encoded;
}
