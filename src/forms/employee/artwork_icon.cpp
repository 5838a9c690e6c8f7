#include "forms/employee/artwork.h"
#include "forms/employee/artwork_canvas.h"

namespace employee::artwork {

// An emblem: a white ring around a white diamond, with a white bar beneath, on a blue ground
// that darkens towards the bottom.
pictures::Pixels drawIcon() {
    Canvas canvas(50, 50);
    cairo_t* cr = canvas.cr();
    const Colour white = rgb(0xFFFFFF);

    canvas.verticalGradient(0, 0, 50, 50, rgb(0x2F7BE0), rgb(0x1646A8));

    cairo_new_sub_path(cr);
    cairo_arc(cr, 25, 22, 15, 0, 2 * 3.14159265358979323846);
    canvas.setColour(white);
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);

    cairo_move_to(cr, 25, 12.5);
    cairo_line_to(cr, 33.5, 22);
    cairo_line_to(cr, 25, 31.5);
    cairo_line_to(cr, 16.5, 22);
    cairo_close_path(cr);
    canvas.setColour(white);
    cairo_fill(cr);

    canvas.fillRoundedRect(10, 41, 30, 4, 2, white);
    return canvas.pixels();
}

} // namespace employee::artwork
