// Whatever a player writes for the display, water and widget keys of config.ini, the real game starts
// with it, shows its title, plays a level and shuts down. Each value runs in a process of its own (this
// test program started again for one case), so a crash, a hang or a fatal message is seen as such.
#include <allegro.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "HeadlessTest.h"
#include "InputScript.h"
#include "app/Game.h"
#include "app/Settings.h"
#include "board/Board.h"
#include "board/Flonket.h"
#include "ui/Option.h"
#include "ui/Title.h"

// Starts this program again for each awkward config.ini value and has that child process play a
// short game. The parent test builds the cases, keeps up to two children running, hands each its
// case in an environment variable and judges it by exit status and captured output. The child test
// rewrites config.ini, loads the settings, plays from the title through a level, shuts down and
// prints a closing line. The variable decides the role: without it the child test skips, with it
// the parent test skips, so children never start children.
extern char **environ;

namespace
{

// Holds the case as section|key|value.
const char *const CaseVariable = "VIVIDURA_SETTING_CASE";
// Stands for a key taken out of the file, which is a different case from a key with an empty
// value.
const char *const Missing = "<missing>";
// The parent looks for this text because exit status 0 is not enough: a skipped test ends with it
// too.
const char *const PlayedThrough = "played through with the setting";

struct SettingCase {
    std::string section;
    std::string key;
    std::string value;

    std::string describe() const { return section + "." + key + " = " + (value.empty() ? "(empty)" : value); }
};

// Twelve keys with seven values give 84 cases, the modes 10 and the two picture names 6, so 100
// child processes in all.
std::vector<SettingCase> allCases()
{
    // Both ends of a 32-bit int are here, and 1000000000, which fits by itself but overflows once
    // multiplied by three.
    const std::vector<std::string> numbers = {Missing, "", "-5", "-2147483648", "2147483647", "1000000000", "abc"};
    const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
        {"graphics", {"windowed", "scale", "max_fps", "level"}},
        {"water", {"no_water_change", "wwidth", "wheight", "wdamper", "wsmooth", "wclear_init"}},
        {"gui", {"segments", "shade"}},
    };
    std::vector<SettingCase> cases;
    for (const auto &section : keys)
        for (const std::string &key : section.second)
            for (const std::string &value : numbers)
                cases.push_back({section.first, key, value});
    // The mode is several numbers in one value, so it also needs cases with too few of them and
    // with words in their place.
    for (const std::string &mode :
         {std::string(Missing), std::string(""), std::string("-640 -480 32"), std::string("0 0 32"),
          std::string("2147483647 2147483647 32"), std::string("-2147483648 -2147483648 -2147483648"),
          std::string("abc def ghi"), std::string("640 480 8"), std::string("800 600"), std::string("320 240 32")})
        cases.push_back({"graphics", "mode", mode});
    for (const std::string &name :
         {std::string(Missing), std::string(""), std::string("a-name-far-too-long-for-the-path.pcx")}) {
        cases.push_back({"water", "wunder_water", name});
        cases.push_back({"water", "wwater_surface", name});
    }
    return cases;
}

// config.ini with one key of one section set to a value, or taken out.
void applyCase(const SettingCase &setting)
{
    std::ifstream in("config.ini");
    std::stringstream out;
    std::string line, section;
    bool written = false;
    while (std::getline(in, line)) {
        // At a header, section still names the part that just ended. If that was the wanted one
        // and the key never turned up, the key is added here, before the next section begins.
        if (!line.empty() && line[0] == '[') {
            if (section == setting.section && !written && setting.value != Missing) {
                out << setting.key << " = " << setting.value << "\n";
                written = true;
            }
            // For "[water]" the bracket is at index 6, so five characters from index 1 give
            // "water".
            section = line.substr(1, line.find(']') - 1);
        } else if (section == setting.section && line.compare(0, setting.key.size() + 1, setting.key + " ") == 0) {
            // The match includes the space after the key, so a longer key with the same beginning
            // is left alone. For Missing nothing is written and the old line is dropped.
            if (setting.value != Missing)
                out << setting.key << " = " << setting.value << "\n";
            written = true;
            continue;
        }
        out << line << "\n";
    }
    // Reached when the file ended inside the wanted section or never had it.
    if (!written && setting.value != Missing)
        out << "[" << setting.section << "]\n" << setting.key << " = " << setting.value << "\n";
    // The whole text is in memory by now. The next line empties the same file, so the reading has
    // to be finished first.
    in.close();
    std::ofstream("config.ini") << out.str();
}

