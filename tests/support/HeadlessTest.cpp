/*
 * Gives each test its own working directory on top of one Allegro set-up and one global game
 * shared by the whole process. SetUp creates the directory and links the game data into it, and
 * TearDown steps out and deletes it. Data loaded into the global game stays there for later tests,
 * so the loaders skip what is already present.
 */
#include "HeadlessTest.h"
#include "PlaySettings.h"

#include <allegro.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Game.h"
#include "app/Log.h"
#include "app/Resources.h"
#include "app/Settings.h"

namespace
{

// Empties the directory depth first, since rmdir only removes empty ones. lstat does not follow
// links, so a link to game data is unlinked and the data behind it is left alone.
void removeTree(const std::string &path)
{
    DIR *dir = opendir(path.c_str());
    if (dir) {
        while (dirent *entry = readdir(dir)) {
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
                continue;
            std::string child = path + "/" + entry->d_name;
            struct stat info;
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                removeTree(child);
            else
                unlink(child.c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

} // namespace

std::string gameDir()
{
    const char *fromEnv = std::getenv("VIVIDURA_GAME_DIR");
    // An empty variable counts as unset and falls back to the path compiled in.
    return fromEnv && *fromEnv ? fromEnv : VIVIDURA_GAME_DIR;
}

void ensureHeadlessAllegro()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    install_allegro(SYSTEM_NONE, &errno, atexit);
    // Registered after Allegro's exit, so it runs first: what tests left in the game is freed
    // while Allegro can still free bitmaps.
    std::atexit([] { game.freeObjects(); });
    setFatalExitHook([] { throw FatalExitInTest(); });
    // The depth comes before the back buffer because create_bitmap uses the current colour depth,
    // and the settings come before it because they give its size.
    set_color_depth(32);
    if (!settings)
        settings = makePlaySettings();
    game.settings = settings;
    if (!buffer)
        buffer = create_bitmap(settings->width, settings->height);
    tickRate = 60;
}

void HeadlessTest::SetUp()
{
    ensureHeadlessAllegro();
    char cwd[4096];
    previousDir = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
    char pattern[] = "/tmp/vividura-test-XXXXXX";
    char *made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    workDir = made;
    ASSERT_EQ(chdir(workDir.c_str()), 0);
    mkdir("data", 0755);
    const std::string source = gameDir() + "/data";
    if (DIR *dir = opendir(source.c_str())) {
        while (dirent *entry = readdir(dir)) {
            // With hsc linked, a test writing there would change the generated game data.
            if (entry->d_name[0] == '.' || !std::strcmp(entry->d_name, "hsc"))
                continue;
            // The target has to be absolute: a relative one would be resolved from data/, where
            // the link lies.
            std::string target = source + "/" + entry->d_name;
            std::string link = std::string("data/") + entry->d_name;
            if (symlink(target.c_str(), link.c_str()) != 0)
                ADD_FAILURE() << "cannot link " << link;
        }
        closedir(dir);
    }
    std::ifstream config(std::string(VIVIDURA_SOURCE_DIR) + "/content/config.ini", std::ios::binary);
    if (config) {
        std::ofstream copy("config.ini", std::ios::binary);
        copy << config.rdbuf();
    }
}

void HeadlessTest::TearDown()
{
    // Leaves the directory before deleting it. Either path is still empty if SetUp stopped early,
    // and that step is then skipped.
    if (!previousDir.empty() && chdir(previousDir.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << previousDir;
    if (!workDir.empty())
        removeTree(workDir);
}

void HeadlessTest::loadGameData()
{
    if (!game.miscData)
        game.miscData = load_datafile("./data/images/m.dat");
    if (!game.fontData)
        game.loadDatafiles();
}

void HeadlessTest::bindGameSounds()
{
    loadGameData();
    game.dj.bindGameSounds();
    game.dj.playLog.clear();
}

void HeadlessTest::writeFile(const std::string &name, const std::string &text)
{
    std::ofstream out(name, std::ios::binary);
    out << text;
}

std::string HeadlessTest::readFile(const std::string &name)
{
    // A missing file reads as an empty string, just like an empty one.
    std::ifstream in(name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}
