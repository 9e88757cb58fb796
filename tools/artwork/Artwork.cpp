// Draws the editor's artwork at twice the editor's resolution: the panel background with every
// control's label and scale, the knob filmstrips (the pointer turns frame by frame) and the two
// switches. Usage: velmo-artwork OUTPUT_DIR ROBOTO_DIR
//
// Every bitmap is drawn in the editor's 1x units on a surface scaled by 2, so that the positions
// below read like the editor's layout. Frames are stacked vertically, frame 1 at the top.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kScale = 2.0;
// Knob pointers sweep 270 degrees, from 7:30 to 4:30 on a clock face.
constexpr double kSweepStart = -135.0;
constexpr double kSweep = 270.0;

struct Colour {
  double r, g, b, a = 1.0;
};

void Set(cairo_t* cr, const Colour& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

Colour Rgb(int rgb, double alpha = 1.0) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha};
}

const Colour kLegend = Rgb(0xEDE6D3);    // printed legends
const Colour kLegendDim = Rgb(0xB9B2A2); // scale numbers
const Colour kAccent = Rgb(0xE8A33D);    // amber: lamps, pointers of stepped knobs, title
const Colour kPointer = Rgb(0xF4EEDF);   // cream pointer of the gain knobs

struct Fonts {
  FT_Library library = nullptr;
  cairo_font_face_t* medium = nullptr;
  cairo_font_face_t* condensed = nullptr;
  cairo_font_face_t* bold = nullptr;
  cairo_font_face_t* light = nullptr;
};

cairo_font_face_t* LoadFace(FT_Library library, const std::string& path) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "velmo-artwork: cannot read font %s\n", path.c_str());
    return nullptr;
  }
  return cairo_ft_font_face_create_for_ft_face(face, 0);
}

bool LoadFonts(const std::string& dir, Fonts& fonts) {
  if (FT_Init_FreeType(&fonts.library) != 0)
    return false;
  fonts.medium = LoadFace(fonts.library, dir + "/RobotoTTF/Roboto-Medium.ttf");
  fonts.condensed = LoadFace(fonts.library, dir + "/RobotoCondensed-Regular.ttf");
  fonts.bold = LoadFace(fonts.library, dir + "/RobotoTTF/Roboto-Bold.ttf");
  fonts.light = LoadFace(fonts.library, dir + "/RobotoTTF/Roboto-Light.ttf");
  return fonts.medium && fonts.condensed && fonts.bold && fonts.light;
}

enum class Align { kLeft, kCentre, kRight };

// Text whose cap height is centred on y; letter spacing in units between glyphs.
void Text(cairo_t* cr, cairo_font_face_t* face, double size, double x, double y, const std::string& text,
          const Colour& colour, Align align = Align::kCentre, double spacing = 0.0) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);

  double width = 0.0;
  std::vector<double> advances;
  for (size_t i = 0; i < text.size(); ++i) {
    cairo_text_extents_t e;
    const std::string glyph = text.substr(i, 1);
    cairo_text_extents(cr, glyph.c_str(), &e);
    advances.push_back(e.x_advance + (i + 1 < text.size() ? spacing : 0.0));
    width += advances.back();
  }
  if (spacing == 0.0) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    width = e.x_advance;
  }
  double left = x;
  if (align == Align::kCentre)
    left = x - width / 2.0;
  else if (align == Align::kRight)
    left = x - width;
  const double baseline = y + size * 0.711 / 2.0; // Roboto's cap height is 0.711 em
  Set(cr, colour);
  if (spacing == 0.0) {
    cairo_move_to(cr, left, baseline);
    cairo_show_text(cr, text.c_str());
    return;
  }
  double pen = left;
  for (size_t i = 0; i < text.size(); ++i) {
    cairo_move_to(cr, pen, baseline);
    cairo_show_text(cr, text.substr(i, 1).c_str());
    pen += advances[i];
  }
}

// Degrees clockwise from 12 o'clock, as a point at radius r around (cx, cy).
void Polar(double cx, double cy, double r, double degrees, double& x, double& y) {
  const double a = degrees * kPi / 180.0;
  x = cx + r * std::sin(a);
  y = cy - r * std::cos(a);
}

void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0.0, 2.0 * kPi);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2.0, 0.0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0.0, kPi / 2.0);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2.0, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
  cairo_close_path(cr);
}

// ---- knobs ---------------------------------------------------------------------------------

