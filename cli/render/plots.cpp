/*
 * Draws two PNG charts with Cairo: output level against input level, and levels over time above a
 * panel of the gain change. Each writer works out its data ranges, builds a Panel that maps data
 * to pixels, draws the grid, then the series under a clip, then labels and legend, and hands the
 * surface to save(). Colour, line width, dash and font are state of the shared Cairo context, so
 * the order of calls matters: text is measured and drawn in whichever font was set last.
 * release_font_caches() belongs after the last picture.
 */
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

// Components run from 0 to 1, as Cairo takes them.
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
  // Saving and restoring confines the shift and rotation to this one string.
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  // The offsets apply after the rotation, so the anchor stays at (x, y) for every angle. 0.72 of
  // the ascent stands for the capital height: with an ascent of 10, ay = 0 puts the baseline 7.2
  // below y, 0.5 puts it 3.6 below, and 1 puts it on y.
  cairo_move_to(cr, -e.x_advance * ax, f.ascent * 0.72 * (1.0 - ay));
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

/// A tick spacing of 1, 2 or 5 × 10^k that gives about `target` intervals over `span`.
double nice_step(double span, int target)
{
  // Needs a positive span and target because of the logarithm. A span of 60 with target 8 gives
  // raw = 7.5 and mag = 1, so the step is 10 and there are 6 intervals.
  const double raw = span / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * mag) {
      return m * mag;
    }
  }
  // raw / mag lies between 1 and 10, so the loop normally returns; this covers what rounding may
  // leave over.
  return 10 * mag;
}

/// The decimals a tick step needs: 0 for 1, 2, 5, 10 ...; 1 for 0.5; 2 for 0.02.
int decimals_for(double step)
{
  int d = 0;
  // Tries powers of ten until the scaled step is whole within 1e-6. For 0.02 that takes 0.02, 0.2,
  // 2, hence d = 2. The search ends at 6 decimals.
  while (d < 6 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6) {
    ++d;
  }
  return d;
}

/// `v` with `decimals` decimals (-1: none for whole numbers, else one), minus typeset.
std::string number(double v, int decimals = -1)
{
  char buf[32];
  // Adding up tick steps can leave a tiny negative remainder where 0 is meant, which would print
  // with a minus sign.
  if (std::fabs(v) < 1e-9) {
    v = 0;
  }
  if (decimals < 0) {
    decimals = std::fabs(v - std::round(v)) < 1e-9 ? 0 : 1;
  }
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (!s.empty() && s[0] == '-') {
    s = "\u2212" + s.substr(1);  // a typographic minus
  }
  return s;
}

/// A plot area with its data ranges.
struct Panel
{
  // The plot area in pixels, without the room for tick labels and axis titles, which grid() draws
  // outside it.
  double left, top, width, height;
  // Limits in data units. x1 must differ from x0 and y1 from y0, since px() and py() divide by the
  // differences.
  double x0, x1, y0, y1;
  double xstep, ystep;

  double px(double x) const { return left + (x - x0) / (x1 - x0) * width; }
  // Cairo's y axis points down, hence y1 - y: the value y1 lands on the top edge and y0 on the
  // bottom edge.
  double py(double y) const { return top + (y1 - y) / (y1 - y0) * height; }

  // The clip stays in force until the context is restored, so callers put cairo_save() before it
  // and cairo_restore() after the series.
  void clip(cairo_t* cr) const
  {
    cairo_rectangle(cr, left, top, width, height);
    cairo_clip(cr);
  }

  // Has to run before the series are drawn, because it starts by filling the area with white. The
  // frame comes after the grid lines so that it covers their ends.
  void grid(cairo_t* cr, const std::string& xlabel, const std::string& ylabel, bool xticks = true) const
  {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, left, top, width, height);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    colour(cr, kGrid);
    // Starts at the first multiple of the step inside the range: x0 = -63 with a step of 10 gives
    // ceil(-6.3) = -6, so -60. The 1e-9 margins keep a limit that is itself a multiple from being
    // lost to rounding.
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
        text(cr, px(x), top + height + 8, number(x, decimals_for(xstep)), 0.5, 0);
      }
    }
    for (double y = std::ceil(y0 / ystep - 1e-9) * ystep; y <= y1 + 1e-9; y += ystep) {
      text(cr, left - 8, py(y), number(y, decimals_for(ystep)), 1, 0.5);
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
      // A quarter turn anticlockwise makes the title read from bottom to top; the 52 pixels leave
      // room for the tick labels beside the axis.
      text(cr, left - 52, top + height / 2, ylabel, 0.5, 1, -M_PI / 2);
    }
  }
};

