#include "forms/employee/artwork.h"
#include "forms/employee/artwork_canvas.h"

#include <string>
#include <vector>

namespace employee::artwork {

namespace {

const Colour kFace = rgb(0xD4D0C8);
const Colour kLight = rgb(0xFFFFFF);
const Colour kShadow = rgb(0x808080);
const Colour kDark = rgb(0x404040);
const Colour kText = rgb(0x000000);
const Font kUiFont{11};

// A raised or sunken three-dimensional edge, as the classic desktop draws its controls.
void bevel(Canvas& c, double x, double y, double w, double h, bool raised) {
    const Colour topLeft = raised ? kLight : kShadow;
    const Colour bottomRight = raised ? kDark : kLight;
    c.fillRect(x, y, w, 1, topLeft);
    c.fillRect(x, y, 1, h, topLeft);
    c.fillRect(x, y + h - 1, w, 1, bottomRight);
    c.fillRect(x + w - 1, y, 1, h, bottomRight);
}

void textBox(Canvas& c, double x, double y, double w, const std::string& value) {
    c.fillRect(x, y, w, 20, kLight);
    bevel(c, x, y, w, 20, false);
    c.fillRect(x + 1, y + 1, w - 2, 1, kDark);
    c.fillRect(x + 1, y + 1, 1, 18, kDark);
    c.text(x + 5, y + 14, value, kUiFont, kText);
}

void desktopIcon(Canvas& c, double x, double y, const std::string& label, int kind) {
    cairo_t* cr = c.cr();
    const double cx = x + 36;
    switch (kind) {
    case 0: // a monitor
        c.fillRoundedRect(cx - 16, y, 32, 24, 2, rgb(0xE8E8E8));
        c.fillRect(cx - 13, y + 3, 26, 17, rgb(0x2A6FD1));
        c.fillRect(cx - 4, y + 24, 8, 5, rgb(0xB0B0B0));
        c.fillRect(cx - 11, y + 29, 22, 3, rgb(0xD0D0D0));
        break;
    case 1: // a folder
        c.fillRoundedRect(cx - 16, y + 2, 14, 8, 2, rgb(0xE0B040));
        c.fillRoundedRect(cx - 16, y + 6, 32, 24, 2, rgb(0xF2C94C));
        c.fillRect(cx - 16, y + 12, 32, 1, rgb(0xD9A82E));
        break;
    case 2: // a globe
        c.fillCircle(cx, y + 16, 15, rgb(0x3A8EDB));
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, y + 16, 15, 0, 6.2831853);
        cairo_move_to(cr, cx - 15, y + 16);
        cairo_line_to(cr, cx + 15, y + 16);
        cairo_move_to(cr, cx, y + 1);
        cairo_curve_to(cr, cx - 10, y + 8, cx - 10, y + 24, cx, y + 31);
        cairo_curve_to(cr, cx + 10, y + 24, cx + 10, y + 8, cx, y + 1);
        c.setColour(rgb(0xDDEEFF));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        break;
    default: // a waste bin
        c.fillRect(cx - 12, y + 4, 24, 3, rgb(0xC8C8C8));
        cairo_move_to(cr, cx - 10, y + 8);
        cairo_line_to(cr, cx + 10, y + 8);
        cairo_line_to(cr, cx + 8, y + 31);
        cairo_line_to(cr, cx - 8, y + 31);
        cairo_close_path(cr);
        c.setColour(rgb(0xB8C4CC));
        cairo_fill(cr);
        for (int i = -1; i <= 1; ++i)
            c.line(cx + i * 5, y + 11, cx + i * 4.5, y + 28, rgb(0x8894A0), 1.5);
        break;
    }
    c.text(cx + 1, y + 49, label, kUiFont, rgb(0x000000), Align::Centre);
    c.text(cx, y + 48, label, kUiFont, kLight, Align::Centre);
}

void toolbarButton(Canvas& c, double x, double y, const std::string& label, int kind) {
    cairo_t* cr = c.cr();
    bevel(c, x, y, 62, 50, true);
    const double cx = x + 31, cy = y + 17;
    switch (kind) {
    case 0: // add: a green plus
        c.fillRect(cx - 9, cy - 3, 18, 6, rgb(0x2E9E3E));
        c.fillRect(cx - 3, cy - 9, 6, 18, rgb(0x2E9E3E));
        break;
    case 1: // update: a pencil
        cairo_move_to(cr, cx - 9, cy + 9);
        cairo_line_to(cr, cx - 7, cy + 3);
        cairo_line_to(cr, cx + 5, cy - 9);
        cairo_line_to(cr, cx + 9, cy - 5);
        cairo_line_to(cr, cx - 3, cy + 7);
        cairo_close_path(cr);
        c.setColour(rgb(0x2F6FD0));
        cairo_fill(cr);
        break;
    case 2: // delete: a red cross
        c.line(cx - 8, cy - 8, cx + 8, cy + 8, rgb(0xD03030), 4);
        c.line(cx + 8, cy - 8, cx - 8, cy + 8, rgb(0xD03030), 4);
        break;
    default: // exit: a door with an arrow
        c.fillRect(cx - 9, cy - 10, 11, 20, rgb(0x8A5A2B));
        c.fillCircle(cx - 1, cy, 1.3, rgb(0xF0D060));
        c.line(cx + 1, cy, cx + 10, cy, rgb(0x303030), 2);
        c.line(cx + 10, cy, cx + 6, cy - 4, rgb(0x303030), 2);
        c.line(cx + 10, cy, cx + 6, cy + 4, rgb(0x303030), 2);
        break;
    }
    c.text(cx, y + 42, label, kUiFont, kText, Align::Centre);
}

void titleBar(Canvas& c, double x, double y, double w, const std::string& title) {
    cairo_t* cr = c.cr();
    cairo_pattern_t* pattern = cairo_pattern_create_linear(x, 0, x + w, 0);
    cairo_pattern_add_color_stop_rgb(pattern, 0, 0.04, 0.14, 0.42);
    cairo_pattern_add_color_stop_rgb(pattern, 1, 0.65, 0.79, 0.94);
    cairo_rectangle(cr, x, y, w, 22);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);