struct KnobStyle {
  double radius; // of the skirt
  Colour pointer;
  Colour capTop; // the cap's gradient, lit from above
  Colour capBottom;
};

// One knob turned to the given angle; the light stays put while the knurls and pointer turn.
void DrawKnob(cairo_t* cr, double cx, double cy, double degrees, const KnobStyle& style) {
  const double r = style.radius;

  // Soft shadow on the panel, cast downwards.
  cairo_pattern_t* shadow = cairo_pattern_create_radial(cx, cy + 2.0, r * 0.8, cx, cy + 2.0, r + 5.0);
  cairo_pattern_add_color_stop_rgba(shadow, 0.0, 0, 0, 0, 0.55);
  cairo_pattern_add_color_stop_rgba(shadow, 1.0, 0, 0, 0, 0.0);
  cairo_set_source(cr, shadow);
  Circle(cr, cx, cy + 2.0, r + 5.0);
  cairo_fill(cr);
  cairo_pattern_destroy(shadow);

  // Skirt: brushed metal, lit from the top left.
  cairo_pattern_t* skirt = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
  cairo_pattern_add_color_stop_rgb(skirt, 0.0, 0.80, 0.80, 0.79);
  cairo_pattern_add_color_stop_rgb(skirt, 0.45, 0.56, 0.56, 0.56);
  cairo_pattern_add_color_stop_rgb(skirt, 1.0, 0.22, 0.22, 0.23);
  cairo_set_source(cr, skirt);
  Circle(cr, cx, cy, r);
  cairo_fill(cr);
  cairo_pattern_destroy(skirt);

  // Knurls on the skirt's rim turn with the knob.
  cairo_set_line_width(cr, 0.7);
  for (int i = 0; i < 48; ++i) {
    double x0, y0, x1, y1;
    Polar(cx, cy, r * 0.80, degrees + i * 7.5, x0, y0);
    Polar(cx, cy, r - 0.4, degrees + i * 7.5, x1, y1);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  }
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.35);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.6);
  cairo_set_line_width(cr, 0.8);
  Circle(cr, cx, cy, r - 0.4);
  cairo_stroke(cr);

  // Cap.
  const double capR = r * 0.74;
  cairo_pattern_t* cap = cairo_pattern_create_linear(cx, cy - capR, cx, cy + capR);
  cairo_pattern_add_color_stop_rgb(cap, 0.0, style.capTop.r, style.capTop.g, style.capTop.b);
  cairo_pattern_add_color_stop_rgb(cap, 1.0, style.capBottom.r, style.capBottom.g, style.capBottom.b);
  cairo_set_source(cr, cap);
  Circle(cr, cx, cy, capR);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(cap);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.7);
  cairo_set_line_width(cr, 0.9);
  cairo_stroke(cr);
  // A sheen on the cap's upper half.
  cairo_pattern_t* sheen = cairo_pattern_create_radial(cx - capR * 0.3, cy - capR * 0.55, 0.0,
                                                       cx - capR * 0.3, cy - capR * 0.55, capR * 0.9);
  cairo_pattern_add_color_stop_rgba(sheen, 0.0, 1, 1, 1, 0.22);
  cairo_pattern_add_color_stop_rgba(sheen, 1.0, 1, 1, 1, 0.0);
  cairo_set_source(cr, sheen);
  Circle(cr, cx, cy, capR - 0.5);
  cairo_fill(cr);
  cairo_pattern_destroy(sheen);

  // Pointer: a dark groove with the painted line in it, from near the centre out over the skirt.
  double x0, y0, x1, y1;
  Polar(cx, cy, r * 0.22, degrees, x0, y0);
  Polar(cx, cy, r * 0.97, degrees, x1, y1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.75);
  cairo_set_line_width(cr, 4.0);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  Set(cr, style.pointer);
  cairo_set_line_width(cr, 2.2);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// ---- switches ------------------------------------------------------------------------------

