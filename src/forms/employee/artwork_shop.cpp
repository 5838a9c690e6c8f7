#include "forms/employee/artwork.h"
#include "forms/employee/artwork_canvas.h"

#include <cmath>
#include <string>

namespace employee::artwork {

namespace {

constexpr double kPi = 3.14159265358979323846;
const Colour kGreen = rgb(0x2F5D50);
const Colour kDeepGreen = rgb(0x1E3D34);
const Colour kCream = rgb(0xF7F3EC);
const Colour kInk = rgb(0x2B2B2B);
const Colour kGrey = rgb(0x777777);
const Colour kOrange = rgb(0xE07A2F);
const Colour kWhite = rgb(0xFFFFFF);

void leafLogo(Canvas& c, double x, double y) {
    cairo_t* cr = c.cr();
    c.fillCircle(x + 22, y + 22, 22, kGreen);
    cairo_move_to(cr, x + 12, y + 32);
    cairo_curve_to(cr, x + 10, y + 16, x + 22, y + 8, x + 34, y + 10);
    cairo_curve_to(cr, x + 34, y + 24, x + 26, y + 34, x + 12, y + 32);
    c.setColour(rgb(0xCFE3B5));
    cairo_fill(cr);
    c.line(x + 12, y + 32, x + 28, y + 16, kGreen, 1.5);
}

void topStrip(Canvas& c) {
    c.fillRect(0, 0, 996, 28, kDeepGreen);
    const Font small{11};
    c.text(24, 18,
           "Free delivery on orders over \u20AC50  \u00B7  30-day returns  \u00B7  "
           "Gift wrapping available",
           small, rgb(0xE6EFE9));
    c.text(972, 18, "Help   |   Track order   |   Sign in", small, rgb(0xE6EFE9), Align::Right);
}

void header(Canvas& c) {
    cairo_t* cr = c.cr();
    c.fillRect(0, 28, 996, 72, kWhite);
    leafLogo(c, 24, 42);
    c.text(78, 70, "Maple & Moss", Font{28, true}, kDeepGreen);
    c.text(80, 88, "HOME \u00B7 KITCHEN \u00B7 GARDEN", Font{9}, kGrey);

    // Search box.
    c.fillRoundedRect(380, 48, 340, 34, 17, rgb(0xF1F1F1));
    c.roundedRectPath(380.5, 48.5, 339, 33, 16.5);
    c.setColour(rgb(0xCCCCCC));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    c.text(400, 70, "Search for cushions, mugs, lamps\u2026", Font{12}, rgb(0x999999));
    cairo_new_sub_path(cr);
    cairo_arc(cr, 695, 63, 7, 0, 2 * kPi);
    c.setColour(kGreen);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    c.line(700, 68, 706, 74, kGreen, 2.5);

    // Account and basket.
    c.fillCircle(790, 58, 7, kInk);
    cairo_arc(cr, 790, 78, 12, kPi, 2 * kPi);
    cairo_fill(cr);
    c.text(790, 94, "Account", Font{10}, kInk, Align::Centre);
    cairo_move_to(cr, 860, 54);
    cairo_line_to(cr, 890, 54);
    cairo_line_to(cr, 886, 78);
    cairo_line_to(cr, 864, 78);
    cairo_close_path(cr);
    c.setColour(kInk);
    cairo_fill(cr);
    c.fillCircle(892, 52, 9, kOrange);
    c.text(892, 56, "3", Font{11, true}, kWhite, Align::Centre);
    c.text(875, 94, "Basket", Font{10}, kInk, Align::Centre);
    c.text(972, 74, "\u20AC86.70", Font{14, true}, kInk, Align::Right);
    c.fillRect(0, 99, 996, 1, rgb(0xE2E2E2));
}

void navigation(Canvas& c) {
    c.fillRect(0, 100, 996, 42, kGreen);
    const char* items[] = {"New In",   "Living", "Kitchen",     "Bedroom", "Garden",
                           "Lighting", "Gifts",  "Inspiration", "Sale"};
    double x = 24;
    for (int i = 0; i < 9; ++i) {
        const Font font{14, i == 0 || i == 8};
        c.text(x, 127, items[i], font, i == 8 ? rgb(0xFFC08A) : kWhite);
        x += c.textWidth(items[i], font) + 38;
    }
    c.fillRect(24, 137, c.textWidth("New In", Font{14, true}), 3, rgb(0xFFC08A));
}

// The banner: a sunlit room, as a photograph would show it, with the season's offer.
void banner(Canvas& c) {
    cairo_t* cr = c.cr();
    const double x = 0, y = 142, w = 996, h = 288;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);

