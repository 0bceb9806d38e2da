/*
 * Prepares one process-wide game for the fuzz targets: Allegro without a screen, default settings
 * in the global objects, and a temporary working directory whose data/ holds links to the
 * generated game data. setUpGame changes into that directory, so relative paths used afterwards
 * resolve there. loadGameData builds on it, and writeFile puts each input where the game will look
 * for it.
 */
#include "FuzzSupport.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Game.h"
#include "app/Settings.h"

namespace fuzzing
{

namespace
{

std::string workDir;

std::string gameDir()
{
    const char *fromEnv = std::getenv("VIVIDURA_GAME_DIR");
    return fromEnv && *fromEnv ? fromEnv : VIVIDURA_GAME_DIR;
}

void linkGameData()
{
    mkdir("data", 0755);
    const std::string source = gameDir() + "/data";
    DIR *dir = opendir(source.c_str());
    if (!dir) {
        std::fprintf(stderr, "no game data in %s\n", source.c_str());
        std::abort();
    }
    while (dirent *entry = readdir(dir)) {
        // A linked hsc would let a target's writes go through to the source directory, so that
        // name stays free for a plain file here.
        if (entry->d_name[0] == '.' || !std::strcmp(entry->d_name, "hsc"))
            continue;
        const std::string target = source + "/" + entry->d_name;
        const std::string link = std::string("data/") + entry->d_name;
        if (symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST)
            std::abort();
    }
    closedir(dir);
}

} // namespace

void setUpGame()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    char pattern[] = "/tmp/vividura-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    workDir = pattern;
    if (chdir(workDir.c_str()) != 0)
        std::abort();
    linkGameData();

    install_allegro(SYSTEM_NONE, &errno, atexit);
    // Runs before Allegro's own exit: what the game still holds is freed while bitmaps can be.
    std::atexit([] { game.freeObjects(); });
    // create_bitmap takes the depth current at its call, so this comes before the back buffer is
    // made.
    set_color_depth(32);
    settings = new Settings;
    settings->width = 640;
    settings->height = 480;
    std::strcpy(settings->level, "HIGH");
    settings->wunder_water = strdup("border.pcx");
    settings->wwater_surface = strdup("vortec.pcx");
    settings->online_url = strdup(DefaultOnlineUrl);
    settings->score_key = strdup(DefaultScoreKey);
    game.settings = settings;
    buffer = create_bitmap(settings->width, settings->height);
    tickRate = 60;
}

void loadGameData()
{
    setUpGame();
    if (!game.miscData)
        game.miscData = load_datafile("./data/images/m.dat");
    if (!game.fontData)
        game.loadDatafiles();
}

void writeFile(const char *name, const uint8_t *data, size_t size)
{
    FILE *file = std::fopen(name, "wb");
    if (!file)
        std::abort();
    // An empty input still leaves an empty file, because opening with wb has already truncated it.
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

const std::string &workingDirectory()
{
    return workDir;
}

} // namespace fuzzing