void Lamp(cairo_t* cr, double cx, double cy, double r, bool lit) {
  if (lit) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0.0, cx, cy, r * 2.6);
    cairo_pattern_add_color_stop_rgba(glow, 0.0, kAccent.r, kAccent.g, kAccent.b, 0.65);
    cairo_pattern_add_color_stop_rgba(glow, 1.0, kAccent.r, kAccent.g, kAccent.b, 0.0);
    cairo_set_source(cr, glow);
    Circle(cr, cx, cy, r * 2.6);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
  }
  cairo_pattern_t* body = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, 0.0, cx, cy, r);
  if (lit) {
    cairo_pattern_add_color_stop_rgb(body, 0.0, 1.0, 0.93, 0.70);
    cairo_pattern_add_color_stop_rgb(body, 1.0, kAccent.r, kAccent.g * 0.8, kAccent.b * 0.5);
  } else {
    cairo_pattern_add_color_stop_rgb(body, 0.0, 0.36, 0.30, 0.22);
    cairo_pattern_add_color_stop_rgb(body, 1.0, 0.14, 0.12, 0.10);
  }
  cairo_set_source(cr, body);
  Circle(cr, cx, cy, r);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(body);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.8);
  cairo_set_line_width(cr, 0.5);
  cairo_stroke(cr);
}

// A recessed slot as the background shows it under a switch.
void Slot(cairo_t* cr, double x, double y, double w, double h, double r) {
  RoundedRect(cr, x, y, w, h, r);
  cairo_set_source_rgb(cr, 0.07, 0.075, 0.085);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.16);
  cairo_set_line_width(cr, 0.6);
  cairo_stroke(cr);
}

// The bypass switch, 45 x 11 units: a slide switch, thumb left at 0 ("OUT"), right at 1 ("IN").
void DrawBypassFrame(cairo_t* cr, const Fonts& fonts, bool in) {
  Slot(cr, 0.5, 0.5, 44.0, 10.0, 5.0);
  const double thumbX = in ? 24.0 : 1.5;
  RoundedRect(cr, thumbX, 1.5, 19.5, 8.0, 4.0);
  cairo_pattern_t* thumb = cairo_pattern_create_linear(0.0, 1.5, 0.0, 9.5);
  cairo_pattern_add_color_stop_rgb(thumb, 0.0, 0.78, 0.78, 0.77);
  cairo_pattern_add_color_stop_rgb(thumb, 1.0, 0.38, 0.38, 0.39);
  cairo_set_source(cr, thumb);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(thumb);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.7);
  cairo_set_line_width(cr, 0.5);
  cairo_stroke(cr);
  // Grip lines on the thumb.
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.35);
  cairo_set_line_width(cr, 0.6);
  for (int i = -1; i <= 1; ++i) {
    cairo_move_to(cr, thumbX + 9.75 + i * 2.4, 3.5);
    cairo_line_to(cr, thumbX + 9.75 + i * 2.4, 7.5);
  }
  cairo_stroke(cr);
  if (in)
    Text(cr, fonts.bold, 6.5, 12.5, 5.5, "IN", kAccent);
  else
    Text(cr, fonts.bold, 6.5, 33.0, 5.5, "OUT", kLegendDim);
}

// The oversampling switch, 121 x 12 units: a push button with a lamp, lit at 1.
void DrawOversamplingFrame(cairo_t* cr, const Fonts& fonts, bool on) {
  RoundedRect(cr, 0.5, 0.5, 120.0, 11.0, 3.0);
  cairo_pattern_t* face = cairo_pattern_create_linear(0.0, 0.5, 0.0, 11.5);
  if (on) {
    cairo_pattern_add_color_stop_rgb(face, 0.0, 0.20, 0.20, 0.22);
    cairo_pattern_add_color_stop_rgb(face, 1.0, 0.13, 0.13, 0.15);
  } else {
    cairo_pattern_add_color_stop_rgb(face, 0.0, 0.27, 0.28, 0.30);
    cairo_pattern_add_color_stop_rgb(face, 1.0, 0.17, 0.17, 0.19);
  }
  cairo_set_source(cr, face);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(face);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.85);
  cairo_set_line_width(cr, 0.7);
  cairo_stroke(cr);
  // The top edge catches the light while the button is out.
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, on ? 0.06 : 0.18);
  cairo_set_line_width(cr, 0.5);
  cairo_move_to(cr, 3.0, 1.3);
  cairo_line_to(cr, 118.0, 1.3);
  cairo_stroke(cr);
  Lamp(cr, 8.0, 6.0, 2.6, on);
  Text(cr, fonts.medium, 7.0, 64.0, 6.0, "OVERSAMPLING 2x", on ? kLegend : kLegendDim, Align::kCentre, 0.35);
}

// ---- the panel -----------------------------------------------------------------------------

struct Knob {
  double x, y, size;              // the control's position and 1x frame size
  const char* name;               // legend below the knob
  std::vector<std::string> scale; // numbers around the knob, first at the sweep's start
  bool continuous;                // continuous knobs get fine ticks between the numbers
};

