#include "cli/render/plots.h"

#include "cli/render/staged_output.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Vexa::render {

namespace {

struct Rgb
{
  double r, g, b;
};

constexpr Rgb kInk{0.13, 0.14, 0.16};
constexpr Rgb kMuted{0.42, 0.44, 0.48};
constexpr Rgb kGrid{0.88, 0.89, 0.91};
constexpr Rgb kFrame{0.70, 0.72, 0.75};
constexpr Rgb kInputColour{0.62, 0.66, 0.72};
constexpr Rgb kOutputColour{0.12, 0.42, 0.75};
constexpr Rgb kGainColour{0.80, 0.25, 0.20};
constexpr Rgb kThresholdColour{0.90, 0.55, 0.10};
constexpr const char* kFont = "DejaVu Sans";

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void colour(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void font(cairo_t* cr, double size, bool bold = false)
{
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

/// Draws `text` with its anchor at (x, y): ax 0 left, 0.5 centre, 1 right; ay likewise
/// from the top of the capital height to the baseline.
void text(cairo_t* cr, double x, double y, const std::string& s, double ax, double ay, double angle = 0)
{
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_font_extents_t f;
  cairo_font_extents(cr, &f);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  cairo_move_to(cr, -e.x_advance * ax, f.ascent * 0.72 * (1.0 - ay));
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

/// A tick spacing of 1, 2 or 5 × 10^k that gives about `target` intervals over `span`.
double nice_step(double span, int target)
{
  const double raw = span / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * mag) {
      return m * mag;
    }
  }
  return 10 * mag;
}

std::string number(double v)
{
  char buf[32];
  if (std::fabs(v) < 1e-9) {
    v = 0;
  }
  if (std::fabs(v - std::round(v)) < 1e-9) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", v);
  }
  std::string s = buf;
  if (!s.empty() && s[0] == '-') {
    s = "\u2212" + s.substr(1);  // a typographic minus
  }
  return s;
}

/// A plot area with its data ranges.
struct Panel
{
  double left, top, width, height;
  double x0, x1, y0, y1;
  double xstep, ystep;

  double px(double x) const { return left + (x - x0) / (x1 - x0) * width; }
  double py(double y) const { return top + (y1 - y) / (y1 - y0) * height; }

  void clip(cairo_t* cr) const
  {
    cairo_rectangle(cr, left, top, width, height);
    cairo_clip(cr);
  }

  void grid(cairo_t* cr, const std::string& xlabel, const std::string& ylabel, bool xticks = true) const
  {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, left, top, width, height);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    colour(cr, kGrid);
    for (double x = std::ceil(x0 / xstep - 1e-9) * xstep; x <= x1 + 1e-9; x += xstep) {
      cairo_move_to(cr, std::round(px(x)) + 0.5, top);
      cairo_line_to(cr, std::round(px(x)) + 0.5, top + height);
    }
    for (double y = std::ceil(y0 / ystep - 1e-9) * ystep; y <= y1 + 1e-9; y += ystep) {
      cairo_move_to(cr, left, std::round(py(y)) + 0.5);
      cairo_line_to(cr, left + width, std::round(py(y)) + 0.5);
    }
    cairo_stroke(cr);

    font(cr, 12.5);
    colour(cr, kMuted);
    if (xticks) {
      for (double x = std::ceil(x0 / xstep - 1e-9) * xstep; x <= x1 + 1e-9; x += xstep) {
        text(cr, px(x), top + height + 8, number(x), 0.5, 0);
      }
    }
    for (double y = std::ceil(y0 / ystep - 1e-9) * ystep; y <= y1 + 1e-9; y += ystep) {
      text(cr, left - 8, py(y), number(y), 1, 0.5);
    }

    colour(cr, kFrame);
    cairo_rectangle(cr, left + 0.5, top + 0.5, width - 1, height - 1);
    cairo_stroke(cr);

    font(cr, 14);
    colour(cr, kInk);
    if (!xlabel.empty()) {
      text(cr, left + width / 2, top + height + 34, xlabel, 0.5, 0);
    }
    if (!ylabel.empty()) {
      text(cr, left - 52, top + height / 2, ylabel, 0.5, 1, -M_PI / 2);
    }
  }
};

