// The help file is a well-formed sequence of STABLE, BUTTON and PICTURE records
// whose pages, values and pictures fit the title.
#include <allegro.h>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "HeadlessTest.h"
#include "ui/Title.h"

namespace
{

// One record of any of the three tags. Fields its tag does not carry keep their defaults: text
// stays empty for a BUTTON, items for the other two, and wrap stays 0 except in a STABLE.
struct Record {
    std::string tag, text;
    int page = 0, x = 0, y = 0, w = 0, h = 0, value = 0, small = 0, wrap = 0;
    std::vector<std::string> items;
};

// Puts four bytes together, lowest first, so FF FF FF FF gives -1. There is no range check: the
// caller must know that at + 3 lies inside b.
int32_t readInt(const std::vector<unsigned char> &b, size_t at)
{
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Cuts the field at its first zero byte. Without one it returns all size characters, which is how
// parse notices an unterminated text.
std::string readText(const std::vector<unsigned char> &b, size_t at, size_t size)
{
    const char *p = reinterpret_cast<const char *>(b.data() + at);
    return std::string(p, strnlen(p, size));
}

// Walks the bytes record by record, comparing the bytes left with what a record needs before
// reading it. A clean walk leaves error alone, so the caller must pass it in empty; an early
// return still hands back the records read so far.
std::vector<Record> parse(const std::vector<unsigned char> &b, std::string &error)
{
    std::vector<Record> out;
    size_t at = 0;
    while (at < b.size()) {
        if (b.size() - at < 1024) {
            error = "truncated tag field";
            return out;
        }
        Record r;
        r.tag = readText(b, at, 1024);
        // The sizes add up from a 1024-byte tag, a 1024-byte text and 4 bytes a number: 1024 +
        // 1024 + 8 * 4 = 2080 for STABLE, one number fewer for PICTURE, and 1024 + 8 * 4 = 1056
        // for BUTTON, which has no text and whose items come on top.
        size_t need = r.tag == "STABLE" ? 2080 : r.tag == "PICTURE" ? 2076 : r.tag == "BUTTON" ? 1056 : 0;
        if (need == 0) {
            error = "unknown tag '" + r.tag + "'";
            return out;
        }
        if (b.size() - at < need) {
            error = "truncated " + r.tag;
            return out;
        }
        if (r.tag == "STABLE" || r.tag == "PICTURE") {
            r.text = readText(b, at + 1024, 1024);
            // There is no return here: the record is kept and the walk goes on, and the error set
            // is enough to make SetUp fail.
            if (b[at + 1024 + 1023] != 0 && r.text.size() == 1024)
                error = "text field not terminated";
            size_t f = at + 2048;
            r.page = readInt(b, f), r.x = readInt(b, f + 4), r.y = readInt(b, f + 8), r.w = readInt(b, f + 12),
            r.h = readInt(b, f + 16), r.value = readInt(b, f + 20), r.small = readInt(b, f + 24);
            // A PICTURE ends after small, so for it this read would run into the next record or
            // past the end of the file.
            if (r.tag == "STABLE")
                r.wrap = readInt(b, f + 28);
            at += need;
        } else {
            size_t f = at + 1024;
            r.page = readInt(b, f), r.x = readInt(b, f + 4), r.y = readInt(b, f + 8), r.w = readInt(b, f + 12),
            r.h = readInt(b, f + 16), r.value = readInt(b, f + 20), r.small = readInt(b, f + 24);
            int count = readInt(b, f + 28);
            // Checked before the count is used as a size: a negative one cast to size_t would turn
            // huge.
            if (count < 0 || count > 3) {
                error = "button item count out of range";
                return out;
            }
            if (b.size() - at < 1056 + size_t(count) * 100) {
                error = "truncated button items";
                return out;
            }
            for (int i = 0; i < count; ++i)
                r.items.push_back(readText(b, at + 1056 + size_t(i) * 100, 100));
            at += 1056 + size_t(count) * 100;
        }
        out.push_back(r);
    }
    return out;
}

class HelpFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ensureHeadlessAllegro();
        std::ifstream in(dataPath("pf_help.dat"), std::ios::binary);
        ASSERT_TRUE(in) << "no help file";
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::string error;
        records = parse(bytes, error);
        ASSERT_EQ(error, "");
    }
    std::vector<unsigned char> bytes;
    std::vector<Record> records;
};

// The page a value opens, from the title's own action table.
int pageOpenedBy(int value)
{
    return Title::linkedPage(value);
}

