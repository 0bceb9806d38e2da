// datagen: writes the complete data/ directory of the game from code and content/ sources.
//
//   datagen CONTENT_DIR DATA_DIR [--dat PATH] [--contact FILE.pcx] [--icons DIR]
//
// Everything is deterministic: fixed seeds, fixed Ogg serial numbers, no time stamps, so two
// runs give byte-identical files.
#include <allegro.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Checksums.h"
#include "ContactSheet.h"
#include "Fonts.h"
#include "Help.h"
#include "Music.h"
#include "Pictures.h"
#include "PngWriter.h"
#include "Sounds.h"
#include "app/DataFiles.h"

namespace
{

// Program name or path that runDat starts. execvp searches PATH when it holds no slash; main
// overwrites it from --dat before the first datafile is built.
std::string datTool = "dat";

// A folder inside data/, named as the game names it ("images/"), without its closing slash.
std::string inData(const std::string &data, const char *folder)
{
    std::string path = data + "/" + folder;
    path.pop_back();
    return path;
}

// The help pages show single pictures "images/help_<name>.pcx".
std::string helpImage(const char *name)
{
    return std::string(dataFiles::ImageFolder) + "help_" + name + ".pcx";
}

// An existing path counts as success, so the generator can run again over old output. Results for
// the parents are ignored because the last mkdir fails anyway if one is missing. The search starts
// at index 1 to step over a root slash: /a/b/c makes /a, then /a/b, then the whole path.
bool makeDir(const std::string &path)
{
    // Creates the parents first, like mkdir -p.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "datagen: cannot create %s\n", path.c_str());
    return false;
}

// Empties the directory before removing it, since rmdir only takes an empty one. Errors are not
// reported.
void removeTree(const std::string &path)
{
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            // Following these two entries would recurse into the same directory without end or
            // climb into its parent.
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            std::string child = path + "/" + e->d_name;
            struct stat st;
            // lstat looks at a link itself, so a symbolic link to a directory is unlinked and its
            // target stays untouched.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                removeTree(child);
            else
                unlink(child.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

// Runs Debian's dat tool without a shell; its chatter goes to /dev/null.
bool runDat(const std::vector<std::string> &args)
{
    pid_t pid;
    // The argument vector is built before the fork: the songs' threads may hold the allocator's
    // lock, so the child only makes system calls.
    std::vector<char *> argv;
    // The vector borrows the strings' memory; datTool and args both outlive the exec. The casts
    // only satisfy the signature of execvp.
    argv.push_back(const_cast<char *>(datTool.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Only standard output is redirected, so error messages from the tool still reach the
        // terminal.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        execvp(argv[0], argv.data());
        // Reached only when the exec failed. _exit skips the atexit handlers and the stdio buffers
        // inherited from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as failed too, as does the 127 from a failed exec.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "datagen: dat failed:");
        for (const std::string &a : args)
            std::fprintf(stderr, " %s", a.c_str());
        std::fprintf(stderr, "\n");
        return false;
    }
    return true;
}

// Reads a big-endian number: bytes 00 00 04 00 give 1024. The casts come before the shifts so that
// a high first byte cannot overflow a signed int. The caller checks that four bytes are there.
uint32_t be32(const std::vector<unsigned char> &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

// dat copies palettes with the unused fourth byte of each entry uninitialised; zero those bytes
// so the file is the same on every run. Works on uncompressed datafiles ("slh." + "ALL.").
bool clearPaletteFillers(const std::string &path)
{
    // The whole file is read, changed in memory and written back at the same length. Each layout
    // check returns before the file is reopened for writing, so an unexpected file stays as it
    // was.
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<unsigned char> b;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    // The header takes 12 bytes: the eight compared here and the object count, which starts at
    // offset 8.
    if (b.size() < 12 || std::memcmp(b.data(), "slh.ALL.", 8) != 0)
        return false;
    uint32_t count = be32(b, 8);
    size_t at = 12;
    for (uint32_t i = 0; i < count; ++i) {
        // Properties come before the object they belong to: the tag, a type and a length of four
        // bytes each, then the text. They are stepped over until an object header is reached.
        while (at + 12 <= b.size() && std::memcmp(&b[at], "prop", 4) == 0)
            at += 12 + be32(b, at + 8);
        if (at + 12 > b.size())
            return false;
        // An object header is also 12 bytes, with the type first and the stored size at offset 4.
        // The size moves the cursor to the next object, whatever the type.
        bool palette = std::memcmp(&b[at], "PAL ", 4) == 0;
        uint32_t size = be32(b, at + 4);
        at += 12;
        if (at + size > b.size())
            return false;
        // Entries are four bytes long, so the fillers sit at offsets 3, 7, 11 and so on.
        if (palette)
            for (size_t k = 3; k < size; k += 4)
                b[at + k] = 0;
        at += size;
    }
    f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(b.data(), 1, b.size(), f);
    return std::fclose(f) == 0;
}

// One object for buildDatafile: the type is passed to dat after -t, and the file is the source it
// reads.
struct Member {
    std::string type; // BMP, FONT, PAL, SAMP, DATA
    std::string file;
};

// Builds a datafile with its objects in exactly this order (index = position).
bool buildDatafile(const std::string &path, const std::vector<Member> &members)
{
    // Each dat run below adds one object to the file, so one left from an earlier run would keep
    // its old objects and shift the indexes.
    unlink(path.c_str());
    for (const Member &m : members)
        if (!runDat({"-n0", "-s1", path, "-a", "-t", m.type, m.file}))
            return false;
    if (!clearPaletteFillers(path)) {
        std::fprintf(stderr, "datagen: unexpected layout of %s\n", path.c_str());
        return false;
    }
    return true;
}

bool writeText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Buffered text may only reach the disk in fclose, which is why its result decides the return
    // value.
    std::fwrite(text.data(), 1, text.size(), f);
    return std::fclose(f) == 0;
}

// A finished picture with its file name and save mode, kept in memory so that the contact sheet
// can reuse it after saving.
struct Saved {
    std::string name;
    Image image;
    SaveMode mode;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: datagen CONTENT_DIR DATA_DIR [--dat PATH] [--contact FILE] [--icons DIR]\n");
        return 2;
    }
    std::string content = argv[1], data = argv[2], contact, iconDir;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--dat"))
            datTool = argv[i + 1];
        else if (!std::strcmp(argv[i], "--contact"))
            contact = argv[i + 1];
        else if (!std::strcmp(argv[i], "--icons"))
            iconDir = argv[i + 1];
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "datagen: Allegro did not start\n");
        return 1;
    }
    set_color_depth(32);
    set_color_conversion(COLORCONV_NONE);

    const std::string images = inData(data, dataFiles::ImageFolder), sfx = inData(data, dataFiles::SoundFolder),
                      songs = inData(data, dataFiles::MusicFolder);
    const std::string work = data + "/../.datagen-work-" + std::to_string(getpid());
    if (!makeDir(data) || !makeDir(images) || !makeDir(sfx) || !makeDir(songs) || !makeDir(work))
        return 1;

    // Songs render on their own threads while the pictures are drawn.
    std::vector<std::string> scores;
    if (DIR *d = opendir((content + "/music").c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 6 && n.compare(n.size() - 6, 6, ".score") == 0)
                scores.push_back(content + "/music/" + n);
        }
        closedir(d);
    }
    std::vector<int> songOk(scores.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < scores.size(); ++i)
        threads.emplace_back([&, i] { songOk[i] = music::renderScore(scores[i], songs) ? 1 : 0; });

