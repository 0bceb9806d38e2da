// config.ini is the player's to edit. A file damaged into malformed UTF-8 once sent Allegro's reader
// into an endless loop at start-up, and long lines of multi-byte characters overran its line buffers.
// Such files load (and save) like any other.
#include <allegro.h>
#include <string>

#include "HeadlessTest.h"
#include "app/Settings.h"

namespace
{

class DamagedConfigTest : public HeadlessTest
{
};

// The whole literal, NULs included.
template <size_t N> std::string bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct DamagedCase {
    const char *what;
    std::string text;
};

TEST_F(DamagedConfigTest, MalformedBytesLoadAndSaveWithoutHanging)
{
    const DamagedCase cases[] = {
        // The bytes a fuzzer found: a 4-byte lead, NULs and a 6-byte lead inside a section name.
        {"section", bytes("[g\xf0\0\0\0\0\0\0\xfd\x8d\x9e\x8f\x97\xaa\xab\xb9-8ics\xff]\nwindowed = false\xb1\nug_le")},
        {"value", "[graphics]\nwindowed = FALSE\nlevel = HI\xc3GH\n[audio]\nsfx = 12\xe2\x82\n"},
        {"cut at the end", "[graphics]\nwindowed = FALSE\nmode = 640 480 32\n[gui]\nr = 7\xf4\x8f"},
        // Multi-byte characters filling a line longer than Allegro's line buffers.
        {"long line", "[graphics]\nwindowed = FALSE\nlevel = " + repeated("\xe0\xa3\xa3", 120) + "\n" +
                          repeated("\xf0\x9f\x8c\x8a", 90) + " = 1\n"},
    };
    for (const DamagedCase &damaged : cases) {
        SCOPED_TRACE(damaged.what);
        writeFile("config.ini", damaged.text);
        Settings loaded;
        loaded.load();
        loaded.save();
        Settings reloaded;
        reloaded.load();
        EXPECT_EQ(reloaded.card, loaded.card);
        EXPECT_EQ(reloaded.mouse_icon, loaded.mouse_icon);
    }
    // Well-formed keys around the damage still count.
    writeFile("config.ini", "[graphics]\nwindowed = FALSE\n[audio]\nsfx = 12\xe2\x82\nmusic = 99\n");
    Settings loaded;
    loaded.load();
    EXPECT_EQ(loaded.card, 1);
    EXPECT_EQ(loaded.music, 99);
}

} // namespace
