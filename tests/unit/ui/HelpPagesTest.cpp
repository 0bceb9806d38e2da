/*
 * Checks how HelpPages::load turns a binary help file into Option widgets, mostly with damaged or
 * extreme input. A test chains calls on HelpFile to lay out records as raw bytes, the fixture's
 * load writes them to help.dat and reads them into slots, and the test compares the returned
 * record count with the widgets found from slot 26 on. The two numbers can differ, because a
 * record may be counted and use up a slot without leaving a widget there.
 */
#include <allegro.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "app/Game.h"
#include "ui/HelpPages.h"
#include "ui/Option.h"

namespace
{

// Builds help files byte by byte: 1024-byte tag fields, 4-byte little-endian integers.
class HelpFile
{
  public:
    // Cuts or pads the text to exactly size bytes. A text that fills the field gets no terminating
    // nul, which the tests use to feed the reader unterminated strings.
    HelpFile &field(const std::string &text, size_t size)
    {
        std::string bytes = text.substr(0, size);
        bytes.resize(size, '\0');
        data += bytes;
        return *this;
    }
    HelpFile &integer(int32_t value)
    {
        // Going through unsigned keeps the shifts well defined for negative values. 300 is written
        // as 2C 01 00 00, and -1 as four FF bytes.
        const uint32_t raw = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((raw >> (8 * i)) & 0xFF);
        return *this;
    }
    HelpFile &stable(const std::string &text, int page, int x, int y, int w, int h, int value, int small, int wrap)
    {
        field("STABLE", 1024).field(text, 1024);
        for (int v : {page, x, y, w, h, value, small, wrap})
            integer(v);
        return *this;
    }
    // The count is written as given and is not derived from items, so a test can make the two
    // disagree. An item takes 100 bytes, against 1024 for the tag.
    HelpFile &button(int page, int x, int y, int w, int h, int value, int small, int count,
                     const std::vector<std::string> &items)
    {
        field("BUTTON", 1024);
        for (int v : {page, x, y, w, h, value, small, count})
            integer(v);
        for (const std::string &item : items)
            field(item, 100);
        return *this;
    }
    HelpFile &picture(const std::string &path, int page, int x, int y, int w, int h, int value)
    {
        field("PICTURE", 1024).field(path, 1024);
        // Seven integers here, the last fixed at 0, against eight in the other two records, so a
        // picture record is 2048 + 28 = 2076 bytes long.
        for (int v : {page, x, y, w, h, value, 0})
            integer(v);
        return *this;
    }

    // Public so that tests can truncate the bytes or append raw ones.
    std::string data;
};

class HelpPagesTest : public UiFixture
{
  protected:
    // Widgets may go into slots First up to End - 1, which leaves room for 194.
    static const int First = 26;
    static const int End = 220;

    // Empties the slots too, so a test can call TearDown and SetUp midway and load its next file
    // into an empty table.
    void TearDown() override
    {
        for (std::unique_ptr<Option> &widget : slots)
            widget.reset();
        UiFixture::TearDown();
    }

    int load(const HelpFile &file)
    {
        writeFile("help.dat", file.data);
        // A new reader for each load, so nothing kept in the object carries over from an earlier
        // file.
        return HelpPages().load("help.dat", slots, First, End);
    }

    int widgetCount() const
    {
        int count = 0;
        for (const std::unique_ptr<Option> &widget : slots)
            count += widget != nullptr;
        return count;
    }

    // One slot past the end: a reader that wrote there would be caught.
    std::unique_ptr<Option> slots[End + 1];
};

TEST_F(HelpPagesTest, MissingFileLeavesThePagesEmpty)
{
    EXPECT_EQ(HelpPages().load("no-such-file.dat", slots, First, End), 0);
    EXPECT_EQ(widgetCount(), 0);
}

TEST_F(HelpPagesTest, GeneratedFileFillsTheCreditsAndTheFirstHelpPage)
{
    const int records = HelpPages().load("./data/pf_help.dat", slots, First, End);
    EXPECT_GT(records, 0);
    int credits = 0, firstHelp = 0;
    for (const std::unique_ptr<Option> &widget : slots) {
        if (!widget)
            continue;
        credits += widget->onPage(3);
        firstHelp += widget->onPage(7);
        EXPECT_GT(widget->w, 0);
        EXPECT_GT(widget->h, 0);
    }
    EXPECT_GT(credits, 0);
    EXPECT_GT(firstHelp, 0);
    // Slot End lies just past the range handed to the reader and must stay untouched.
    EXPECT_EQ(slots[End], nullptr);
}

TEST_F(HelpPagesTest, RecordsBecomeWidgetsInFileOrder)
{
    HelpFile file;
    file.stable("A wrapped text block about flonkets", 7, 10, 20, 300, 100, 0, 1, 1)
        .stable("Heading", 7, 0, 0, 400, 40, 0, 0, 0)
        .button(-1, 350, 300, 150, 45, 15, 1, 2, {"Main Menu", "Back to Game"})
        .picture("./data/images/option.pcx", 8, 100, 50, 60, 60, 0);
    EXPECT_EQ(load(file), 4);

    const Option *wrapped = slots[26].get();
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->kind, OptionLabel);
    EXPECT_STREQ(wrapped->text, "A wrapped text block about flonkets");
    EXPECT_EQ(wrapped->page, 7);
    // Positions are shifted on loading, x by 50 and y by 100, so the record's 10 and 20 arrive as
    // 60 and 120.
    EXPECT_EQ(wrapped->x, 60);
    EXPECT_EQ(wrapped->y, 120);
    EXPECT_EQ(wrapped->w, 300);
    EXPECT_EQ(wrapped->h, 100);
    EXPECT_TRUE(wrapped->wrap);
    // A wrapped text is not centred, while the unwrapped heading below is. The small flag picks
    // the font: 1 gives optionFont, 0 gives game.font.
    EXPECT_EQ(wrapped->centred, 0);
    EXPECT_EQ(wrapped->font, game.optionFont);