// Splits at the first two bars and leaves the rest to the value: "gui|shade|" gives an empty
// value. With fewer than two bars it returns false and leaves the setting untouched.
bool parseCase(const char *text, SettingCase &setting)
{
    std::string all = text;
    const size_t first = all.find('|'), second = all.find('|', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    setting = {all.substr(0, first), all.substr(first + 1, second - first - 1), all.substr(second + 1)};
    return true;
}

// One pass of the main loop with one due tick, on the input record the test set.
void step()
{
    ++tickCount;
    inputScript::beginTick();
    game.step();
    framesThisSecond.fetch_add(1);
    game.draw();
}

// Looks on page 0 for the widget with action value 1, the New Game action. The title keeps
// ownership; null when there is no such widget.
Option *newGameButton()
{
    for (const std::unique_ptr<Option> &widget : game.title->widgets)
        if (widget && widget->onPage(0) && widget->value == 1)
            return widget.get();
    return nullptr;
}

struct Child {
    pid_t pid = -1;
    SettingCase setting;
    std::string outputPath;
    std::chrono::steady_clock::time_point started;
};

Child startChild(const SettingCase &setting, const std::string &outputPath)
{
    Child child;
    child.setting = setting;
    child.outputPath = outputPath;
    std::vector<std::string> environment;
    // An inherited case is left out, so the child finds exactly one.
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, CaseVariable, std::strlen(CaseVariable)) != 0)
            environment.push_back(*entry);
    environment.push_back(std::string(CaseVariable) + "=" + setting.section + "|" + setting.key + "|" + setting.value);
    std::vector<char *> envp;
    // The pointers lead into the strings of environment, so they are taken only after the last
    // push_back; growing the vector later would leave them dangling.
    for (std::string &entry : environment)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=SettingValueChild.PlaysThrough";
    char *argv[] = {&self[0], &filter[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the redirection of descriptor 1, so that error output lands in the same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn returns an error number and may leave the pid unspecified on failure, so -1 is
    // set here as the mark the caller tests.
    if (posix_spawn(&child.pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    child.started = std::chrono::steady_clock::now();
    return child;
}

// Keeps failure reports short. The parent also searches this tail for the closing line, so
// whatever the child prints after that line has to stay well under 600 bytes.
std::string tail(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

} // namespace

// The child's part: the start of the game with config.ini as the case leaves it.
class SettingValueChild : public HeadlessTest
{
};

TEST_F(SettingValueChild, PlaysThrough)
{
    const char *text = std::getenv(CaseVariable);
    if (!text)
        GTEST_SKIP() << "runs only as a case of SettingsValues.EveryValueStartsPlaysAndQuits";
    SettingCase setting;
    ASSERT_TRUE(parseCase(text, setting));
    // Has to come before load(), which would otherwise read the file without the case.
    applyCase(setting);
    settings->load();
    game.settings = settings;
    game.miscData = load_datafile("./data/images/m.dat");
    ASSERT_NE(game.miscData, nullptr);
    game.init();
    game.dj.stop();
    game.title->restart();
    inputScript::releaseAll();
    game.input.x = game.input.y = 0.0f;
    for (int i = 0; i < 30; ++i)
        step();

    // New Game, clicked as a player does once the menu stands.
    Option *button = newGameButton();
    ASSERT_NE(button, nullptr);
    game.input.x = static_cast<float>(button->x + button->w / 2);
    game.input.y = static_cast<float>(button->y + button->h / 2);
    // Running out of passes is not an error here; the assertion on the playing state after the
    // click catches it.
    for (int i = 0; i < 300 && game.title->currentPage != 0; ++i)
        step();
    // The button stays down until the level starts, for at most ten passes.
    game.input.buttons = Input::LeftButton;
    for (int i = 0; i < 10 && game.state() != GameState::Playing; ++i)
        step();
    game.input.buttons = 0;
    ASSERT_EQ(game.state(), GameState::Playing);

    // Sweeps over the board; then the level runs out its time.
    const int size = game.board->gridSize();
    // Two passes of the loop for each piece: on a 5 by 5 board the two sweeps take 100 ticks.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < size; ++i)
            for (int j = 0; j < size; ++j) {
                const Flonket *piece = game.board->piece(i, j);
                // Piece positions are relative to the board, so the offset turns them into screen
                // points.
                game.input.x = static_cast<float>(piece->left() + piece->width() / 2 + Board::ScreenOffset);
                game.input.y = static_cast<float>(piece->top() + piece->height() / 2 + Board::ScreenOffset);
                step();
                step();
            }
    // The rest of the level reads the devices as the game does, under the setting being tried; the
    // system pointer rests off the board.
    mouse_x = mouse_y = 5;
    // Ten seconds more than the level allows, so a level that never ends still leaves the loop.
    // Winning sets nextLevelPending and losing changes the state, and either ends it sooner.
    const int levelEnd = tickCount + secondsToTicks(game.levelSeconds + 10);
    while (game.state() == GameState::Playing && !game.nextLevelPending && tickCount < levelEnd) {
        // Only the logic needs every tick; a frame every few ticks keeps the drawing in the run.
        ++tickCount;
        game.update();
        if (tickCount % 8 == 0)
            game.draw();
    }
    EXPECT_NE(game.state(), GameState::TitleMenu);
    // Shut down before the closing line is printed, so a crash in here leaves that line out.
    game.shutdown();
    std::printf("%s %s\n", PlayedThrough, setting.describe().c_str());
    // Output to a file is buffered, and a crash after this point would otherwise lose the line.
    std::fflush(stdout);
}

TEST(SettingsValues, EveryValueStartsPlaysAndQuits)
{
    if (std::getenv(CaseVariable))
        GTEST_SKIP();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/vividura-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string outputDir = pattern;
    const std::vector<SettingCase> cases = allCases();
    // Two at a time, as many as the smallest machine the tests run on has cores.
    const size_t parallel = 2;
    const auto bound = std::chrono::seconds(120);
    std::vector<Child> running;
    std::vector<std::string> failures;
    size_t next = 0;
    while (next < cases.size() || !running.empty()) {
        while (running.size() < parallel && next < cases.size()) {
            running.push_back(startChild(cases[next], outputDir + "/case" + std::to_string(next) + ".txt"));
            // A child that could not start is dropped at once, since there is no process to wait
            // for. The case still counts as done.
            if (running.back().pid < 0) {
                failures.push_back(cases[next].describe() + ": could not start");
                running.pop_back();
            }
            ++next;
        }
        // The index moves on only past a child that is still running; erasing one brings the next
        // into the same place.
        for (size_t i = 0; i < running.size();) {
            Child &child = running[i];
            int status = 0;
            // With WNOHANG the result is 0 while the child runs. Once it has ended, this call also
            // collects it.
            const pid_t done = waitpid(child.pid, &status, WNOHANG);
            if (done == 0 && std::chrono::steady_clock::now() - child.started > bound) {
                kill(child.pid, SIGKILL);
                // A blocking wait, so that the killed child does not stay behind as a zombie.
                waitpid(child.pid, &status, 0);
                failures.push_back(child.setting.describe() + ": still running after 120 s");
            } else if (done == 0) {
                ++i;
                continue;
            } else {
                const std::string output = tail(child.outputPath);
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    failures.push_back(child.setting.describe() + ": " +
                                       (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                            : "exit status " + std::to_string(WEXITSTATUS(status))) +
                                       "\n" + output);
                else if (output.find(PlayedThrough) == std::string::npos)
                    failures.push_back(child.setting.describe() + ": ended before it played through\n" + output);
            }
            // Comes before the erase, which ends the life of the element child refers to.
            unlink(child.outputPath.c_str());
            running.erase(running.begin() + static_cast<long>(i));
        }
        // Keeps the polling from using up a core the children need.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Works only on an empty directory, which is why each finished case removes its output file.
    rmdir(outputDir.c_str());
    // Reported together at the end, so one bad value does not keep the others from being tried.
    for (const std::string &failure : failures)
        ADD_FAILURE() << failure;
}
