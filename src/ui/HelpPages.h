#pragma once

#include <memory>

class Option;

// Reads the help and credits pages from their file of tagged records and turns each record into a
// widget. The file comes from outside the program: the reader reads only whole fields, never writes
// beyond a field or a slot, and keeps every record it could read completely.
class HelpPages
{
  public:
    static const int TagSize = 1024;
    static const int TextSize = 1024;
    static const int ItemFieldSize = 100;
    static const int MaxItems = 3;
    // Widgets beyond these bounds could not be drawn on any screen (or even allocated); such records
    // are skipped and their slot stays empty.
    static const int MaxWidgetSize = 4096;
    static const int MaxPosition = 100000;

    // Fills slots[first] .. slots[end - 1] in file order, one slot per record, and stops when the
    // slots run out. Returns the number of records read (widgets made plus slots left empty).
    int load(const char *path, std::unique_ptr<Option> *slots, int first, int end);
};