/// A polyline through the points whose y is finite; NaN breaks the line.
void polyline(cairo_t* cr, const Panel& p, const std::vector<double>& x, const std::vector<double>& y)
{
  // Only builds the path, so the caller sets colour and width and calls cairo_stroke(). y needs at
  // least as many entries as x.
  bool pen = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(y[i])) {
      pen = false;
      continue;
    }
    // Limits a value to one whole range beyond either edge, so -60 to 0 allows -120 to 60.
    // Outliers still leave the panel visibly, while the coordinates handed to Cairo stay bounded.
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
    // Moves to the next entry: 30 pixels for the line sample and its gap, the label's measured
    // width, and 26 pixels of space.
    x += 30 + e.x_advance + 26;
  }
}

/// `s` broken at blanks into lines no wider than `width` in the current font; at most
/// `max_lines`, the last one shortened with an ellipsis when the text goes on.
std::vector<std::string> wrap(cairo_t* cr, const std::string& s, double width, std::size_t max_lines)
{
  const auto fits = [&](const std::string& line) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, line.c_str(), &e);
    return e.x_advance <= width;
  };
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < s.size()) {
    // Searching from at + 1 steps over the blank that `at` points to, so words after the first
    // keep their leading blank and lines join by plain concatenation: "ab cd" splits into "ab" and
    // " cd".
    std::size_t end = s.find(' ', at + 1);
    if (end == std::string::npos) {
      end = s.size();
    }
    const std::string word = s.substr(at, end - at);
    // An empty line accepts a word of whatever width, so an overlong word gets a line to itself
    // and the loop still moves forward.
    if (!line.empty() && !fits(line + word)) {
      lines.push_back(line);
      line.clear();
      // Skips the blanks so that the new line begins with the word, which is then read again. If
      // only blanks remain, `at` becomes npos and the loop ends.
      at = s.find_first_not_of(' ', at);
      continue;
    }
    line += word;
    at = end;
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  // The ellipsis appears only when lines are really dropped. max_lines must be at least 1, since
  // the last kept line is edited in place.
  if (lines.size() > max_lines) {
    lines.resize(max_lines);
    std::string& last = lines.back();
    while (!last.empty() && !fits(last + "…")) {
      last.pop_back();
      while (!last.empty() && (static_cast<unsigned char>(last.back()) & 0xC0) == 0x80) {
        last.pop_back();  // whole UTF-8 characters only
      }
      if (!last.empty() && (static_cast<unsigned char>(last.back()) & 0x80) != 0) {
        last.pop_back();
      }
    }
    last += "…";
  }
  return lines;
}

/// The title, and the subtitle wrapped into `max_lines` lines at most, within `width`.
void headline(cairo_t* cr, double x, double y, double width, const std::string& title, const std::string& subtitle,
              std::size_t max_lines = 2)
{
  font(cr, 19, true);
  colour(cr, kInk);
  text(cr, x, y, title, 0, 1);
  // The subtitle font has to be set before wrap() is called, because wrap() measures with the
  // current font.
  font(cr, 13.5);
  colour(cr, kMuted);
  // Lines are 18 pixels apart. In the transfer chart y = 44 with three lines gives baselines at
  // 68, 86 and 104, clear of the panel top at 130.
  double line_y = y + 24;
  for (const std::string& line : wrap(cr, subtitle, width, max_lines)) {
    text(cr, x, line_y, line, 0, 1);
    line_y += 18;
  }
}

// Cairo writes to the staged output's temporary path, and commit() is reached only after the write
// succeeded; a failure throws before it with Cairo's own status text.
void save(cairo_surface_t* surface, const std::filesystem::path& path)
{
  StagedOutput staged(path);
  const cairo_status_t st = cairo_surface_write_to_png(surface, staged.temporary().c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(st));
  }
  staged.commit();
}

