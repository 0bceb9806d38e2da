#include "highscores/ErrorLog.h"

#include <cstdio>
#include <string>

namespace
{

// The log keeps only its last lines, so a service that stays down cannot fill the disk.
const int KeptLines = 1000;
// The file is cut back to its last lines once it grows past this size.
const long TrimCheckBytes = 128 * 1024;

void keepLastLines(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    // The file ends with a newline: the one KeptLines + 1 from the end closes the last line dropped.
    int newlines = 0;
    size_t start = 0;
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '\n' && ++newlines == KeptLines + 1) {
            start = i + 1;
            break;
        }
    }
    if (start == 0)
        return;
    const std::string temp = std::string(path) + ".trim";
    FILE *out = std::fopen(temp.c_str(), "wb");
    if (!out)
        return;
    const bool ok = std::fwrite(text.data() + start, 1, text.size() - start, out) == text.size() - start;
    if (std::fclose(out) == 0 && ok)
        std::rename(temp.c_str(), path);
    else
        std::remove(temp.c_str());
}

} // namespace

void errorLog(const char *message)
{
    FILE *file = std::fopen("errlog", "a");
    if (!file)
        return;
    std::fprintf(file, "ERROR:  %s\n", message);
    const long size = std::ftell(file);
    std::fclose(file);
    if (size > TrimCheckBytes)
        keepLastLines("errlog");
}