    // Wall with warm light falling from the window on the right.
    cairo_pattern_t* wall = cairo_pattern_create_radial(760, y + 60, 20, 760, y + 60, 640);
    cairo_pattern_add_color_stop_rgb(wall, 0, 1.0, 0.93, 0.80);
    cairo_pattern_add_color_stop_rgb(wall, 1, 0.62, 0.50, 0.40);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source(cr, wall);
    cairo_fill(cr);
    cairo_pattern_destroy(wall);

    // Window with panes and the sky behind.
    c.verticalGradient(690, y + 24, 200, 170, rgb(0x9CC8EE), rgb(0xE9F2F7));
    for (int i = 0; i < 3; ++i)
        c.fillRect(690 + i * 100 - 4, y + 24, 8, 170, rgb(0xF4EEE4));
    c.fillRect(686, y + 104, 208, 8, rgb(0xF4EEE4));
    c.fillRect(686, y + 20, 208, 8, rgb(0xF4EEE4));
    c.fillRect(680, y + 190, 220, 10, rgb(0xE8DFD2));
    // Light falling across the floor.
    cairo_move_to(cr, 690, y + 200);
    cairo_line_to(cr, 890, y + 200);
    cairo_line_to(cr, 760, y + h);
    cairo_line_to(cr, 420, y + h);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 0.97, 0.85, 0.35);
    cairo_fill(cr);

    // Floor boards.
    c.verticalGradient(x, y + 236, w, h - 236, rgb(0x9A6A45), rgb(0x6E4A30));
    for (int i = 0; i < 14; ++i)
        c.line(i * 78 - 20, y + 236, i * 90 - 160, y + h, rgb(0x5E3E28), 1);

    // Floor lamp behind the sofa.
    c.line(400, y + 70, 400, y + 240, rgb(0x3A3A3A), 3);
    cairo_move_to(cr, 370, y + 80);
    cairo_line_to(cr, 430, y + 80);
    cairo_line_to(cr, 416, y + 40);
    cairo_line_to(cr, 384, y + 40);
    cairo_close_path(cr);
    c.setColour(rgb(0xF3E3C3));
    cairo_fill(cr);
    // Sofa.
    c.fillRoundedRect(430, y + 120, 250, 90, 14, rgb(0x5B7F73));
    c.fillRoundedRect(410, y + 160, 290, 70, 16, rgb(0x4E7266));
    c.fillRoundedRect(440, y + 150, 110, 40, 10, rgb(0x6C9184));
    c.fillRoundedRect(560, y + 150, 110, 40, 10, rgb(0x6C9184));
    c.fillRoundedRect(452, y + 128, 60, 42, 10, rgb(0xE9B872)); // cushion
    c.fillRoundedRect(606, y + 128, 60, 42, 10, rgb(0xD9D2C5));
    c.fillRect(430, y + 228, 8, 16, rgb(0x3B2A1E));
    c.fillRect(672, y + 228, 8, 16, rgb(0x3B2A1E));

