#pragma once

#include <string>
#include <vector>

#include "Image.h"

// Every picture of the game, drawn in code. Each function returns the finished picture; the
// caller saves it (and adds it to the contact sheet).
namespace pictures
{

struct Picture {
    std::string name; // file name under data/images (or a datafile member)
    Image image;
    SaveMode mode;
};

// Pieces.
Image pieceSprite();       // flonket_piece.pcx, 38 x 40, painted at (13, 12) of a type image
Image typeImage(int type); // 0 plain (flonket8), 1 double (flonket10), 2 stone (flonket3), 3 tenfold (flonket9)
Image pieceInPlay(int type, float brightness); // piece type 1..5 as the board paints it (help pages)
Image changerMark();                           // flonket_changer.pcx, 64 x 64, laid over a changer whatever it shows

// Water.
Image poolFloor(); // border.pcx, 400 x 400
Image caustics();  // vortec.pcx, 400 x 400, mask between the highlights
Image hudTile();   // back2.pcx, seamless tile

// Icons.
Image pointer();            // mouse.bmp
Image bonusStrip(int type); // 1 clock .. 5 ultima, 32 x 32 frames
// Card strips by file stem (time_dec, question, maxed ...), frames of size x size: 32 on the panel,
// CardLargeSize for the card that grows in the middle of the screen when it is taken.
Image cardStrip(const std::string &name, int size = 32);
const int CardLargeSize = 300;
Image stars();       // stars.pcx, 4 frames 16 x 16
Image fire();        // fire.bmp, 4 frames 16 x 16
Image fluff();       // fluff.bmp, 8 x 8
Image zip();         // zip.bmp, 8 x 8
Image optionFrame(); // option.pcx, 60 x 60 nine-slice

// Scenes.
Image madeWithAllegro(); // allegro.pcx, 640 x 480
Image splash();          // m.dat object 3, 640 x 480
Image titleBackground(); // m.dat object 4, 640 x 480
Image spout();           // m.dat object 2
Image chooserPanel();    // bp.dat object 0, 400 x 400
Image appIcon(int size); // desktop icon

// Filler objects of the datafiles (real pictures at indexes the game does not use).
Image lilyBadge(int size);

} // namespace pictures
