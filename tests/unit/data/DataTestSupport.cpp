/*
 * Builds paths below the generated game directory and runs the data generator as a child process,
 * waiting for its result.
 */
#include "DataTestSupport.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "HeadlessTest.h"

std::string dataPath(const std::string &relative)
{
    return gameDir() + "/data/" + relative;
}

int runDatagen(const std::string &dataDir)
{
    // The build tree keeps the generator beside the game directory: build/tools/datagen/datagen.
    const std::string exe = gameDir() + "/../tools/datagen/datagen";
    const std::string content = std::string(VIVIDURA_SOURCE_DIR) + "/content";
    pid_t pid = fork();
    if (pid == 0) {
        execl(exe.c_str(), exe.c_str(), content.c_str(), dataDir.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl fails; _exit stops the child from running on as a second test
        // program.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