const std::vector<Knob>& Knobs() {
  static const std::vector<Knob> knobs = {
      {165, 30, 72, "LOW BOOST", {"0", "3", "6", "9", "12", "15"}, true},
      {413, 30, 72, "MID BOOST", {"0", "3", "6", "9", "12", "15"}, true},
      {289, 30, 72, "MID CUT", {"0", "3", "6", "9", "12", "15"}, true},
      {669, 86, 72, "OUTPUT", {"-15", "-10", "-5", "0", "+5", "+10", "+15"}, true},
      {540, 28, 72, "HIGH BOOST", {"0", "2", "4", "6", "8", "10", "12", "14", "16"}, false},
      {540, 125, 72, "HIGH CUT", {"0", "-3", "-6"}, false},
      {48, 88, 72, "LOW CUT", {"0", "-3", "-6", "-9", "-12", "-15"}, false},
      {169, 125, 72, "LOW FREQ", {"60", "100", "200", "300"}, false},
      {414, 127, 73, "BOOST FREQ", {".7", "1", "1.4", "2", "2.8", "3.5", "4.5", "6"}, false},
      {290, 127, 73, "CUT FREQ", {".7", "1", "1.4", "2", "2.8", "3.5", "4.5", "6"}, false},
  };
  return knobs;
}

// Deterministic noise for the brushed finish.
uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void Screw(cairo_t* cr, double cx, double cy, double slotDegrees) {
  cairo_pattern_t* head = cairo_pattern_create_linear(cx - 4, cy - 4, cx + 4, cy + 4);
  cairo_pattern_add_color_stop_rgb(head, 0.0, 0.75, 0.75, 0.74);
  cairo_pattern_add_color_stop_rgb(head, 1.0, 0.28, 0.28, 0.29);
  cairo_set_source(cr, head);
  Circle(cr, cx, cy, 3.6);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(head);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.7);
  cairo_set_line_width(cr, 0.5);
  cairo_stroke(cr);
  double x0, y0, x1, y1;
  Polar(cx, cy, 2.8, slotDegrees, x0, y0);
  Polar(cx, cy, 2.8, slotDegrees + 180.0, x1, y1);
  cairo_set_line_width(cr, 0.9);
  cairo_set_source_rgba(cr, 0.05, 0.05, 0.05, 0.9);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void KnobScale(cairo_t* cr, const Fonts& fonts, const Knob& knob) {
  const double cx = knob.x + knob.size / 2.0;
  const double cy = knob.y + knob.size / 2.0;
  const double tickInner = 26.0;
  const double tickOuter = 29.0;
  const size_t n = knob.scale.size();

  // A dark well under the knob.
  cairo_pattern_t* well = cairo_pattern_create_radial(cx, cy, 20.0, cx, cy, 27.0);
  cairo_pattern_add_color_stop_rgba(well, 0.0, 0, 0, 0, 0.45);
  cairo_pattern_add_color_stop_rgba(well, 1.0, 0, 0, 0, 0.0);
  cairo_set_source(cr, well);
  Circle(cr, cx, cy, 27.0);
  cairo_fill(cr);
  cairo_pattern_destroy(well);

  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (knob.continuous) {
    // Fine ticks: five between neighbouring numbers.
    const int fine = int(n - 1) * 5;
    cairo_set_line_width(cr, 0.6);
    Set(cr, kLegendDim);
    for (int i = 0; i <= fine; ++i) {
      double x0, y0, x1, y1;
      const double a = kSweepStart + kSweep * i / fine;
      Polar(cx, cy, tickInner + 0.8, a, x0, y0);
      Polar(cx, cy, tickOuter - 0.8, a, x1, y1);
      cairo_move_to(cr, x0, y0);
      cairo_line_to(cr, x1, y1);
    }
    cairo_stroke(cr);
  }
  cairo_set_line_width(cr, 1.1);
  Set(cr, kLegend);
  for (size_t i = 0; i < n; ++i) {
    double x0, y0, x1, y1;
    const double a = kSweepStart + kSweep * double(i) / double(n - 1);
    Polar(cx, cy, tickInner, a, x0, y0);
    Polar(cx, cy, tickOuter + (knob.continuous ? 0.5 : 0.0), a, x1, y1);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  }
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

  // Numbers outside the ticks; the radius grows a little for the wider ones.
  for (size_t i = 0; i < n; ++i) {
    const double a = kSweepStart + kSweep * double(i) / double(n - 1);
    const double r = tickOuter + 5.0 + 1.8 * double(knob.scale[i].size() > 2 ? knob.scale[i].size() - 2 : 0);
    double x, y;
    Polar(cx, cy, r, a, x, y);
    Text(cr, fonts.condensed, 7.2, x, y, knob.scale[i], kLegendDim);
  }
}

