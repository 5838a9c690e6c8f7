#pragma once
// A drawing surface for the form's pictures: a cairo image surface with fixed font and
// antialiasing settings, so that the same drawing gives the same pixels on every run.
#include "pictures/pixels.h"

#include <cairo.h>
#include <cstdint>
#include <string>

namespace employee::artwork {

struct Colour {
    double r, g, b;
};

// 0xRRGGBB as a colour.
constexpr Colour rgb(std::uint32_t hex) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}

// Mixes a and b: t = 0 gives a, t = 1 gives b.
constexpr Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

enum class Align { Left, Centre, Right };

struct Font {
    double size = 12;
    bool bold = false;
};

class Canvas {
  public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() { return cr_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void setColour(Colour c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
    void fillRect(double x, double y, double w, double h, Colour c);
    void strokeRect(double x, double y, double w, double h, Colour c, double lineWidth = 1);
    void roundedRectPath(double x, double y, double w, double h, double radius);
    void fillRoundedRect(double x, double y, double w, double h, double radius, Colour c);
    void verticalGradient(double x, double y, double w, double h, Colour top, Colour bottom);
    void line(double x1, double y1, double x2, double y2, Colour c, double lineWidth = 1);
    void fillCircle(double cx, double cy, double radius, Colour c);

    // Text with its baseline at y; x is its left edge, centre or right edge.
    void text(double x, double y, const std::string& s, Font font, Colour c,
              Align align = Align::Left);
    double textWidth(const std::string& s, Font font);

    // Adds grain to a rectangle, as a photograph has: brightness varies by up to
    // `brightness` and each colour by up to `colour` more (0 to 255). The same seed gives the
    // same grain.
    void addGrain(int x, int y, int w, int h, int brightness, int colour, std::uint32_t seed);

    // The pixels drawn so far.
    pictures::Pixels pixels();

  private:
    void useFont(Font font);

    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

} // namespace employee::artwork