    // The application's own small emblem, then its title.
    c.fillRoundedRect(x + 4, y + 3, 16, 16, 3, rgb(0xF5F5F5));
    c.fillRect(x + 7, y + 7, 10, 2, rgb(0x2A5DB0));
    c.fillRect(x + 7, y + 11, 10, 2, rgb(0x2A5DB0));
    c.fillRect(x + 7, y + 15, 6, 2, rgb(0x2A5DB0));
    c.text(x + 26, y + 16, title, Font{12, true}, kLight);

    const char* glyphs[] = {"_", "\u25A1", "\u00D7"};
    for (int i = 0; i < 3; ++i) {
        const double bx = x + w - 3 - (3 - i) * 18;
        c.fillRect(bx, y + 4, 16, 14, kFace);
        bevel(c, bx, y + 4, 16, 14, true);
        c.text(bx + 8, y + 15, glyphs[i], Font{11, true}, kText, Align::Centre);
    }
}

void mainWindow(Canvas& c, double x, double y, double w, double h) {
    // Shadow, frame and title.
    c.fillRect(x + 6, y + 6, w, h, rgb(0x0B2536));
    c.fillRect(x, y, w, h, kFace);
    bevel(c, x, y, w, h, true);
    titleBar(c, x + 3, y + 3, w - 6, "Customer Records - Data Entry");

    // Menu bar.
    double mx = x + 10;
    for (const char* item : {"File", "Edit", "Records", "View", "Tools", "Help"}) {
        c.text(mx, y + 41, item, kUiFont, kText);
        mx += c.textWidth(item, kUiFont) + 18;
    }
    c.fillRect(x + 3, y + 47, w - 6, 1, kShadow);
    c.fillRect(x + 3, y + 48, w - 6, 1, kLight);

    // Toolbar: add, update, delete, exit.
    const char* buttons[] = {"Add", "Update", "Delete", "Exit"};
    for (int i = 0; i < 4; ++i) {
        const double bx = x + 8 + i * 66 + (i == 3 ? 16 : 0);
        toolbarButton(c, bx, y + 53, buttons[i], i);
    }
    c.fillRect(x + 3, y + 108, w - 6, 1, kShadow);
    c.fillRect(x + 3, y + 109, w - 6, 1, kLight);

    // The form of fields inside a group box.
    const double gx = x + 14, gy = y + 124, gw = w - 28, gh = 300;
    cairo_rectangle(c.cr(), gx + 0.5, gy + 0.5, gw - 1, gh - 1);
    c.setColour(kShadow);
    cairo_set_line_width(c.cr(), 1);
    cairo_stroke(c.cr());
    cairo_rectangle(c.cr(), gx + 1.5, gy + 1.5, gw - 1, gh - 1);
    c.setColour(kLight);
    cairo_stroke(c.cr());
    c.fillRect(gx + 8, gy - 7, 118, 14, kFace);
    c.text(gx + 12, gy + 4, "Customer details", kUiFont, kText);

    struct Field {
        const char* label;
        const char* value;
        double width;
    };
    const std::vector<Field> left = {
        {"Customer ID:", "10427", 90},
        {"First name:", "Maria", 190},
        {"Last name:", "Lindqvist", 190},
        {"Address:", "14 Harbour Road", 190},
        {"City:", "Portsmouth", 190},
        {"Postcode:", "PO1 3AB", 90},
        {"Country:", "United Kingdom", 190},
        {"Phone:", "023 9284 5512", 140},
        {"Email:", "m.lindqvist@example.org", 190},
    };
    const std::vector<Field> right = {
        {"Account:", "Retail", 150},        {"Since:", "03/11/1998", 100},
        {"Credit limit:", "2,500.00", 100}, {"Balance:", "318.40", 100},
        {"Sales rep:", "J. Okafor", 150},   {"Discount %:", "5", 60},
    };
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double fy = gy + 22 + double(i) * 29;
        c.text(gx + 16, fy + 14, left[i].label, kUiFont, kText);
        textBox(c, gx + 110, fy, left[i].width, left[i].value);
    }
    for (std::size_t i = 0; i < right.size(); ++i) {
        const double fy = gy + 22 + double(i) * 29;
        c.text(gx + 350, fy + 14, right[i].label, kUiFont, kText);
        textBox(c, gx + 444, fy, right[i].width, right[i].value);
    }
    // A check box and a notes field.
    const double cy = gy + 22 + 6 * 29;
    c.fillRect(gx + 350, cy + 3, 13, 13, kLight);
    bevel(c, gx + 350, cy + 3, 13, 13, false);
    c.line(gx + 353, cy + 9, gx + 356, cy + 12, kText, 2);
    c.line(gx + 356, cy + 12, gx + 361, cy + 5, kText, 2);
    c.text(gx + 370, cy + 14, "Send newsletter", kUiFont, kText);
    c.text(gx + 350, cy + 44, "Notes:", kUiFont, kText);
    c.fillRect(gx + 350, cy + 50, gw - 366, 42, kLight);
    bevel(c, gx + 350, cy + 50, gw - 366, 42, false);
    c.text(gx + 355, cy + 64, "Prefers delivery before noon.", kUiFont, kText);
    c.text(gx + 355, cy + 79, "Call ahead on public holidays.", kUiFont, kText);

    // A list of the records beneath the form.
    const double lx = x + 14, ly = gy + gh + 12, lw = w - 28, lh = h - (ly - y) - 34;
    c.fillRect(lx, ly, lw, lh, kLight);
    bevel(c, lx, ly, lw, lh, false);
    const char* columns[] = {"ID", "Name", "City", "Phone", "Balance"};
    const double columnX[] = {0, 60, 230, 370, 510};
    c.fillRect(lx + 2, ly + 2, lw - 4, 18, kFace);
    for (int i = 0; i < 5; ++i) {
        bevel(c, lx + 2 + columnX[i], ly + 2, (i < 4 ? columnX[i + 1] : lw - 4) - columnX[i], 18,
              true);
        c.text(lx + 7 + columnX[i], ly + 15, columns[i], kUiFont, kText);
    }
    const char* rows[][5] = {
        {"10425", "Ahmed, Samir", "Leeds", "0113 496 0121", "0.00"},
        {"10426", "Brennan, Kate", "Cork", "021 490 1177", "1,204.75"},
        {"10427", "Lindqvist, Maria", "Portsmouth", "023 9284 5512", "318.40"},
        {"10428", "Novak, Petr", "Bristol", "0117 496 0733", "76.10"},
        {"10429", "Owusu, Grace", "Reading", "0118 496 0288", "0.00"},
    };
    for (int r = 0; r < 5; ++r) {
        const double ry = ly + 22 + r * 18;
        if (ry + 18 > ly + lh - 2) break;
        const bool selected = r == 2;
        if (selected) c.fillRect(lx + 2, ry, lw - 4, 18, rgb(0x0A246A));
        for (int i = 0; i < 5; ++i)
            c.text(lx + 7 + columnX[i], ry + 13, rows[r][i], kUiFont, selected ? kLight : kText);
    }

    // Status bar.
    const double sy = y + h - 26;
    bevel(c, x + 4, sy, 180, 21, false);
    bevel(c, x + 186, sy, w - 190, 21, false);
    c.text(x + 10, sy + 15, "Record 3 of 42", kUiFont, kText);
    c.text(x + 192, sy + 15, "Ready", kUiFont, kText);
}

