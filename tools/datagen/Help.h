#pragma once

#include <string>

// Compiles the help and credits pages from content/help/*.page (sorted by file name) into the
// record file the title reads. The page format is described in content/help/README.md.
namespace help
{

bool compile(const std::string &contentDir, const std::string &outPath);

} // namespace help