/// A polyline through the points whose y is finite; NaN breaks the line.
void polyline(cairo_t* cr, const Panel& p, const std::vector<double>& x, const std::vector<double>& y)
{
  bool pen = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(y[i])) {
      pen = false;
      continue;
    }
    const double yy = std::clamp(y[i], p.y0 - (p.y1 - p.y0), p.y1 + (p.y1 - p.y0));
    if (pen) {
      cairo_line_to(cr, p.px(x[i]), p.py(yy));
    } else {
      cairo_move_to(cr, p.px(x[i]), p.py(yy));
    }
    pen = true;
  }
}

void legend(cairo_t* cr, double x, double y, const std::vector<std::pair<Rgb, std::string>>& items)
{
  font(cr, 13);
  for (const auto& [c, label] : items) {
    colour(cr, c);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 22, y);
    cairo_stroke(cr);
    colour(cr, kInk);
    text(cr, x + 30, y, label, 0, 0.5);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    x += 30 + e.x_advance + 26;
  }
}

void headline(cairo_t* cr, double x, double y, const std::string& title, const std::string& subtitle)
{
  font(cr, 19, true);
  colour(cr, kInk);
  text(cr, x, y, title, 0, 1);
  font(cr, 13.5);
  colour(cr, kMuted);
  text(cr, x, y + 24, subtitle, 0, 1);
}

void save(cairo_surface_t* surface, const std::filesystem::path& path)
{
  StagedOutput staged(path);
  const cairo_status_t st = cairo_surface_write_to_png(surface, staged.temporary().c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(st));
  }
  staged.commit();
}

std::pair<Surface, Context> canvas(int w, int h)
{
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), cairo_surface_destroy);
  Context c(cairo_create(s.get()), cairo_destroy);
  cairo_set_source_rgb(c.get(), 0.975, 0.978, 0.982);
  cairo_paint(c.get());
  cairo_set_line_join(c.get(), CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(c.get(), CAIRO_LINE_CAP_ROUND);
  return {std::move(s), std::move(c)};
}

}  // namespace

void write_transfer_curve_png(const std::filesystem::path& path, const std::vector<CurvePoint>& curve,
                              std::optional<double> threshold_db, const std::string& title, const std::string& subtitle)
{
  if (curve.empty()) {
    throw std::runtime_error("cannot write " + path.string() + ": no curve points");
  }
  const double x0 = curve.front().input_db;
  const double x1 = curve.back().input_db;
  // The y range matches the x range so that 1 dB is as long on both axes; lower outputs
  // are cut at the bottom.
  const double span = x1 - x0;
  auto [surface, context] = canvas(860, 880);
  cairo_t* cr = context.get();
  const double step = nice_step(span, 8);
  Panel p{100, 110, 700, 680, x0, x1, x0, x1, step, step};
  p.width = p.height;  // square: dB on x and y drawn to the same scale

  headline(cr, 40, 44, title, subtitle);
  p.grid(cr, "Input level (dBFS RMS)", "Output level (dBFS RMS)");

  cairo_save(cr);
  p.clip(cr);
  // Unity: output equals input.
  colour(cr, kMuted, 0.8);
  cairo_set_line_width(cr, 1.5);
  const double dash[] = {6, 5};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, p.px(x0), p.py(x0));
  cairo_line_to(cr, p.px(x1), p.py(x1));
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);

  if (threshold_db && *threshold_db >= x0 && *threshold_db <= x1) {
    colour(cr, kThresholdColour, 0.9);
    cairo_set_line_width(cr, 1.5);
    const double tdash[] = {3, 4};
    cairo_set_dash(cr, tdash, 2, 0);
    cairo_move_to(cr, std::round(p.px(*threshold_db)) + 0.5, p.top);
    cairo_line_to(cr, std::round(p.px(*threshold_db)) + 0.5, p.top + p.height);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }

  std::vector<double> xs, ys;
  for (const auto& c : curve) {
    xs.push_back(c.input_db);
    ys.push_back(c.output_db);
  }
  colour(cr, kOutputColour);
  cairo_set_line_width(cr, 3);
  polyline(cr, p, xs, ys);
  cairo_stroke(cr);
  cairo_restore(cr);

  if (threshold_db && *threshold_db >= x0 && *threshold_db <= x1) {
    font(cr, 13, true);
    colour(cr, kThresholdColour);
    const double tx = p.px(*threshold_db);
    const std::string label = "threshold " + number(*threshold_db) + " dB";
    const bool right = tx < p.left + p.width - 170;
    text(cr, right ? tx + 8 : tx - 8, p.top + 14, label, right ? 0 : 1, 0.5);
  }

  std::vector<std::pair<Rgb, std::string>> items{{kOutputColour, "measured output"}, {kMuted, "unity (no change)"}};
  if (threshold_db) {
    items.push_back({kThresholdColour, "threshold"});
  }
  legend(cr, p.left, p.top + p.height + 64, items);
  save(surface.get(), path);
}

