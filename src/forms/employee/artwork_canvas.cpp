/*
 * Wraps a cairo RGB24 image surface and its context in Canvas, which owns both and frees them in
 * its destructor, with copying deleted. The constructor fixes the font and antialias options and
 * paints the surface white. Each drawing method then builds a path, sets the source colour and
 * fills or strokes it. addGrain changes the pixel buffer directly between a flush and a mark-dirty
 * call, and pixels() copies the buffer out as three bytes per pixel in red, green, blue order.
 */
#include "forms/employee/artwork_canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace employee::artwork {

Canvas::Canvas(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
      cr_(cairo_create(surface_)) {
    // Both objects are freed before throwing, since no destructor runs when a constructor throws.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        throw std::runtime_error("cannot create a drawing surface");
    }
    // Settings fixed here rather than taken from the machine's font configuration.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_RGB);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
    // Every canvas starts white.
    fillRect(0, 0, width, height, rgb(0xFFFFFF));
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::fillRect(double x, double y, double w, double h, Colour c) {
    cairo_rectangle(cr_, x, y, w, h);
    setColour(c);
    cairo_fill(cr_);
}

void Canvas::strokeRect(double x, double y, double w, double h, Colour c, double lineWidth) {
    // Half-pixel inset so one-pixel lines fall on whole pixels.
    cairo_rectangle(cr_, x + lineWidth / 2, y + lineWidth / 2, w - lineWidth, h - lineWidth);
    setColour(c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

// Builds the outline only, from four quarter arcs clockwise from the top-right corner, and leaves
// the fill to the caller; the new sub-path keeps the first arc from being joined to any current
// point.
void Canvas::roundedRectPath(double x, double y, double w, double h, double radius) {
    const double pi = 3.14159265358979323846;
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - radius, y + radius, radius, -pi / 2, 0);
    cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, pi / 2);
    cairo_arc(cr_, x + radius, y + h - radius, radius, pi / 2, pi);
    cairo_arc(cr_, x + radius, y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr_);
}

void Canvas::fillRoundedRect(double x, double y, double w, double h, double radius, Colour c) {
    roundedRectPath(x, y, w, h, radius);
    setColour(c);
    cairo_fill(cr_);
}

void Canvas::verticalGradient(double x, double y, double w, double h, Colour top, Colour bottom) {
    // Only y varies along the pattern, so the gradient runs from top at y to bottom at y + h
    // across the whole width.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(pattern, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(pattern, 1, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
    // Destroying the pattern drops only this reference; it stays the context's source until the
    // next colour is set.
    cairo_pattern_destroy(pattern);
}

void Canvas::line(double x1, double y1, double x2, double y2, Colour c, double lineWidth) {
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    setColour(c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void Canvas::fillCircle(double cx, double cy, double radius, Colour c) {
    // The new sub-path keeps the circle from starting with a line from the current point.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, radius, 0, 2 * 3.14159265358979323846);
    setColour(c);
    cairo_fill(cr_);
}

void Canvas::useFont(Font font) {
    // The face is fixed by name; only the size and weight vary.
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, font.size);
}

double Canvas::textWidth(const std::string& s, Font font) {
    useFont(font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, s.c_str(), &extents);
    // The advance is how far the pen moves, which alignment needs, rather than the ink bounds.
    // Selecting the font here is also what sets it for text().
    return extents.x_advance;
}

void Canvas::text(double x, double y, const std::string& s, Font font, Colour c, Align align) {
    const double width = textWidth(s, font);
    // Centred text 40 wide at x = 100 starts at 80.
    if (align == Align::Centre) x -= width / 2;
    if (align == Align::Right) x -= width;
    cairo_move_to(cr_, x, y);
    setColour(c);
    cairo_show_text(cr_, s.c_str());
    // Showing text leaves a current point; clearing the path keeps the next drawing from joining
    // to it.
    cairo_new_path(cr_);
}

void Canvas::addGrain(int x, int y, int w, int h, int brightness, int colour, std::uint32_t seed) {
    // Flushing before touching the buffer and marking it dirty after keeps cairo and the direct
    // writes seeing the same pixels.
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // Zero is replaced by 1 because xorshift from 0 yields only 0.
    std::uint32_t state = seed ? seed : 1;
    // xorshift32: a fixed sequence, the same on every machine.
    auto next = [&state](int strength) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Returns a value from -strength to strength: strength 3 gives state % 7 - 3, and strength
        // 0 always gives 0.
        return int(state % unsigned(2 * strength + 1)) - strength;
    };
    // Clipped to the surface, so only the part of the rectangle inside it gets grain.
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width_);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, height_);
    for (int row = y0; row < y1; ++row) {
        auto* pixel = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(row) * stride);
        for (int col = x0; col < x1; ++col) {
            // One offset shared by the three channels varies brightness; each channel then gets
            // its own offset for colour.
            const int common = next(brightness);
            std::uint32_t out = 0;
            // Shifts 0, 8 and 16 are blue, green and red in an RGB24 pixel; the unused top byte is
            // written as 0.
            for (int shift = 0; shift <= 16; shift += 8) {
                const int value = int((pixel[col] >> shift) & 0xFF) + common + next(colour);
                out |= std::uint32_t(std::clamp(value, 0, 255)) << shift;
            }
            pixel[col] = out;
        }
    }
    cairo_surface_mark_dirty(surface_);
}

pictures::Pixels Canvas::pixels() {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    pictures::Pixels out(width_, height_);
    for (int y = 0; y < height_; ++y) {
        // Rows advance by stride, which can be more than 4 times the width.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width_; ++x) {
            std::uint8_t* p = out.at(x, y);
            // Red sits in bits 16 to 23 of each 32-bit pixel, green in 8 to 15 and blue in 0 to 7.
            p[0] = std::uint8_t(row[x] >> 16);
            p[1] = std::uint8_t(row[x] >> 8);
            p[2] = std::uint8_t(row[x]);
        }
    }
    return out;
}

} // namespace employee::artwork

// fontconfig, through which cairo finds the fonts for text, keeps a few small allocations for
// each font face it matched until the process ends, out of the leak checker's sight. Leak
// checking builds are told not to count them; nothing else is suppressed.
#if defined(__SANITIZE_ADDRESS__)
#define EMPLOYEE_ARTWORK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EMPLOYEE_ARTWORK_LEAK_CHECKED 1
#endif
#endif
#ifdef EMPLOYEE_ARTWORK_LEAK_CHECKED
// The leak checker reads this list at start-up; it is defined only when the address sanitizer is
// detected above.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
