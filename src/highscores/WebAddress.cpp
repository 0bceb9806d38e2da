/*
 * Defines the address once; the included header gives this const external linkage.
 */
#include "highscores/WebAddress.h"

const char *const webAddress = "https://vividura.example";
