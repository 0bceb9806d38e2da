// data/pf_help.dat comes from outside the program: any bytes become widgets in their slots, or
// empty slots, and nothing is read or written beyond a field or a slot.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "ui/HelpPages.h"
#include "ui/Option.h"
#include "ui/Title.h"

namespace
{

const char *const HelpFile = "pf_help.dat";
// A picture that cannot be loaded stops the game by design; point every picture record at one that
// exists so that the rest of the file is what the input says.
const char *const KnownPicture = "./data/images/mouse.bmp";

// Walks the records as the reader does and rewrites the path of every picture record.
std::vector<uint8_t> withLoadablePictures(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    size_t at = 0;
    auto tagIs = [&](const char *name) {
        const size_t length = std::strlen(name) + 1;
        return at + length <= file.size() && std::memcmp(&file[at], name, length) == 0;
    };
    auto intAt = [&](size_t offset) {
        const uint32_t raw = static_cast<uint32_t>(file[offset]) | static_cast<uint32_t>(file[offset + 1]) << 8 |
                             static_cast<uint32_t>(file[offset + 2]) << 16 |
                             static_cast<uint32_t>(file[offset + 3]) << 24;
        return static_cast<int32_t>(raw);
    };
    while (at < file.size()) {
        if (tagIs("PICTURE")) {
            const size_t path = at + HelpPages::TagSize;
            const size_t room = file.size() > path ? file.size() - path : 0;
            const size_t length = std::strlen(KnownPicture) + 1;
            std::memcpy(&file[path], KnownPicture, room < length ? room : length);
            at += 2076;
        } else if (tagIs("STABLE")) {
            at += 2080;
        } else if (tagIs("BUTTON")) {
            if (at + 1056 > file.size())
                break;
            const int count = intAt(at + 1052);
            at += 1056 + 100 * (count < 0 ? 0 : (count > 3 ? 3 : count));
        } else {
            at += HelpPages::TagSize;
        }
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::loadGameData();
    const std::vector<uint8_t> file = withLoadablePictures(data, size);
    fuzzing::writeFile(HelpFile, file.data(), file.size());

    std::unique_ptr<Option> slots[Title::WidgetSlots];
    HelpPages reader;
    const int records = reader.load(HelpFile, slots, Title::MenuSlots, Title::WidgetSlots);
    if (records < 0 || records > Title::WidgetSlots - Title::MenuSlots)
        std::abort();
    for (int i = 0; i < Title::WidgetSlots; ++i) {
        if (!slots[i])
            continue;
        if (i < Title::MenuSlots || i >= Title::MenuSlots + records)
            std::abort();
        slots[i].reset();
    }
    return 0;
}
