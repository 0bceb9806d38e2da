#pragma once

#include <string>
#include <vector>

#include "Image.h"

struct SheetEntry {
    std::string name;
    Image image;
    SaveMode mode;
};

// Lays every picture out on one review sheet, small ones magnified, each with its name, the
// colour fonts with their palettes below them, and saves it (PCX).
bool writeContactSheet(const std::vector<SheetEntry> &entries, const std::string &workDir, const std::string &dataDir,
                       const std::string &path);
