#ifndef QVSCREEN_SURFACE_H
#define QVSCREEN_SURFACE_H
/*
 * A cairo image surface (24-bit RGB) of one size with its drawing context,
 * made again only when another size is asked for; shapes drawn without
 * smoothing, every pixel whole. The pixel screen draws on one, and a backend
 * its own text beside the screen on another.
 */
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qs {

struct Surface {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 0, height = 0;

    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface() { Release(); }

    void Release()
    {
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
    }
    /* True when made anew (it holds nothing yet then); at least 1x1. */
    bool Make(int w, int h)
    {
        if (surface && w == width && h == height)
            return false;
        Release();
        width = std::max(1, w);
        height = std::max(1, h);
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        return true;
    }
    /* The pen, 0xRRGGBB. */
    void Pen(uint32_t c) const
    {
        cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    }
    /* The box x, y, w, h of the surface (cut to it) into 32-bit pixels in rows
     * pitch bytes apart, dx, dy from where it lies. */
    void CopyTo(uint8_t* rows, int pitch, int x, int y, int w, int h, int dx = 0, int dy = 0) const
    {
        const int x0 = std::max(0, x), x1 = std::min(width, x + w);
        const int y0 = std::max(0, y), y1 = std::min(height, y + h);
        if (!surface || x0 >= x1 || y0 >= y1)
            return;
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int r = y0; r < y1; ++r)
            std::memcpy(rows + static_cast<std::ptrdiff_t>(r + dy) * pitch + (x0 + dx) * 4,
                        data + static_cast<std::ptrdiff_t>(r) * stride + x0 * 4, static_cast<std::size_t>(x1 - x0) * 4);
    }
};

} // namespace qs

#endif