    const Option *heading = slots[27].get();
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->wrap);
    EXPECT_NE(heading->centred, 0);
    EXPECT_EQ(heading->font, game.font);

    const Option *back = slots[28].get();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, OptionChoice);
    EXPECT_EQ(back->page, -1);
    EXPECT_EQ(back->value, 15);
    EXPECT_STREQ(back->items[0], "Main Menu");
    EXPECT_STREQ(back->items[1], "Back to Game");
    EXPECT_STREQ(back->items[2], "");

    const Option *shown = slots[29].get();
    ASSERT_NE(shown, nullptr);
    // A picture has no kind of its own: it is a choice widget with its picture set.
    EXPECT_EQ(shown->kind, OptionChoice);
    EXPECT_NE(shown->picture, nullptr);
    EXPECT_EQ(widgetCount(), 4);
}

TEST_F(HelpPagesTest, UnknownTagTakesItsFieldAndASlot)
{
    HelpFile file;
    file.field("SOMETHING", 1024).field("", 1024).stable("After", 7, 0, 0, 100, 40, 0, 0, 0);
    // An unknown tag consumes just its own 1024 bytes, so the empty field after it is read as a
    // second unknown tag. Both use up a slot, which puts "After" in slot 28.
    EXPECT_EQ(load(file), 3);
    EXPECT_EQ(slots[26], nullptr);
    EXPECT_EQ(slots[27], nullptr);
    ASSERT_NE(slots[28], nullptr);
    EXPECT_STREQ(slots[28]->text, "After");
}

TEST_F(HelpPagesTest, TagsCompareWithTheirNul)
{
    HelpFile file;
    file.field("STABLEX", 1024).field("PICTURES", 1024).field("BUTTON", 1024);
    // Takes the BUTTON field off again. A field of 1024 'B's without any nul replaces it, so three
    // tags remain and none matches.
    file.data.resize(file.data.size() - 1024);
    std::string unterminated(1024, 'B');
    file.data += unterminated;
    EXPECT_EQ(load(file), 3);
    EXPECT_EQ(widgetCount(), 0);
}

TEST_F(HelpPagesTest, ButtonItemCountsBeyondTheFields)
{
    // Count 0: a choice with nothing to show.
    {
        HelpFile file;
        file.button(7, 0, 0, 150, 45, 16, 0, 0, {}).stable("Next", 7, 0, 0, 100, 40, 0, 0, 0);
        EXPECT_EQ(load(file), 2);
        ASSERT_NE(slots[26], nullptr);
        EXPECT_STREQ(slots[26]->items[0], "");
        slots[26]->nextItem();
        // Stepping to the next item must stay at 0 when there are no items to step through.
        EXPECT_EQ(slots[26]->selected(), 0);
        ASSERT_NE(slots[27], nullptr);
        TearDown();
        SetUp();
    }
    // A negative count reads no items either.
    {
        HelpFile file;
        file.button(7, 0, 0, 150, 45, 16, 0, -4, {}).stable("Next", 7, 0, 0, 100, 40, 0, 0, 0);
        EXPECT_EQ(load(file), 2);
        ASSERT_NE(slots[27], nullptr);
        EXPECT_STREQ(slots[27]->text, "Next");
        TearDown();
        SetUp();
    }
    // Above three: three items are taken, the surplus fields stay unread and are read as records of
    // their own; nothing is read or written beyond a field.
    {
        HelpFile file;
        file.button(7, 0, 0, 150, 45, 16, 0, 5, {"one", "two", "three", "four", "five"});
        // The two surplus items leave 200 bytes, too few for another 1024-byte tag, so no second
        // record is counted.
        EXPECT_EQ(load(file), 1);
        ASSERT_NE(slots[26], nullptr);
        EXPECT_STREQ(slots[26]->items[0], "one");
        EXPECT_STREQ(slots[26]->items[2], "three");
        EXPECT_STREQ(slots[26]->items[3], "");
        EXPECT_EQ(widgetCount(), 1);
    }
}