void DrawPanel(cairo_t* cr, const Fonts& fonts) {
  const double w = 789.0;
  const double h = 217.5; // 435 pixels: the last half unit is panel too

  // Anodised slate, darker towards the bottom.
  cairo_pattern_t* base = cairo_pattern_create_linear(0.0, 0.0, 0.0, h);
  cairo_pattern_add_color_stop_rgb(base, 0.0, 0.215, 0.228, 0.250);
  cairo_pattern_add_color_stop_rgb(base, 1.0, 0.150, 0.158, 0.175);
  cairo_set_source(cr, base);
  cairo_paint(cr);
  cairo_pattern_destroy(base);

  // Brushed finish: faint horizontal streaks, one per pixel row.
  uint32_t seed = 0x5eed1234u;
  cairo_set_line_width(cr, 0.5);
  for (int row = 0; row < 435; ++row) {
    const double y = row / kScale + 0.25;
    double x = 0.0;
    while (x < w) {
      const double len = 20.0 + (NextRandom(seed) % 160);
      const double shade = (double(NextRandom(seed) % 1000) / 1000.0 - 0.5) * 0.05;
      cairo_set_source_rgba(cr, shade > 0 ? 1.0 : 0.0, shade > 0 ? 1.0 : 0.0, shade > 0 ? 1.0 : 0.0,
                            std::fabs(shade));
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + len, y);
      cairo_stroke(cr);
      x += len;
    }
  }

  // Bevelled edge.
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.14);
  cairo_move_to(cr, 0.5, h - 0.5);
  cairo_line_to(cr, 0.5, 0.5);
  cairo_line_to(cr, w - 0.5, 0.5);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.55);
  cairo_move_to(cr, w - 0.5, 0.5);
  cairo_line_to(cr, w - 0.5, h - 0.5);
  cairo_line_to(cr, 0.5, h - 0.5);
  cairo_stroke(cr);

  // Engraved dividers between the sections: input, low, mid, high, output.
  for (double x : {153.0, 264.0, 512.0, 640.0}) {
    cairo_set_line_width(cr, 0.8);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.5);
    cairo_move_to(cr, x, 16.0);
    cairo_line_to(cr, x, h - 16.0);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.10);
    cairo_move_to(cr, x + 0.8, 16.0);
    cairo_line_to(cr, x + 0.8, h - 16.0);
    cairo_stroke(cr);
  }

  Screw(cr, 8.0, 8.0, 30.0);
  Screw(cr, 781.0, 8.0, 75.0);
  Screw(cr, 8.0, 209.5, 120.0);
  Screw(cr, 781.0, 209.5, 10.0);

  // Section headings along the top edge of each section.
  Text(cr, fonts.bold, 7.5, 208.5, 12.0, "LOW", kAccent, Align::kCentre, 1.5);
  Text(cr, fonts.bold, 7.5, 388.0, 12.0, "MID", kAccent, Align::kCentre, 1.5);
  Text(cr, fonts.bold, 7.5, 576.0, 12.0, "HIGH", kAccent, Align::kCentre, 1.5);

  for (const Knob& knob : Knobs())
    KnobScale(cr, fonts, knob);

  // Legends: under the top row between the rows, under the bottom row above the headings.
  for (const Knob& knob : Knobs()) {
    const double cx = knob.x + knob.size / 2.0;
    const double legendY = knob.y + knob.size + 7.5;
    Text(cr, fonts.medium, 8.0, cx, legendY, knob.name, kLegend, Align::kCentre, 0.6);
  }
  // Units under the legends that have room for them.
  Text(cr, fonts.condensed, 6.5, 705.0, 175.5, "dB", kLegendDim);
  Text(cr, fonts.condensed, 6.5, 84.0, 175.5, "dB", kLegendDim);

  // The input section: the two switches sit in slots, with their legends beside them.
  Slot(cr, 22.0, 10.0, 123.0, 14.0, 3.5);
  Slot(cr, 57.5, 25.5, 46.0, 12.0, 6.0);
  Text(cr, fonts.medium, 7.0, 80.5, 45.0, "BYPASS", kLegend, Align::kCentre, 0.6);

  // Name plate above the output knob.
  Text(cr, fonts.bold, 22.0, 705.0, 30.0, "VELMO", kLegend, Align::kCentre, 3.0);
  cairo_set_source_rgba(cr, kAccent.r, kAccent.g, kAccent.b, 0.9);
  cairo_set_line_width(cr, 0.8);
  cairo_move_to(cr, 662.0, 47.0);
  cairo_line_to(cr, 748.0, 47.0);
  cairo_stroke(cr);
  Text(cr, fonts.light, 6.5, 705.0, 54.5, "BRIGHTMERE AUDIO", kLegendDim, Align::kCentre, 1.4);
  Text(cr, fonts.light, 6.0, 705.0, 64.0, "PROGRAM EQUALISER", kLegendDim, Align::kCentre, 1.0);
}