    bool ok = !scores.empty();
    using namespace pictures;
    SaveMode opaque, masked;
    masked.masked = true;
    masked.matte = rgb(20, 30, 30);
    SaveMode maskedLight = masked;
    maskedLight.matte = rgb(120, 120, 120);

    std::vector<Saved> files = {
        {dataFiles::PieceImage, pieceSprite(), masked},
        {dataFiles::TypeImages[0], typeImage(0), maskedLight},
        {dataFiles::TypeImages[1], typeImage(1), maskedLight},
        {dataFiles::TypeImages[2], typeImage(2), opaque},
        {dataFiles::TypeImages[3], typeImage(3), maskedLight},
        {dataFiles::ChangerMarkImage, changerMark(), masked},
        {dataFiles::PoolFloorImage, poolFloor(), opaque},
        {dataFiles::SurfaceImage, caustics(), masked},
        {dataFiles::HudTileImage, hudTile(), opaque},
        {dataFiles::PointerImage, pointer(), masked},
        {dataFiles::BonusStrips[0], bonusStrip(1), masked},
        {dataFiles::BonusStrips[1], bonusStrip(2), masked},
        {dataFiles::BonusStrips[2], bonusStrip(3), masked},
        {dataFiles::BonusStrips[3], bonusStrip(4), masked},
        {dataFiles::BonusStrips[4], bonusStrip(5), masked},
        {dataFiles::StarsImage, stars(), masked},
        {dataFiles::FireImage, fire(), masked},
        {dataFiles::FluffImage, fluff(), masked},
        {dataFiles::ZipImage, zip(), masked},
        {dataFiles::OptionFrameImage, optionFrame(), masked},
        {dataFiles::SplashCardImage, madeWithAllegro(), opaque},
    };
    for (const char *card :
         {"time_dec", "row_inc", "percent_inc", "time_dec_2", "time_dec_4", "percent_inc_2", "percent_inc_3",
          "row_inc_2", "time_inc", "percent_dec", "bonus_package", "question", "maxed"}) {
        files.push_back({dataFiles::cardImage(card), cardStrip(card), masked});
        files.push_back({dataFiles::largeCardImage(card), cardStrip(card, CardLargeSize), masked});
    }
    // Single pictures for the help pages: pieces as they look in play, first frames of the items.
    const char *pieceNames[] = {"plain", "double", "stone", "changer", "tenfold"};
    for (int t = 1; t <= 5; ++t)
        files.push_back({helpImage(pieceNames[t - 1]), pieceInPlay(t, 0.75f), opaque});
    const char *bonusNames[] = {"clock", "bomb", "bolt", "percent", "ultima"};
    for (int t = 1; t <= 5; ++t)
        files.push_back({helpImage(bonusNames[t - 1]), bonusStrip(t).crop(0, 0, 32, 32), masked});
    for (const char *card : {"question", "time_dec", "percent_inc", "row_inc", "bonus_package"})
        files.push_back({helpImage(card), cardStrip(card).crop(0, 0, 32, 32), masked});
    for (const Saved &s : files)
        if (!saveImage(s.image, data + "/" + s.name, s.mode)) {
            std::fprintf(stderr, "datagen: cannot write %s\n", s.name.c_str());
            ok = false;
        }

