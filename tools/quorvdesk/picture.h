#ifndef QUORVDESK_PICTURE_H
#define QUORVDESK_PICTURE_H
/*
 * The canvas as the platform would draw it, in a PNG file: the other backend
 * of the one layout beside the terminal. Each cell is kCellWidth by
 * kCellHeight pixels in the platform's palette (grey ground, black text,
 * white and black edges, blue title bars and highlights), the text in the
 * ROM font's shape (Debian's fonts-amiga), drawn with cairo.
 */
#include "canvas.h"

#include <string>

namespace qd {

/* Where pictures can be drawn (cairo and the font were found when built). */
bool PicturesBuilt();
/* False with *why when the file cannot be drawn or written. */
bool WritePicture(const Canvas& canvas, const std::string& path, std::string* why);

} // namespace qd

#endif