// ---- output --------------------------------------------------------------------------------

struct Bitmap {
  const char* file;
  int width, height, frames;
  std::function<void(cairo_t*, int frame)> draw; // draws one frame at the origin, in 1x units
};

bool Render(const std::string& dir, const Bitmap& bitmap) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
  cairo_t* cr = cairo_create(surface);
  const double frameHeight = double(bitmap.height) / bitmap.frames / kScale;
  for (int frame = 0; frame < bitmap.frames; ++frame) {
    cairo_save(cr);
    cairo_scale(cr, kScale, kScale);
    cairo_translate(cr, 0.0, frame * frameHeight);
    cairo_rectangle(cr, 0.0, 0.0, bitmap.width / kScale, frameHeight);
    cairo_clip(cr);
    bitmap.draw(cr, frame);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  const std::string path = dir + "/" + bitmap.file;
  const bool ok = cairo_image_surface_get_width(surface) == bitmap.width &&
                  cairo_image_surface_get_height(surface) == bitmap.height &&
                  cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok)
    std::fprintf(stderr, "velmo-artwork: cannot write %s\n", path.c_str());
  return ok;
}

// A filmstrip knob of n frames: frame k shows the pointer at step k of n - 1.
Bitmap KnobStrip(const char* file, int framePixels, int frames, const KnobStyle& style) {
  return {file, framePixels, framePixels * frames, frames, [=](cairo_t* cr, int frame) {
            const double c = framePixels / kScale / 2.0;
            DrawKnob(cr, c, c, kSweepStart + kSweep * frame / (frames - 1), style);
          }};
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmo-artwork OUTPUT_DIR ROBOTO_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  Fonts fonts;
  if (!LoadFonts(argv[2], fonts))
    return 1;

  const KnobStyle gain{22.5, kPointer, Rgb(0x3B3E44), Rgb(0x141518)};
  const KnobStyle stepped{21.5, kAccent, Rgb(0x3B3E44), Rgb(0x141518)};
  const KnobStyle frequency{21.5, kAccent, Rgb(0x4A3A2C), Rgb(0x1C1510)};

  const std::vector<Bitmap> bitmaps = {
      {"BG@2x.png", 1578, 435, 1, [&](cairo_t* cr, int) { DrawPanel(cr, fonts); }},
      KnobStrip("GAIN@2x.png", 144, 61, gain),
      KnobStrip("HBOOST@2x.png", 144, 9, stepped),
      KnobStrip("HATTEN@2x.png", 144, 3, stepped),
      KnobStrip("LATTEN@2x.png", 144, 6, stepped),
      KnobStrip("LFREQ@2x.png", 144, 4, frequency),
      KnobStrip("FREQ@2x.png", 147, 8, frequency),
      {"BY@2x.png", 91, 46, 2, [&](cairo_t* cr, int frame) { DrawBypassFrame(cr, fonts, frame == 1); }},
      {"OVER@2x.png", 242, 48, 2,
       [&](cairo_t* cr, int frame) { DrawOversamplingFrame(cr, fonts, frame == 1); }},
  };
  bool ok = true;
  for (const Bitmap& bitmap : bitmaps)
    ok = ok && Render(out, bitmap);
  for (cairo_font_face_t* face : {fonts.medium, fonts.condensed, fonts.bold, fonts.light})
    cairo_font_face_destroy(face);
  cairo_debug_reset_static_data();
  return ok ? 0 : 1;
}