    // m.dat: 0, 1 filler badges, 2 spout, 3 splash, 4 title background.
    std::vector<Saved> misc = {{"badge_small.pcx", lilyBadge(32), opaque},
                               {"badge_large.pcx", lilyBadge(64), opaque},
                               {"spout.pcx", spout(), masked},
                               {"splash.pcx", splash(), opaque},
                               {"title.pcx", titleBackground(), opaque}};
    std::vector<Member> miscMembers;
    for (const Saved &s : misc) {
        ok = saveImage(s.image, work + "/" + s.name, s.mode) && ok;
        miscMembers.push_back({"BMP", work + "/" + s.name});
    }
    ok = buildDatafile(data + "/" + dataFiles::MiscDatafile, miscMembers) && ok;

    // bp.dat: 0 the chooser panel, 1 a filler badge.
    Saved panel{"panel.pcx", chooserPanel(), masked};
    ok = saveImage(panel.image, work + "/panel.pcx", masked) && ok;
    ok = buildDatafile(data + "/" + dataFiles::BonusPictureDatafile,
                       {{"BMP", work + "/panel.pcx"}, {"BMP", work + "/badge_small.pcx"}}) &&
         ok;

    // fonts.dat: 0 notes, 1 spare palette, 2 widget font, 3 its palette, 4 main font, 5 its palette,
    // 6 message font, 7 alert palette, 8 heading palette.
    ok = fonts::writeAll(work) && ok;
    ok = writeText(work + "/fonts.txt",
                   "Vividura colour fonts: DejaVu Sans Bold rasterised with FreeType.\n"
                   "Palette indexes: 0 clear, 1+8g+a gradient step g with outline-to-fill a, 129+g shadow.\n") &&
         ok;
    ok = buildDatafile(data + "/" + dataFiles::FontDatafile, {{"DATA", work + "/fonts.txt"},
                                                              {"PAL", work + "/pal_spare.pcx"},
                                                              {"FONT", work + "/widget.pcx"},
                                                              {"PAL", work + "/pal_widget.pcx"},
                                                              {"FONT", work + "/main.pcx"},
                                                              {"PAL", work + "/pal_normal.pcx"},
                                                              {"FONT", work + "/message.pcx"},
                                                              {"PAL", work + "/pal_alert.pcx"},
                                                              {"PAL", work + "/pal_heading.pcx"}}) &&
         ok;

