/*
 * Compiles the .page text files of the content folder's help directory into one binary file of
 * fixed-layout records. The work runs in name order: each file is split into lines, each element
 * line is parsed into a kind, its numbers and a body, and one record is appended to a Writer in
 * memory. One Context is shared by the whole run, so the current page number carries over from
 * file to file and one error anywhere marks the run as failed. Nothing is written to disk unless
 * all input compiled without error.
 */
#include "Help.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace help
{
namespace
{

// Builds the output in memory. Strings take a fixed number of bytes and integers take four, so the
// layout of a record does not depend on the length of its text.
struct Writer {
    std::vector<unsigned char> bytes;
    void field(const std::string &text, size_t size)
    {
        size_t start = bytes.size();
        // Growing with zeros first supplies the padding. Copying at most size - 1 bytes keeps a
        // terminating zero: "STABLE" in a field of 1024 is 6 letters and 1018 zeros, and longer
        // text is cut at 1023.
        bytes.resize(start + size, 0);
        std::memcpy(bytes.data() + start, text.data(), std::min(text.size(), size - 1));
    }
    void i32(int32_t v)
    {
        // Low byte first whatever the host's byte order; the unsigned cast keeps the shifts well
        // defined for negative values. 258 becomes 2, 1, 0, 0.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>((uint32_t(v) >> (8 * i)) & 0xFF));
    }
};

struct Context {
    std::string file;
    int line = 0;
    int page = 0;
    bool ok = true;
    // Reports and carries on, so one run can list several mistakes.
    void fail(const std::string &why)
    {
        std::fprintf(stderr, "datagen: %s:%d: %s\n", file.c_str(), line, why.c_str());
        ok = false;
    }
};

std::string trim(const std::string &s)
{
    // Carriage returns count as blanks, so files with Windows line ends parse the same.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Reads "kind x y w h [value]" before the colon.
bool numbers(const std::string &head, std::string &kind, std::vector<int> &nums)
{
    std::istringstream in(head);
    in >> kind;
    int v;
    // Stops at the first token that is not an integer; callers judge the line by how many numbers
    // were collected.
    while (in >> v)
        nums.push_back(v);
    return !in.bad();
}

// Record of 2080 bytes: two 1024-byte strings and eight integers. n must hold at least x, y, width
// and height; a missing fifth value is stored as 0.
void stable(Writer &w, const std::string &text, int page, const std::vector<int> &n, bool small, bool wrap)
{
    w.field("STABLE", 1024);
    w.field(text, 1024);
    w.i32(page);
    w.i32(n[0]);
    w.i32(n[1]);
    w.i32(n[2]);
    w.i32(n[3]);
    w.i32(n.size() > 4 ? n[4] : 0);
    w.i32(small ? 1 : 0);
    w.i32(wrap ? 1 : 0);
}

// Record of 1056 bytes plus 100 per item; the count stored before the items tells how many follow.
void button(Writer &w, const std::vector<std::string> &items, int page, const std::vector<int> &n, bool small)
{
    w.field("BUTTON", 1024);
    w.i32(page);
    w.i32(n[0]);
    w.i32(n[1]);
    w.i32(n[2]);
    w.i32(n[3]);
    w.i32(n.size() > 4 ? n[4] : 0);
    w.i32(small ? 1 : 0);
    w.i32(int32_t(items.size()));
    for (const std::string &item : items)
        w.field(item, 100);
}

void picture(Writer &w, const std::string &path, int page, const std::vector<int> &n)
{
    w.field("PICTURE", 1024);
    w.field(path, 1024);
    w.i32(page);
    w.i32(n[0]);
    w.i32(n[1]);
    w.i32(n[2]);
    w.i32(n[3]);
    w.i32(n.size() > 4 ? n[4] : 0);
    w.i32(0);
}

void compileFile(const std::string &path, Writer &w, Context &ctx)
{
    std::ifstream in(path);
    if (!in) {
        ctx.fail("cannot open");
        return;
    }
    ctx.file = path;
    ctx.line = 0;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    for (size_t i = 0; i < lines.size(); ++i) {
        ctx.line = int(i + 1);
        std::string l = trim(lines[i]);
        if (l.empty() || l[0] == '#')
            continue;
        // Only the first colon splits the line, so the body may contain more of them.
        size_t colon = l.find(':');
        std::string head = trim(colon == std::string::npos ? l : l.substr(0, colon));
        std::string body = colon == std::string::npos ? "" : trim(l.substr(colon + 1));
        std::string kind;
        std::vector<int> n;
        numbers(head, kind, n);
        if (kind == "page") {
            if (n.size() != 1)
                ctx.fail("page takes one number");
            else
                ctx.page = n[0];
            continue;
        }
        if (n.size() < 4 || n.size() > 5) {
            ctx.fail("expected x y width height [value] before the colon");
            continue;
        }
        if (kind == "text") {
            // The paragraph continues on the following non-blank lines.
            std::string text = body;
            // Moves i past the continuation lines so the outer loop does not parse them as
            // elements. Lines starting with # are also taken in here, while ctx.line stays on the
            // paragraph's first line.
            while (i + 1 < lines.size() && !trim(lines[i + 1]).empty()) {
                ++i;
                text += (text.empty() ? "" : " ") + trim(lines[i]);
            }
            if (text.size() > 1023)
                ctx.fail("text longer than 1023 characters");
            stable(w, text, ctx.page, n, true, true);
        } else if (kind == "heading" || kind == "label" || kind == "smalllabel") {
            stable(w, body, ctx.page, n, kind == "smalllabel", false);
        } else if (kind == "button" || kind == "smallbutton") {
            std::vector<std::string> items;
            std::string rest = body;
            while (true) {
                size_t bar = rest.find('|');
                // Without a bar, substr takes the whole rest, so an empty body still gives one
                // empty item. "Yes | No" gives "Yes" and "No".
                items.push_back(trim(rest.substr(0, bar)));
                if (bar == std::string::npos)
                    break;
                rest = rest.substr(bar + 1);
            }
            if (items.size() > 3)
                ctx.fail("a button holds at most three items");
            for (const std::string &item : items)
                if (item.size() > 29)
                    ctx.fail("button item longer than 29 characters: " + item);
            button(w, items, ctx.page, n, kind == "smallbutton");
        } else if (kind == "picture") {
            picture(w, body, ctx.page, n);
        } else {
            ctx.fail("unknown element '" + kind + "'");
        }
    }
}

} // namespace

bool compile(const std::string &contentDir, const std::string &outPath)
{
    std::string dir = contentDir + "/help";
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".page") == 0)
                files.push_back(name);
        }
        closedir(d);
    }
    // readdir has no fixed order; sorting makes the output repeatable and decides which page
    // number a file inherits. The order is by character, so "10.page" precedes "2.page".
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "datagen: no help pages in %s\n", dir.c_str());
        return false;
    }
    Writer w;
    Context ctx;
    for (const std::string &f : files)
        compileFile(dir + "/" + f, w, ctx);
    // Checked before fopen, so a failed run leaves an existing output file untouched.
    if (!ctx.ok)
        return false;
    FILE *out = std::fopen(outPath.c_str(), "wb");
    if (!out)
        return false;
    std::fwrite(w.bytes.data(), 1, w.bytes.size(), out);
    return std::fclose(out) == 0;
}

} // namespace help
