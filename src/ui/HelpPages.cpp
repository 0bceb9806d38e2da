#include "ui/HelpPages.h"

#include <allegro.h>
#include <cstdint>
#include <cstring>

#include "app/DataFileCheck.h"
#include "ui/Option.h"

namespace
{

// Offsets of the pages on the title screen: file positions are relative to the water frame.
const int OffsetX = 50;
const int OffsetY = 100;

bool readField(PACKFILE *file, void *field, long size)
{
    return pack_fread(field, size, file) == size;
}

// Integers are 4-byte little-endian signed values.
bool readInt(PACKFILE *file, int &value)
{
    unsigned char bytes[4];
    if (!readField(file, bytes, 4))
        return false;
    const uint32_t raw = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    value = static_cast<int32_t>(raw);
    return true;
}

bool readInts(PACKFILE *file, int *values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!readInt(file, values[i]))
            return false;
    return true;
}

// A text field may lack its NUL: it then ends at the field's last byte.
void terminate(char *field, int size)
{
    field[size - 1] = '\0';
}

bool tagIs(const char *tag, const char *name)
{
    return std::memcmp(tag, name, std::strlen(name) + 1) == 0;
}

// The fields every widget record carries, in file order after its text.
struct Placement {
    int page, x, y, width, height, value, smallFont;
};

bool placeable(const Placement &p)
{
    return p.width >= 1 && p.width <= HelpPages::MaxWidgetSize && p.height >= 1 &&
           p.height <= HelpPages::MaxWidgetSize && p.x >= -HelpPages::MaxPosition && p.x <= HelpPages::MaxPosition &&
           p.y >= -HelpPages::MaxPosition && p.y <= HelpPages::MaxPosition;
}

bool readPlacement(PACKFILE *file, Placement &p)
{
    int values[7];
    if (!readInts(file, values, 7))
        return false;
    p = Placement{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
    return true;
}

std::unique_ptr<Option> makeWidget(const char *caption, int kind, const Placement &p)
{
    std::unique_ptr<Option> widget = std::make_unique<Option>();
    widget->init();
    widget->create(caption, p.page, kind, p.x + OffsetX, p.y + OffsetY, p.width, p.height, p.value, 0);
    return widget;
}

} // namespace

int HelpPages::load(const char *path, std::unique_ptr<Option> *slots, int first, int end)
{
    // A FIFO in the place of the help file would block the start: only a regular file is read.
    PACKFILE *file = DataFileCheck::isRegularFile(path) ? pack_fopen(path, "r") : nullptr;
    if (!file)
        return 0;
    char tag[TagSize];
    char text[TextSize];
    char items[MaxItems][ItemFieldSize];
    int slot = first;
    // A record cut off by the end of the file is dropped; everything before it stays.
    while (slot < end && !pack_feof(file)) {
        if (!readField(file, tag, TagSize))
            break;
        if (tagIs(tag, "STABLE")) {
            Placement p;
            int wrap = 0;
            if (!readField(file, text, TextSize) || !readPlacement(file, p) || !readInt(file, wrap))
                break;
            terminate(text, TextSize);
            if (placeable(p)) {
                std::unique_ptr<Option> widget = makeWidget(text, OptionLabel, p);
                widget->setSmallFont(p.smallFont);
                if (wrap) {
                    widget->setCentred(0);
                    widget->setWrap();
                }
                slots[slot] = std::move(widget);
            }
        } else if (tagIs(tag, "BUTTON")) {
            Placement p;
            int count = 0;
            if (!readPlacement(file, p) || !readInt(file, count))
                break;
            // Item fields beyond the third are not read (a file holds at most three).
            const int itemCount = count < 0 ? 0 : (count > MaxItems ? MaxItems : count);
            bool complete = true;
            for (int i = 0; i < itemCount && complete; ++i) {
                complete = readField(file, items[i], ItemFieldSize);
                terminate(items[i], ItemFieldSize);
            }
            if (!complete)
                break;
            if (placeable(p)) {
                std::unique_ptr<Option> widget = makeWidget("", OptionChoice, p);
                widget->setSmallFont(p.smallFont);
                for (int i = 0; i < itemCount; ++i)
                    widget->setItem(items[i], i);
                slots[slot] = std::move(widget);
            }
        } else if (tagIs(tag, "PICTURE")) {
            Placement p;
            if (!readField(file, text, TextSize) || !readPlacement(file, p))
                break;
            terminate(text, TextSize);
            if (placeable(p)) {
                std::unique_ptr<Option> widget = makeWidget("", OptionChoice, p);
                widget->setPicture(text);
                slots[slot] = std::move(widget);
            }
        }
        // Any other tag is a record of its tag field alone; its slot stays empty.
        ++slot;
    }
    pack_fclose(file);
    return slot - first;
}