    // A plant by the window.
    c.fillRoundedRect(915, y + 200, 50, 44, 6, rgb(0xC8693F));
    for (int i = 0; i < 9; ++i) {
        const double angle = -kPi / 2 + (i - 4) * 0.28;
        cairo_save(cr);
        cairo_translate(cr, 940, y + 202);
        cairo_rotate(cr, angle);
        cairo_scale(cr, 1, 0.32);
        cairo_arc(cr, 42, 0, 42, 0, 2 * kPi);
        cairo_restore(cr);
        c.setColour(mix(rgb(0x2E6B3A), rgb(0x5FA060), (i % 3) / 2.0));
        cairo_fill(cr);
    }
    c.addGrain(int(x), int(y), int(w), int(h), 16, 6, 0x5EED0001);

    // The offer, on a soft panel.
    cairo_set_source_rgba(cr, 0.12, 0.24, 0.20, 0.78);
    c.roundedRectPath(40, y + 40, 330, 200, 10);
    cairo_fill(cr);
    c.text(64, y + 84, "AUTUMN COLLECTION", Font{13, true}, rgb(0xFFC08A));
    c.text(64, y + 124, "Warm textures", Font{30, true}, kWhite);
    c.text(64, y + 158, "for cosy evenings", Font{30, true}, kWhite);
    c.text(64, y + 186, "Up to 30% off throws, cushions and lamps", Font{12}, rgb(0xE6EFE9));
    c.fillRoundedRect(64, y + 200, 124, 30, 15, kOrange);
    c.text(126, y + 220, "Shop now", Font{13, true}, kWhite, Align::Centre);
    cairo_restore(cr);
}