    // s.dat: samples 0..13.
    ok = sounds::writeAll(work) && ok;
    std::vector<Member> samples;
    for (const sounds::Effect &e : sounds::effects())
        samples.push_back({"SAMP", work + "/" + e.file});
    ok = buildDatafile(data + "/" + dataFiles::SoundDatafile, samples) && ok;
    ok = checksums::writeList(data, {dataFiles::MiscDatafile, dataFiles::BonusPictureDatafile, dataFiles::SoundDatafile,
                                     dataFiles::FontDatafile}) &&
         ok;

    ok = help::compile(content, data + "/" + dataFiles::HelpFile) && ok;

    for (std::thread &t : threads)
        t.join();
    for (int s : songOk)
        ok = ok && s;
    // The scores name their own output files; the game opens these two.
    for (const char *song : {dataFiles::PlaySong, dataFiles::MenuSong}) {
        struct stat st;
        if (stat((data + "/" + song).c_str(), &st) != 0) {
            std::fprintf(stderr, "datagen: no score in %s/music writes %s\n", content.c_str(), song);
            ok = false;
        }
    }

    if (!iconDir.empty() && makeDir(iconDir))
        for (int size : {16, 32, 48, 64, 128, 256})
            ok = writePng(appIcon(size), iconDir + "/vividura-" + std::to_string(size) + ".png") && ok;

    if (!contact.empty()) {
        std::vector<SheetEntry> entries;
        for (const Saved &s : files) {
            // The large card strips repeat the small ones; one frame of each shows them.
            const bool large = s.name.size() > 10 && s.name.compare(s.name.size() - 10, 10, "_large.pcx") == 0;
            // The sheet labels each picture by its name inside images/.
            entries.push_back({s.name.substr(std::strlen(dataFiles::ImageFolder)),
                               large ? s.image.crop(0, 0, CardLargeSize, CardLargeSize) : s.image, s.mode});
        }
        for (const Saved &s : misc)
            entries.push_back({"m.dat " + s.name, s.image, s.mode});
        entries.push_back({"bp.dat panel", panel.image, panel.mode});
        // The pieces as the board shows them: each type at three brightnesses, at 52 and 22 pixels.
        Image board(3 * 5 * 56 + 10, 56 + 26 + 10, rgb(20, 60, 80));
        for (int t = 1; t <= 5; ++t)
            for (int b = 0; b < 3; ++b) {
                Image piece = pieceInPlay(t, 0.4f + 0.3f * b);
                int x = ((t - 1) * 3 + b) * 56 + 5;
                board.draw(piece.scaled(52, 52), x, 5);
                board.draw(piece.scaled(22, 22), x + 15, 62);
            }
        entries.push_back({"pieces in play", board, opaque});
        ok = writeContactSheet(entries, work, data, contact) && ok;
    }
    if (!contact.empty()) {
        // The sound effects as WAV files beside the contact sheet, for listening and sox checks.
        std::string review = contact.substr(0, contact.find_last_of('/') + 1) + "review-sounds";
        if (makeDir(review))
            for (const sounds::Effect &e : sounds::effects())
                rename((work + "/" + e.file).c_str(), (review + "/" + e.file).c_str());
    }
    removeTree(work);
    if (!ok) {
        std::fprintf(stderr, "datagen: failed\n");
        return 1;
    }
    return 0;
}