TEST_F(HelpFileTest, RecordsFitTheWidgetsAndTheScreen)
{
    // An empty file parses without error, so this bound keeps the loop below from passing with
    // nothing to check.
    ASSERT_GT(records.size(), 20u);
    EXPECT_LE(records.size(), 194u) << "more records than the title's help slots";
    for (const Record &r : records) {
        EXPECT_TRUE(r.page == -1 || (r.page >= 3 && r.page <= 42)) << r.tag << " page " << r.page;
        // Positions are checked with 50 added to x and 100 to y, so x may go down to -50, and a
        // record at x 0 may be at most 590 wide.
        EXPECT_GE(r.x + 50, 0);
        EXPECT_GE(r.y + 100, 0);
        EXPECT_LE(r.x + 50 + r.w, 640) << r.tag << " " << r.text;
        EXPECT_LE(r.y + 100 + r.h, 480) << r.tag << " " << r.text;
        EXPECT_GE(r.w, 40);
        EXPECT_GE(r.h, 40);
        EXPECT_LT(r.text.size(), 1024u);
        for (const std::string &item : r.items)
            EXPECT_LE(item.size(), 29u) << item;
        EXPECT_TRUE(r.value == 0 || pageOpenedBy(r.value) != Title::NoPage)
            << r.tag << " value " << r.value << " does nothing";
        if (r.tag == "STABLE" && r.wrap) {
            // Word-wrapped text: 18 pixels a line must fit the widget's height.
            size_t perLine = size_t(r.w / 9), lines = 1, length = 0;
            for (size_t i = 0; i <= r.text.size(); ++i) {
                if (i == r.text.size() || r.text[i] == ' ') {
                    ++length;
                    if (length > perLine) {
                        ++lines;
                        length = 0;
                    }
                } else {
                    ++length;
                }
            }
            // Three lines come to 10 + 18 * 3 = 64, which asks for a height of at least 46.
            EXPECT_LE(10 + 18 * int(lines), r.h + 18) << r.text.substr(0, 40);
        }
    }
}

TEST_F(HelpFileTest, PicturesLoad)
{
    int pictures = 0;
    for (const Record &r : records)
        if (r.tag == "PICTURE") {
            ++pictures;
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix. The substr(2) below then drops the "./" before the game directory is put in
            // front.
            ASSERT_EQ(r.text.rfind("./data/images/", 0), 0u) << r.text;
            BITMAP *b = load_bitmap((gameDir() + "/" + r.text.substr(2)).c_str(), nullptr);
            EXPECT_NE(b, nullptr) << r.text;
            if (b)
                destroy_bitmap(b);
        }
    EXPECT_GE(pictures, 5);
}

TEST_F(HelpFileTest, PagesAreLinkedAndHaveAWayBack)
{
    std::set<int> pages;
    bool menuOrGame = false;
    for (const Record &r : records) {
        pages.insert(r.page);
        if (r.tag == "BUTTON" && r.items.size() >= 2 && r.items[0] == "Main Menu" && r.value == 9)
            menuOrGame = true;
    }
    EXPECT_TRUE(menuOrGame) << "no Main Menu / back-to-game button of value 9";
    for (int p : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
        EXPECT_EQ(pages.count(p), 1u) << "page " << p << " is empty";
    // Every page is reached by a link from the menu (value 4 credits, 5 help) or from another page.
    std::set<int> reached = {3, 7};
    // Repeats until a whole pass adds no page, because a link may stand in the file before the one
    // that reaches its page: with 8 to 9 listed ahead of 7 to 8, page 9 turns up only in the
    // second pass. The set only grows, so the loop ends.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const Record &r : records) {
            bool onReached = r.page == -1 ? true : reached.count(r.page) > 0;
            const int target = pageOpenedBy(r.value);
            if (onReached && target > 0 && !reached.count(target)) {
                reached.insert(target);
                grew = true;
            }
        }
    }
    for (int p : pages) {
        if (p != -1) {
            EXPECT_EQ(reached.count(p), 1u) << "page " << p << " cannot be reached";
        }
    }
    // Every page offers a way back to the main menu.
    for (int p : pages) {
        if (p == -1)
            continue;
        bool back = false;
        for (const Record &r : records) {
            // Records of page -1 count as a way back only for pages above 6; pages 3 to 6 need a
            // button of their own.
            if ((r.page == p || (r.page == -1 && p > 6)) && pageOpenedBy(r.value) == Title::PageMainMenu)
                back = true;
        }
        EXPECT_TRUE(back) << "page " << p << " has no way back to the menu";
    }
}

// Each button of the help pages leads where its caption says: the pages are numbered in the order
// of their files, so "Next >" opens the following page and "< Back" the one before.
TEST_F(HelpFileTest, ButtonsOpenThePagesTheirCaptionsName)
{
    int links = 0;
    for (const Record &r : records) {
        if (r.tag != "BUTTON" || r.items.empty() || r.page == -1)
            continue;
        const std::string &caption = r.items[0];
        int expected;
        if (caption == "Next >")
            expected = r.page + 1;
        else if (caption == "< Back")
            expected = r.page - 1;
        else if (caption == "Main Menu")
            expected = Title::PageMainMenu;
        else if (caption == "Help")
            expected = Title::PageFirstHelp;
        else if (caption == "Credits")
            expected = Title::PageCredits;
        else
            continue;
        ++links;
        EXPECT_EQ(pageOpenedBy(r.value), expected)
            << "\"" << caption << "\" on page " << r.page << ", value " << r.value;
    }
    // Buttons with other captions are skipped above, so without this bound a change of captions
    // could leave nothing checked.
    EXPECT_GE(links, 20);
}

} // namespace