// One product as photographed on a soft background.
void productPhoto(Canvas& c, double x, double y, double w, double h, int kind) {
    cairo_t* cr = c.cr();
    const Colour backgrounds[] = {rgb(0xEDE6DA), rgb(0xDDE7E3), rgb(0xF0E2D8), rgb(0xE3E3EA),
                                  rgb(0xE6EBDD), rgb(0xF2ECE0), rgb(0xE9E0E6), rgb(0xDFE6EE)};
    const Colour back = backgrounds[kind % 8];
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    c.verticalGradient(x, y, w, h, mix(back, kWhite, 0.5), mix(back, rgb(0x000000), 0.12));
    const double cx = x + w / 2, base = y + h - 18;
    // Soft shadow under the object.
    cairo_save(cr);
    cairo_translate(cr, cx, base);
    cairo_scale(cr, 1, 0.18);
    cairo_arc(cr, 0, 0, 56, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.16);
    cairo_fill(cr);

    switch (kind) {
    case 0: { // mug
        c.fillRoundedRect(cx - 32, base - 74, 64, 74, 8, rgb(0x3F6E8C));
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + 34, base - 38, 16, -kPi / 2, kPi / 2);
        c.setColour(rgb(0x3F6E8C));
        cairo_set_line_width(cr, 8);
        cairo_stroke(cr);
        c.fillRect(cx - 32, base - 74, 64, 8, rgb(0xF2EEE6));
        break;
    }
    case 1: // table lamp
        c.fillRect(cx - 3, base - 56, 6, 48, rgb(0x8C7A5B));
        c.fillRoundedRect(cx - 26, base - 12, 52, 12, 5, rgb(0x6B5B43));
        cairo_move_to(cr, cx - 38, base - 54);
        cairo_line_to(cr, cx + 38, base - 54);
        cairo_line_to(cr, cx + 26, base - 94);
        cairo_line_to(cr, cx - 26, base - 94);
        cairo_close_path(cr);
        c.setColour(rgb(0xF5E6C8));
        cairo_fill(cr);
        break;
    case 2: // cushion with a woven pattern
        c.fillRoundedRect(cx - 52, base - 90, 104, 90, 18, rgb(0xC96A4A));
        for (int i = 1; i < 6; ++i) {
            c.line(cx - 48, base - 90 + i * 15, cx + 48, base - 90 + i * 15, rgb(0xE7A07F), 2);
            c.line(cx - 52 + i * 17, base - 86, cx - 52 + i * 17, base - 4, rgb(0xA9523A), 1.5);
        }
        break;
    case 3: // vase with flowers
        c.fillRoundedRect(cx - 18, base - 64, 36, 64, 14, rgb(0x6A7FA8));
        for (int i = 0; i < 5; ++i) {
            const double fx = cx - 28 + i * 14, fy = base - 80 - (i % 2) * 12;
            c.line(cx, base - 60, fx, fy, rgb(0x4C7A3A), 2);
            c.fillCircle(fx, fy, 8, i % 2 ? rgb(0xF2C14E) : rgb(0xE06C75));
        }
        break;
    case 4: // potted plant
        cairo_move_to(cr, cx - 30, base - 46);
        cairo_line_to(cr, cx + 30, base - 46);
        cairo_line_to(cr, cx + 22, base);
        cairo_line_to(cr, cx - 22, base);
        cairo_close_path(cr);
        c.setColour(rgb(0xB8643D));
        cairo_fill(cr);
        for (int i = 0; i < 7; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx, base - 48);
            cairo_rotate(cr, -kPi / 2 + (i - 3) * 0.35);
            cairo_scale(cr, 1, 0.3);
            cairo_arc(cr, 36, 0, 36, 0, 2 * kPi);
            cairo_restore(cr);
            c.setColour(mix(rgb(0x2F6B3F), rgb(0x7DB36A), (i % 3) / 2.0));
            cairo_fill(cr);
        }
        break;
    case 5: // folded throw
        for (int i = 0; i < 4; ++i)
            c.fillRoundedRect(cx - 56 + i * 2, base - 24 - i * 22, 112, 24, 8,
                              i % 2 ? rgb(0xD8C3A5) : rgb(0x8E6E53));
        break;
    case 6: // candles
        for (int i = 0; i < 3; ++i) {
            const double bx = cx - 44 + i * 34, top = base - 40 - i * 18;
            c.fillRoundedRect(bx, top, 26, base - top, 4, rgb(0xF4EFE6));
            c.line(bx + 13, top, bx + 13, top - 6, kInk, 1.5);
            cairo_save(cr);
            cairo_translate(cr, bx + 13, top - 12);
            cairo_scale(cr, 0.6, 1);
            cairo_arc(cr, 0, 0, 6, 0, 2 * kPi);
            cairo_restore(cr);
            c.setColour(rgb(0xF6B845));
            cairo_fill(cr);
        }
        break;
    default: // wooden chair
        c.fillRect(cx - 26, base - 98, 7, 98, rgb(0x9B6B43));
        c.fillRect(cx + 19, base - 98, 7, 98, rgb(0x9B6B43));
        for (int i = 0; i < 3; ++i)
            c.fillRect(cx - 26, base - 96 + i * 13, 52, 5, rgb(0xB07D52));
        c.fillRect(cx - 32, base - 48, 64, 9, rgb(0x8A5C38));
        c.fillRect(cx - 30, base - 39, 6, 39, rgb(0x7A5032));
        c.fillRect(cx + 24, base - 39, 6, 39, rgb(0x7A5032));
        break;
    }
    cairo_restore(cr);
    c.addGrain(int(x), int(y), int(w), int(h), 16, 6, 0x5EED0100u + unsigned(kind));
}

void stars(Canvas& c, double x, double y, int filled) {
    cairo_t* cr = c.cr();
    for (int s = 0; s < 5; ++s) {
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 ? 2.6 : 6;
            const double angle = -kPi / 2 + i * kPi / 5;
            const double px = x + s * 14 + radius * std::cos(angle);
            const double py = y + radius * std::sin(angle);
            if (i == 0)
                cairo_move_to(cr, px, py);
            else
                cairo_line_to(cr, px, py);
        }
        cairo_close_path(cr);
        c.setColour(s < filled ? rgb(0xF2A93B) : rgb(0xD6D6D6));
        cairo_fill(cr);
    }
}

struct Product {
    const char* name;
    const char* price;
    const char* oldPrice; // empty when not reduced
    int rating;
    int reviews;
};