// Both handles own their Cairo object, so an exception while drawing still releases them. The
// canvas starts off-white, which lets the white panels stand out.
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
  // The first and last points are taken as the limits of the x axis, so the curve must be sorted
  // by rising input level.
  const double x0 = curve.front().input_db;
  const double x1 = curve.back().input_db;
  // The y range reaches down to the lowest output (the floor of the maximum reduction,
  // and the jump where levels fall below the gain table's range) and up to the highest
  // (make-up gain), at least the x range; 1 dB is then shorter on y than on x.
  double lowest = x0;
  double highest = x1;
  for (const auto& c : curve) {
    // An output at kFloorDb stands for silence; counting it would stretch the axis down to -150
    // dB.
    if (c.output_db > kFloorDb) {
      lowest = std::min(lowest, c.output_db);
    }
    highest = std::max(highest, c.output_db);
  }
  // Leaves at least 5 dB below the lowest output and rounds down to a multiple of 10: -60 becomes
  // floor(-6.5) × 10 = -70.
  const double y0 = std::max(kFloorDb, std::floor((lowest - 5) / 10) * 10);
  // Rounds up to a multiple of 5. The tiny addend pushes an exact multiple to the next one, so a
  // highest output of 0 gives y1 = 5 and the curve does not run along the frame.
  const double y1 = std::ceil((highest + 1e-9) / 5) * 5;
  auto [surface, context] = canvas(860, 900);
  cairo_t* cr = context.get();
  Panel p{100, 130, 700, 680, x0, x1, y0, y1, nice_step(x1 - x0, 8), nice_step(y1 - y0, 10)};

  headline(cr, 40, 44, 780, title, subtitle, 3);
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
  // The dash pattern stays set in the context, so it is cleared before solid lines are drawn.
  cairo_set_dash(cr, nullptr, 0, 0);
  // The 0 dBFS output line, where make-up gain can take the output beyond full scale.
  if (y1 > 0) {
    colour(cr, kMuted, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, p.left, std::round(p.py(0)) + 0.5);
    cairo_line_to(cr, p.left + p.width, std::round(p.py(0)) + 0.5);
    cairo_stroke(cr);
  }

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

  // Drawn after the restore, so the clip cannot cut the label, and after the curve, so the curve
  // does not cover it.
  if (threshold_db && *threshold_db >= x0 && *threshold_db <= x1) {
    font(cr, 13, true);
    colour(cr, kThresholdColour);
    const double tx = p.px(*threshold_db);
    const std::string label = "threshold " + number(*threshold_db) + " dB";
    // Keeps 170 pixels for the label. The panel spans 100 to 800, so a threshold left of 630 gets
    // its label on the right side of the line, and one further right gets it on the left.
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

namespace {

/// Levels over time: a polyline when there are few windows per pixel column, else the
/// envelope (the lowest and highest window in each column, filled), so that a long file
/// stays readable.
void level_series(cairo_t* cr, const Panel& p, const std::vector<double>& t, const std::vector<double>& db, Rgb c,
                  double alpha)
{
  // One column per pixel of panel width. At 1140 pixels, up to 2280 windows are drawn as a plain
  // line.
  const auto columns = static_cast<std::size_t>(p.width);
  if (t.size() <= 2 * columns) {
    colour(cr, c, alpha);
    cairo_set_line_width(cr, 1.6);
    polyline(cr, p, t, db);
    cairo_stroke(cr);
    return;
  }
  // The limits start inverted, so a column that receives no finite value keeps hi < lo and is
  // recognised as empty below.
  std::vector<double> lo(columns, HUGE_VAL);
  std::vector<double> hi(columns, -HUGE_VAL);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!std::isfinite(db[i])) {
      continue;
    }
    // A point on the right edge would give an index equal to `columns`; the minimum puts it into
    // the last column.
    const auto col = std::min(columns - 1, static_cast<std::size_t>((p.px(t[i]) - p.left)));
    lo[col] = std::min(lo[col], db[i]);
    hi[col] = std::max(hi[col], db[i]);
  }
  // Values outside the range are held one unit beyond the edge, where the clip hides them but the
  // outline stays closed.
  const auto y = [&](double v) { return p.py(std::clamp(v, p.y0 - 1, p.y1 + 1)); };
  colour(cr, c, alpha);
  // The outline runs along the highest values from left to right and returns along the lowest from
  // right to left. Empty columns add no point, so the outline goes straight across them.
  bool first = true;
  for (std::size_t col = 0; col < columns; ++col) {
    if (hi[col] < lo[col]) {
      continue;
    }
    const double x = p.left + static_cast<double>(col) + 0.5;
    if (first) {
      cairo_move_to(cr, x, y(hi[col]));
      first = false;
    } else {
      cairo_line_to(cr, x, y(hi[col]));
    }
  }
  for (std::size_t col = columns; col-- > 0;) {
    if (hi[col] >= lo[col]) {
      // One pixel lower, so that a stretch where lowest and highest coincide still has some height
      // to fill.
      cairo_line_to(cr, p.left + static_cast<double>(col) + 0.5, y(lo[col]) + 1);
    }
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

constexpr Rgb kSecondOutputColour{0.15, 0.60, 0.35};

}  // namespace

void write_levels_png(const std::filesystem::path& path, const LevelTrace& input,
                      const std::vector<LevelSeries>& outputs, std::optional<double> threshold_db,
                      const std::string& title, const std::string& subtitle)
{
  // `colours` below has two entries, and an output's position is its index there.
  if (outputs.empty() || outputs.size() > 2) {
    throw std::invalid_argument("a levels picture shows one or two outputs");
  }
  // Cuts all traces to the shortest, so one index is valid in each of them; surplus windows at the
  // end are not drawn.
  std::size_t n = input.powers().size();
  for (const auto& o : outputs) {
    n = std::min(n, o.trace->powers().size());
  }
  // The input's window length sets the time axis for the outputs too. They are matched by index,
  // so they must have been measured with the same window.
  const double window = input.window_seconds();
  std::vector<double> t(n), in_db(n);
  std::vector<std::vector<double>> out_db(outputs.size(), std::vector<double>(n));
  std::vector<std::vector<double>> change(outputs.size(), std::vector<double>(n));
  double lowest = 0;
  double lo_change = 0;
  double hi_change = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Each level sits at the centre of its window: with 10 ms windows the first is at 5 ms.
    t[i] = (static_cast<double>(i) + 0.5) * window;
    in_db[i] = power_db(input.powers()[i]);
    lowest = std::min(lowest, in_db[i]);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      out_db[k][i] = power_db(outputs[k].trace->powers()[i]);
      lowest = std::min(lowest, out_db[k][i]);
      // Against an input at or below -100 dB the difference says little and could be huge, so NaN
      // marks a gap; the range search and the drawing both skip it.
      change[k][i] = in_db[i] > -100 ? out_db[k][i] - in_db[i] : NAN;
      if (std::isfinite(change[k][i])) {
        lo_change = std::min(lo_change, change[k][i]);
        hi_change = std::max(hi_change, change[k][i]);
      }
    }
  }
  // Long files are read in minutes.
  const bool minutes = static_cast<double>(n) * window > 180;
  if (minutes) {
    for (double& x : t) {
      x /= 60;
    }
  }
  // At least one window long, so the time axis keeps a positive span even when there are no
  // windows. For 400 s the axis ends at about 6.67 minutes.
  const double duration = std::max(window, static_cast<double>(n) * window) / (minutes ? 60 : 1);
  const Rgb colours[2] = {kOutputColour, kSecondOutputColour};

  auto [surface, context] = canvas(1280, 780);
  cairo_t* cr = context.get();
  headline(cr, 40, 44, 1200, title, subtitle);

  // Level panel: down to 10 dB below the quietest window, at most 120 dB of range.
  const double floor_db = std::clamp(std::floor((lowest - 10) / 10) * 10, -120.0, -60.0);
  // A quietest window at -72 dB gives a lower limit of -90; digital silence stops at -120, and a
  // loud signal still shows down to -60. As the top is 0, -floor_db is the whole range.
  Panel lv{100, 130, 1140, 360, 0, duration, floor_db, 0, nice_step(duration, 12), nice_step(-floor_db, 6)};
  // No time labels here: the gain panel below has the same time range and carries them.
  lv.grid(cr, "", "Level (dBFS RMS)", false);
  cairo_save(cr);
  lv.clip(cr);
  // With more windows than pixel columns each series is its envelope (the lowest and
  // highest window per column); the outputs go in front of the input, whose edges stay
  // visible around them.
  const bool envelope = n > 2 * static_cast<std::size_t>(lv.width);
  level_series(cr, lv, t, in_db, kInputColour, envelope ? 0.45 : 1.0);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    // Two outputs drawn as lines are made more transparent, so that the first shows through the
    // second.
    level_series(cr, lv, t, out_db[k], colours[k], envelope ? 0.9 : outputs.size() > 1 ? 0.75 : 0.9);
  }
  if (threshold_db && *threshold_db > floor_db && *threshold_db < 0) {
    colour(cr, kThresholdColour, 0.9);
    cairo_set_line_width(cr, 1.5);
    const double tdash[] = {3, 4};
    cairo_set_dash(cr, tdash, 2, 0);
    cairo_move_to(cr, lv.left, std::round(lv.py(*threshold_db)) + 0.5);
    cairo_line_to(cr, lv.left + lv.width, std::round(lv.py(*threshold_db)) + 0.5);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  cairo_restore(cr);
  if (threshold_db && *threshold_db > floor_db && *threshold_db < 0) {
    font(cr, 12.5, true);
    colour(cr, kThresholdColour);
    text(cr, lv.left + lv.width - 8, lv.py(*threshold_db) - 9, "threshold " + number(*threshold_db) + " dB", 1, 0.5);
  }

  // Gain panel: the change in dB, a filled area down from 0, at least three labels.
  const double g0 = std::min(-6.0, std::floor(lo_change / 6) * 6);
  // Rounds outward, to multiples of 6 below and 3 above. Changes between -7 and 1 dB give -12 to
  // 3, and no change at all still gives -6 to 3, so the panel has height.
  const double g1 = std::max(3.0, std::ceil(hi_change / 3) * 3);
  // Reuses the level panel's time step, so the vertical grid lines of both panels line up.
  Panel gp{100, 520, 1140, 170, 0, duration, g0, g1, lv.xstep, nice_step(g1 - g0, 6)};
  gp.grid(cr, minutes ? "Time (min)" : "Time (s)", "Gain (dB)");
  cairo_save(cr);
  gp.clip(cr);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::vector<double>& ch = change[k];
    // Two outputs keep their level colours so that the curves can be matched; a single one uses
    // the gain colour, which has its own legend entry.
    const Rgb c = outputs.size() > 1 ? colours[k] : kGainColour;
    if (envelope) {
      level_series(cr, gp, t, ch, c, 0.6);
      continue;
    }
    colour(cr, c, outputs.size() > 1 ? 0.14 : 0.22);
    bool open = false;
    std::size_t start = 0;
    // Runs one step past the end: at i = n `ok` is false, which closes an area still open at the
    // last window.
    for (std::size_t i = 0; i <= n; ++i) {
      const bool ok = i < n && std::isfinite(ch[i]);
      if (ok && !open) {
        open = true;
        start = i;
        // Each stretch of finite values becomes its own closed shape: from the zero line along the
        // values, back down to zero and along it to the start. Gaps therefore stay unfilled.
        cairo_move_to(cr, gp.px(t[i]), gp.py(0));
      }
      if (ok) {
        cairo_line_to(cr, gp.px(t[i]), gp.py(std::max(ch[i], g0 - 1)));
      }
      if (!ok && open) {
        cairo_line_to(cr, gp.px(t[i - 1]), gp.py(0));
        cairo_line_to(cr, gp.px(t[start]), gp.py(0));
        cairo_close_path(cr);
        open = false;
      }
    }
    cairo_fill(cr);
    {
      // The line goes on top of the pale fill, which would otherwise tint it.
      colour(cr, c);
      cairo_set_line_width(cr, 1.4);
      polyline(cr, gp, t, ch);
      cairo_stroke(cr);
    }
  }
  colour(cr, kMuted, 0.9);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, gp.left, std::round(gp.py(0)) + 0.5);
  cairo_line_to(cr, gp.left + gp.width, std::round(gp.py(0)) + 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);

  char window_text[64];
  // %.3g drops needless digits: a window of 0.01 s reads "10 ms RMS windows".
  std::snprintf(window_text, sizeof window_text, "%.3g ms RMS windows", window * 1000);
  std::vector<std::pair<Rgb, std::string>> items{{kInputColour, "input"}};
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    items.push_back({colours[k], outputs[k].name});
  }
  if (outputs.size() == 1) {
    items.push_back({kGainColour, "gain change (output \u2212 input)"});
  }
  if (threshold_db) {
    items.push_back({kThresholdColour, "threshold"});
  }
  legend(cr, gp.left, gp.top + gp.height + 64, items);
  font(cr, 12.5);
  colour(cr, kMuted);
  text(cr, gp.left + gp.width, gp.top + gp.height + 64, window_text, 1, 0.5);
  save(surface.get(), path);
}

void write_levels_png(const std::filesystem::path& path, const LevelTrace& input, const LevelTrace& output,
                      const std::string& title, const std::string& subtitle)
{
  // The series refers to `output` by address, which is enough because the picture is finished
  // before the call returns.
  write_levels_png(path, input, {{"output", &output}}, std::nullopt, title, subtitle);
}

// Cairo's font caches can hold Fontconfig objects, so Cairo lets go first and FcFini() follows. No
// Cairo surface or context may be alive at this point.
void release_font_caches()
{
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace Vexa::render