TEST_F(HelpPagesTest, TextsWithoutTheirNulAreCutToWhatTheWidgetHolds)
{
    HelpFile file;
    file.stable(std::string(1024, 'a'), 7, 0, 0, 200, 40, 0, 0, 0)
        .button(7, 0, 0, 150, 45, 16, 0, 2, {std::string(100, 'b'), std::string(45, 'c')})
        .stable("Still read", 7, 0, 0, 100, 40, 0, 0, 0);
    EXPECT_EQ(load(file), 3);
    ASSERT_NE(slots[26], nullptr);
    EXPECT_EQ(std::strlen(slots[26]->text), 1023u);
    ASSERT_NE(slots[27], nullptr);
    // Items are cut to 29 characters, whether the field is full, like the 100 'b's, or holds 45
    // characters and a nul. The record after them still starts at the right byte.
    EXPECT_EQ(std::string(slots[27]->items[0]), std::string(29, 'b'));
    EXPECT_EQ(std::string(slots[27]->items[1]), std::string(29, 'c'));
    ASSERT_NE(slots[28], nullptr);
    EXPECT_STREQ(slots[28]->text, "Still read");
}

TEST_F(HelpPagesTest, FileCutOffInsideARecordKeepsTheRecordsBefore)
{
    HelpFile whole;
    whole.stable("First", 7, 0, 0, 100, 40, 0, 0, 0)
        .button(7, 0, 0, 150, 45, 16, 0, 2, {"Next", "Back"})
        .picture("./data/images/option.pcx", 7, 0, 0, 60, 60, 0);
    // Record lengths in bytes: the text block is 2 * 1024 + 8 * 4 = 2080, the button 1024 + 8 * 4
    // = 1056 plus two items of 100.
    const size_t first = 2080, second = 1056 + 200;
    // Cuts inside the tag, the text, the integers and the items of each kind of record.
    const size_t cuts[] = {0, 5, 1024, 1500, 2079, first + 10, first + 1040, first + 1056 + 150, first + second + 2070};
    // A record counts once it is complete. The last cut, at 2080 + 1256 + 2070 = 5406, is six
    // bytes short of the whole file and loses just the picture.
    const int expectedWidgets[] = {0, 0, 0, 0, 0, 1, 1, 1, 2};
    for (size_t i = 0; i < sizeof(cuts) / sizeof(cuts[0]); ++i) {
        HelpFile cut = whole;
        cut.data.resize(cuts[i]);
        load(cut);
        EXPECT_EQ(widgetCount(), expectedWidgets[i]) << "cut at " << cuts[i];
        TearDown();
        SetUp();
    }
}

TEST_F(HelpPagesTest, RecordsBeyondTheFreeSlotsAreIgnored)
{
    HelpFile file;
    for (int i = 0; i < 200; ++i)
        file.stable("r" + std::to_string(i), 7, 0, 0, 20, 20, 0, 0, 0);
    // Slots 26 to 219 hold 194 widgets, so r193 lands in the last one and the remaining six
    // records are not counted.
    EXPECT_EQ(load(file), 194);
    EXPECT_EQ(widgetCount(), 194);
    ASSERT_NE(slots[219], nullptr);
    EXPECT_STREQ(slots[219]->text, "r193");
    EXPECT_EQ(slots[End], nullptr);
}

TEST_F(HelpPagesTest, WidgetsThatCannotBePlacedAreSkipped)
{
    HelpFile file;
    file.stable("zero width", 7, 0, 0, 0, 40, 0, 0, 0)
        .stable("negative height", 7, 0, 0, 100, -40, 0, 0, 0)
        .button(7, 0, 0, 1 << 30, 1 << 30, 0, 0, 1, {"huge"})
        .stable("far away", 7, 2147483600, 0, 100, 40, 0, 0, 0)
        .stable("fine", 7, -50, -100, 100, 40, 0, 0, 0);
    // The four rejected records are still counted and keep their slots, so "fine" ends up in slot
    // 26 + 4 = 30. Its -50 and -100 cancel the shift exactly, making 0, 0 a position that is
    // accepted.
    EXPECT_EQ(load(file), 5);
    EXPECT_EQ(widgetCount(), 1);
    ASSERT_NE(slots[30], nullptr);
    EXPECT_EQ(slots[30]->x, 0);
    EXPECT_EQ(slots[30]->y, 0);
}

} // namespace
