#pragma once
// The names of the files in data/, shared by the game, which opens them, and tools/datagen, which
// writes them. Every name is relative to data/; the game opens dataPath(name). Plain C++, no
// Allegro, so the generator can include it as it is.
#include <cstddef>
#include <string>

namespace dataFiles
{

// A path put together at compile time, so that a fixed path is a constant with no start-up order.
template <std::size_t Size> struct FixedPath {
    char text[Size];
};

template <std::size_t A, std::size_t B>
constexpr FixedPath<A + B - 1> join(const char (&head)[A], const char (&tail)[B])
{
    FixedPath<A + B - 1> path{};
    for (std::size_t i = 0; i + 1 < A; ++i)
        path.text[i] = head[i];
    for (std::size_t i = 0; i < B; ++i)
        path.text[A - 1 + i] = tail[i];
    return path;
}

// Where the game finds data/: relative to the working directory it runs in.
constexpr const char Folder[] = "./data";
inline constexpr FixedPath<sizeof(Folder) + 1> RootPath = join(Folder, "/");
constexpr const char *Root = RootPath.text;

// Folders inside data/.
constexpr const char ImageFolder[] = "images/";
constexpr const char SoundFolder[] = "sfx/";
constexpr const char MusicFolder[] = "music/";

// Datafiles, whose objects the game addresses by index.
constexpr const char MiscDatafile[] = "images/m.dat";
constexpr const char BonusPictureDatafile[] = "images/bp.dat";
constexpr const char SoundDatafile[] = "sfx/s.dat";
constexpr const char FontDatafile[] = "fonts.dat";
// The sizes and checksums of the four datafiles, written by the generator, checked at start-up.
constexpr const char ChecksumList[] = "datafiles.crc";
// The help and credits pages.
constexpr const char HelpFile[] = "pf_help.dat";

// Pictures of the board and its pieces.
constexpr const char PieceImage[] = "images/flonket_piece.pcx";
constexpr const char ChangerMarkImage[] = "images/flonket_changer.pcx";
// One picture per piece colour type; the third, the stone, is drawn opaque.
constexpr int TypeImageCount = 4;
constexpr const char *const TypeImages[TypeImageCount] = {"images/flonket8.pcx", "images/flonket10.pcx",
                                                          "images/flonket3.pcx", "images/flonket9.pcx"};
// The animation strips of the bonus items, indexed by bonus type less one.
constexpr int BonusStripCount = 5;
constexpr const char *const BonusStrips[BonusStripCount] = {"images/clock.pcx", "images/bomb.pcx", "images/bolt.pcx",
                                                            "images/percent.pcx", "images/ultima.pcx"};

// The pool: the floor under the water (also the frame of the board) and the caustic surface.
constexpr const char PoolFloorImage[] = "images/border.pcx";
constexpr const char SurfaceImage[] = "images/vortec.pcx";
constexpr const char HudTileImage[] = "images/back2.pcx";
constexpr const char PointerImage[] = "images/mouse.bmp";
constexpr const char OptionFrameImage[] = "images/option.pcx";
constexpr const char SplashCardImage[] = "images/allegro.pcx";

// Particle pictures.
constexpr const char StarsImage[] = "images/stars.pcx";
constexpr const char FireImage[] = "images/fire.bmp";
constexpr const char FluffImage[] = "images/fluff.bmp";
constexpr const char ZipImage[] = "images/zip.bmp";

// A picture's name inside images/, as config.ini names the water pictures.
constexpr const char *nameInImages(const char *image)
{
    return image + sizeof(ImageFolder) - 1;
}

// Card strips are "images/<stem>.pcx", and drawn large "images/<stem>_large.pcx".
inline std::string cardImage(const char *stem)
{
    return std::string(ImageFolder) + stem + ".pcx";
}
inline std::string largeCardImage(const char *stem)
{
    return std::string(ImageFolder) + stem + "_large.pcx";
}

// The two songs.
constexpr const char PlaySong[] = "music/Right On!.ogg";
constexpr const char MenuSong[] = "music/FlonketMe.ogg";

// The local high-score table, and the name pattern of the temporary file a save writes first.
constexpr const char ScoreFile[] = "hsc";
constexpr const char ScoreTemporary[] = "hsc.XXXXXX";

// The path the game opens for a name relative to data/.
inline std::string dataPath(const std::string &name)
{
    return Root + name;
}

// The same as constants, for the paths kept for the whole run.
inline constexpr auto ChecksumListPath = join(RootPath.text, ChecksumList);
inline constexpr auto ScoreFilePath = join(RootPath.text, ScoreFile);
inline constexpr auto ScoreTemporaryPath = join(RootPath.text, ScoreTemporary);

} // namespace dataFiles
