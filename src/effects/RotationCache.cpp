/*
 * Keeps a fixed set of bitmaps per picture and redraws one only when the wanted angle differs from
 * the one it holds. The bitmaps stay the property of the cache. A caller must draw a returned
 * bitmap before asking for another angle, which may overwrite it.
 */
#include "effects/RotationCache.h"

#include <allegro.h>

#include "app/Resources.h"

RotationCache::~RotationCache()
{
    destroy();
}

void RotationCache::create(int pictureCount, int width, int height)
{
    destroy();
    // An emitter loaded with 0 frames still uses index 0, so one picture is the minimum.
    pictures = pictureCount > 0 ? pictureCount : 1;
    slots.resize(static_cast<size_t>(pictures) * SlotsPerPicture);
    for (Slot &slot : slots)
        slot.bitmap = createBitmapChecked(width, height);
}

void RotationCache::destroy()
{
    for (Slot &slot : slots) {
        if (slot.bitmap)
            destroy_bitmap(slot.bitmap);
    }
    slots.clear();
    pictures = 0;
}

BITMAP *RotationCache::turned(BITMAP *picture, int index, int angle)
{
    if (index < 0 || index >= pictures)
        return nullptr;
    const BITMAP *first = slots[static_cast<size_t>(index) * SlotsPerPicture].bitmap;
    // The caller turns a picture of another size or depth itself.
    if (picture->w != first->w || picture->h != first->h ||
        bitmap_color_depth(picture) != bitmap_color_depth(const_cast<BITMAP *>(first)))
        return nullptr;
    // The whole-step part of the angle picks the slot; the slot remembers the exact angle it holds.
    Slot &slot = slots[static_cast<size_t>(index) * SlotsPerPicture +
                       static_cast<size_t>((angle >> 16) & (SlotsPerPicture - 1))];
    // Steps 64 and 72 both pick slot 0, so the exact angle must be compared.
    if (!slot.made || slot.angle != angle) {
        clear_to_color(slot.bitmap, makecol(255, 0, 255));
        rotate_sprite(slot.bitmap, picture, 0, 0, angle);
        slot.angle = angle;
        slot.made = true;
    }
    return slot.bitmap;
}
