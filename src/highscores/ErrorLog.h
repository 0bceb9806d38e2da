#pragma once

// Appends "ERROR:  " + message + newline to "errlog" in the working directory, opening and closing the
// file for each line so that nothing is lost if the game ends; a file that cannot be opened loses
// the line. Safe from the online worker thread.
void errorLog(const char *message);