void taskbar(Canvas& c) {
    const double y = 738;
    c.fillRect(0, y, 1024, 30, kFace);
    c.fillRect(0, y + 1, 1024, 1, kLight);
    // Start button with a small emblem of four coloured squares in a diamond.
    bevel(c, 2, y + 4, 64, 23, true);
    c.fillRect(9, y + 9, 6, 6, rgb(0xD9412B));
    c.fillRect(16, y + 9, 6, 6, rgb(0x3FA34D));
    c.fillRect(9, y + 16, 6, 6, rgb(0x2F6FD0));
    c.fillRect(16, y + 16, 6, 6, rgb(0xF2B632));
    c.text(27, y + 20, "Start", Font{12, true}, kText);
    // The application's button, pressed.
    c.fillRect(74, y + 4, 190, 23, rgb(0xE8E6E0));
    bevel(c, 74, y + 4, 190, 23, false);
    c.text(82, y + 20, "Customer Records - Data Entry", kUiFont, kText);
    // Notification area with the clock.
    bevel(c, 940, y + 4, 82, 23, false);
    c.fillCircle(950, y + 15, 4, rgb(0x3FA34D));
    c.text(1014, y + 20, "10:42 AM", kUiFont, kText, Align::Right);
}

} // namespace

pictures::Pixels drawDesktop() {
    Canvas canvas(1024, 768);
    cairo_t* cr = canvas.cr();

    // Wallpaper: a deep teal gradient with soft rings.
    canvas.verticalGradient(0, 0, 1024, 738, rgb(0x2A7FA6), rgb(0x0F3E5E));
    for (int i = 0; i < 6; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 860, 640, 120 + i * 70, 0, 6.2831853);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.05);
        cairo_set_line_width(cr, 24);
        cairo_stroke(cr);
    }

    const char* icons[] = {"Computer", "Documents", "Network", "Recycle Bin"};
    for (int i = 0; i < 4; ++i)
        desktopIcon(canvas, 10, 16 + i * 80, icons[i], i);

    mainWindow(canvas, 150, 46, 700, 660);
    taskbar(canvas);
    return canvas.pixels();
}

} // namespace employee::artwork
