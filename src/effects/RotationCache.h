#pragma once

#include <vector>

struct BITMAP;

// Turned copies of an emitter's particle pictures. Particles of one burst spin in step, so a frame
// draws hundreds of them at the same few angles; each turned picture is made once per picture and
// angle and then shared. A slot holds exactly what rotate_sprite makes of the picture on a bitmap of
// its size cleared to the mask colour, so a particle drawn from it looks the same as one turned alone.
// Every slot is made up front: looking a picture up never allocates.
class RotationCache
{
  public:
    // Slots for each picture, chosen by angle; two angles sharing a slot just take turns.
    static constexpr int SlotsPerPicture = 8;

    RotationCache() = default;
    ~RotationCache();
    RotationCache(const RotationCache &) = delete;
    RotationCache &operator=(const RotationCache &) = delete;

    // Frees the slots made before, then makes them for this many pictures of this size.
    void create(int pictures, int width, int height);
    // `picture` turned by the fixed-point `angle`; `index` names the picture (every picture given
    // under one index must be the same).
    BITMAP *turned(BITMAP *picture, int index, int angle);

  private:
    void destroy();

    struct Slot {
        BITMAP *bitmap = nullptr;
        int angle = 0;
        bool made = false;
    };
    std::vector<Slot> slots;
    int pictures = 0;
};