void productTile(Canvas& c, double x, double y, double w, const Product& p, int kind) {
    c.fillRect(x, y, w, 196, kWhite);
    c.strokeRect(x, y, w, 196, rgb(0xE4E0D8));
    productPhoto(c, x + 1, y + 1, w - 2, 124, kind);
    if (p.oldPrice[0]) {
        c.fillRoundedRect(x + 10, y + 10, 46, 20, 10, kOrange);
        c.text(x + 33, y + 24, "-20%", Font{11, true}, kWhite, Align::Centre);
    }
    c.text(x + 12, y + 146, p.name, Font{13}, kInk);
    stars(c, x + 18, y + 160, p.rating);
    std::string reviews = "(";
    reviews += std::to_string(p.reviews);
    reviews += ")";
    c.text(x + 86, y + 164, reviews, Font{10}, kGrey);
    c.text(x + 12, y + 186, p.price, Font{15, true}, p.oldPrice[0] ? kOrange : kInk);
    if (p.oldPrice[0]) {
        const double px = x + 20 + c.textWidth(p.price, Font{15, true});
        c.text(px, y + 186, p.oldPrice, Font{11}, kGrey);
        c.line(px, y + 182, px + c.textWidth(p.oldPrice, Font{11}), y + 182, kGrey, 1);
    }
    // Add-to-basket button.
    c.fillRoundedRect(x + w - 44, y + 166, 32, 26, 6, kGreen);
    c.line(x + w - 28, y + 172, x + w - 28, y + 186, kWhite, 2);
    c.line(x + w - 35, y + 179, x + w - 21, y + 179, kWhite, 2);
}

void products(Canvas& c) {
    c.text(24, 462, "Bestsellers this week", Font{20, true}, kInk);
    c.text(972, 462, "View all \u2192", Font{13}, kGreen, Align::Right);
    const Product items[] = {
        {"Stoneware Mug, Fjord Blue", "\u20AC14.90", "", 5, 214},
        {"Linen Table Lamp", "\u20AC59.00", "", 4, 87},
        {"Woven Cushion, Terracotta", "\u20AC23.92", "\u20AC29.90", 5, 153},
        {"Ceramic Bud Vase", "\u20AC19.50", "", 4, 62},
        {"Monstera in Clay Pot", "\u20AC34.00", "", 5, 198},
        {"Wool Throw, Oat & Walnut", "\u20AC63.92", "\u20AC79.90", 4, 121},
        {"Soy Candle Trio", "\u20AC21.00", "", 5, 340},
        {"Oak Spindle Chair", "\u20AC129.00", "", 4, 45},
    };
    const double w = 222, gap = 20;
    for (int i = 0; i < 8; ++i) {
        const double x = 24 + (i % 4) * (w + gap);
        const double y = 478 + (i / 4) * 208;
        productTile(c, x, y, w, items[i], i);
    }
}

void footer(Canvas& c) {
    c.fillRect(0, 898, 996, 52, kDeepGreen);
    const Font font{11};
    const Colour light = rgb(0xC9D8D0);
    c.text(24, 920,
           "Customer service   \u00B7   Delivery & returns   \u00B7   Store finder   "
           "\u00B7   Gift cards   \u00B7   About us",
           font, light);
    c.text(24, 938, "\u00A9 Maple & Moss Ltd.  All prices include VAT.", Font{10}, light);
    c.text(972, 920, "Join our newsletter for 10% off", Font{11, true}, kWhite, Align::Right);
    c.text(972, 938, "Visa  \u00B7  Mastercard  \u00B7  PayPal", Font{10}, light, Align::Right);
}

} // namespace

pictures::Pixels drawShopPage() {
    Canvas canvas(996, 950);
    canvas.fillRect(0, 0, 996, 950, kCream);
    topStrip(canvas);
    header(canvas);
    navigation(canvas);
    banner(canvas);
    products(canvas);
    footer(canvas);
    return canvas.pixels();
}

} // namespace employee::artwork
