#pragma once

#include <string>

// Helpers of the generated-data tests: paths into the generated game directory.
std::string dataPath(const std::string &relative);
// Runs datagen from the build tree into dataDir; returns its exit status.
int runDatagen(const std::string &dataDir);