void write_levels_png(const std::filesystem::path& path, const LevelTrace& input, const LevelTrace& output,
                      const std::string& title, const std::string& subtitle)
{
  const std::size_t n = std::min(input.powers().size(), output.powers().size());
  const double window = input.window_seconds();
  std::vector<double> t(n), in_db(n), out_db(n), change(n);
  double lowest = 0;
  double lo_change = 0;
  double hi_change = 0;
  for (std::size_t i = 0; i < n; ++i) {
    t[i] = (static_cast<double>(i) + 0.5) * window;
    in_db[i] = power_db(input.powers()[i]);
    out_db[i] = power_db(output.powers()[i]);
    lowest = std::min({lowest, in_db[i], out_db[i]});
    change[i] = in_db[i] > -100 ? out_db[i] - in_db[i] : NAN;
    if (std::isfinite(change[i])) {
      lo_change = std::min(lo_change, change[i]);
      hi_change = std::max(hi_change, change[i]);
    }
  }
  const double duration = std::max(window, static_cast<double>(n) * window);

  auto [surface, context] = canvas(1280, 760);
  cairo_t* cr = context.get();
  headline(cr, 40, 44, title, subtitle);

  // Level panel: down to 10 dB below the quietest window, at most 120 dB of range.
  const double floor_db = std::clamp(std::floor((lowest - 10) / 10) * 10, -120.0, -60.0);
  Panel lv{100, 110, 1140, 360, 0, duration, floor_db, 0, nice_step(duration, 12), nice_step(-floor_db, 6)};
  lv.grid(cr, "", "Level (dBFS RMS)", false);
  cairo_save(cr);
  lv.clip(cr);
  cairo_set_line_width(cr, 1.6);
  colour(cr, kInputColour);
  polyline(cr, lv, t, in_db);
  cairo_stroke(cr);
  colour(cr, kOutputColour);
  cairo_set_line_width(cr, 1.6);
  polyline(cr, lv, t, out_db);
  cairo_stroke(cr);
  cairo_restore(cr);

  // Gain panel: the change in dB, a filled area down from 0.
  const double g0 = std::min(-6.0, std::floor(lo_change / 6) * 6);
  const double g1 = std::max(3.0, std::ceil(hi_change / 3) * 3);
  Panel gp{100, 500, 1140, 170, 0, duration, g0, g1, lv.xstep, nice_step(g1 - g0, 4)};
  gp.grid(cr, "Time (s)", "Gain (dB)");
  cairo_save(cr);
  gp.clip(cr);
  colour(cr, kGainColour, 0.22);
  bool open = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    const bool ok = i < n && std::isfinite(change[i]);
    if (ok && !open) {
      open = true;
      start = i;
      cairo_move_to(cr, gp.px(t[i]), gp.py(0));
    }
    if (ok) {
      cairo_line_to(cr, gp.px(t[i]), gp.py(std::max(change[i], g0 - 1)));
    }
    if (!ok && open) {
      cairo_line_to(cr, gp.px(t[i - 1]), gp.py(0));
      cairo_line_to(cr, gp.px(t[start]), gp.py(0));
      cairo_close_path(cr);
      open = false;
    }
  }
  cairo_fill(cr);
  colour(cr, kGainColour);
  cairo_set_line_width(cr, 1.4);
  polyline(cr, gp, t, change);
  cairo_stroke(cr);
  colour(cr, kMuted, 0.9);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, gp.left, std::round(gp.py(0)) + 0.5);
  cairo_line_to(cr, gp.left + gp.width, std::round(gp.py(0)) + 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);

  char window_text[64];
  std::snprintf(window_text, sizeof window_text, "%.0f ms RMS windows", window * 1000);
  legend(cr, gp.left, gp.top + gp.height + 64,
         {{kInputColour, "input"}, {kOutputColour, "output"}, {kGainColour, "gain change (output \u2212 input)"}});
  font(cr, 12.5);
  colour(cr, kMuted);
  text(cr, gp.left + gp.width, gp.top + gp.height + 64, window_text, 1, 0.5);
  save(surface.get(), path);
}

void release_font_caches()
{
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace Vexa::render
