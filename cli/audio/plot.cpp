/*
 * Renders panels of frequency-response curves with cairo into an SVG or PNG file. drawPlot widens
 * the right margin to the longest legend label measured by widestLabel, paints the title, and
 * splits the height among the panels by their share. It calls drawPanel for each panel from top to
 * bottom, and only the last one labels the frequencies. drawPanel takes its dB range from the
 * curves' points, rounds it outward to a step from gridStep, and draws the log-frequency and dB
 * grids, the frame and the rotated axis label. It then draws each curve clipped to the frame, with
 * its legend entry at the right. A PNG is written from the image surface at the end; the SVG
 * surface writes to its path as it is finished, and any cairo failure becomes a UserError.
 */
#include "plot.h"

#include "error.h"
#include "portablemath.h"
#include "text.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace cli {

namespace {

// %g drops trailing zeros: 2000 gives "2k", 500 gives "500" and 20000 gives "20k".
std::string frequencyText(double frequency) {
    char text[32];
    if (frequency >= 1000.0) {
        std::snprintf(text, sizeof text, "%gk", frequency / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%g", frequency);
    }
    return text;
}

// A grid step of 1, 2 or 5 times a power of ten that gives about six lines over `span`.
double gridStep(double span) {
    // For a span of 40 dB, rough is 6.67 and power is 1; 1, 2 and 5 all fall short, so the step is
    // 10. The 1e-6 floor keeps log10 finite for a span of zero.
    const double rough = std::max(span, 1e-6) / 6.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double multiple : {1.0, 2.0, 5.0}) {
        if (multiple * power >= rough) {
            return multiple * power;
        }
    }
    return 10.0 * power;
}

struct Frame {
    double left, top, width, height;
};

void setColour(cairo_t* cr, unsigned rgb) {
    // Splits 0xRRGGBB into cairo's 0 to 1 channels: 0x303030 gives 48/255, about 0.19, for each.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFFu) / 255.0, ((rgb >> 8) & 0xFFu) / 255.0,
                         (rgb & 0xFFu) / 255.0);
}

// `y` is the baseline. An alignment of 0 starts the text at x, 0.5 centres it and 1 ends it there,
// measured by its advance width.
void showText(cairo_t* cr, double x, double y, const std::string& text, double alignment) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - alignment * extents.x_advance, y);
    cairo_show_text(cr, text.c_str());
}

// One panel: its grid, axes, curves (clipped to it) and legend at its right.
void drawPanel(cairo_t* cr, const Frame& frame, const Panel& panel, bool frequencyLabels) {
    constexpr double kLowFrequency = 20.0, kHighFrequency = 20000.0;
    // The range starts from the first point; a panel without points keeps 0 to 0.
    double low = 0.0, high = 0.0;
    bool first = true;
    for (const Curve& curve : panel.curves) {
        for (const auto& point : curve.points) {
            low = first ? point.second : std::min(low, point.second);
            high = first ? point.second : std::max(high, point.second);
            first = false;
        }
    }
    const double step = gridStep(std::max(high - low, panel.minimumSpan));
    // Rounded outward to whole steps, plus one more step on each side when a minimum span is set.
    // For points from -3 to +2 with a minimumSpan of 12, the step is gridStep(12) = 2, so low is
    // -6 and high is 4.
    low = std::floor(low / step) * step - (panel.minimumSpan > 0.0 ? step : 0.0);
    high = std::ceil(high / step) * step + (panel.minimumSpan > 0.0 ? step : 0.0);
    // When every point lies on one grid line, high equals low; widening by a step each way keeps
    // y() from dividing by zero.
    if (high - low < step) {
        low -= step;
        high += step;
    }
    // Logarithmic: 20 Hz maps to the left edge and 20 kHz to the right, so about 632 Hz falls in
    // the middle.
    const auto x = [&](double frequency) {
        return frame.left + frame.width * std::log10(frequency / kLowFrequency) /
                                std::log10(kHighFrequency / kLowFrequency);
    };
    const auto y = [&](double db) { return frame.top + frame.height * (high - db) / (high - low); };

    cairo_set_line_width(cr, 1.0);
    cairo_set_font_size(cr, 12.0);
    // Lines are drawn at 1 to 9 times each decade, kept within 20 Hz to 20 kHz. The lines at 1, 2
    // and 5 times a decade are darker and get a label 18 below the frame when `frequencyLabels` is
    // set.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0) {
        for (int multiple = 1; multiple <= 9; ++multiple) {
            const double frequency = decade * multiple;
            if (frequency < kLowFrequency || frequency > kHighFrequency) {
                continue;
            }
            const bool labelled = multiple == 1 || multiple == 2 || multiple == 5;
            setColour(cr, labelled ? 0xC8C8C8 : 0xE8E8E8);
            cairo_move_to(cr, x(frequency), frame.top);
            cairo_line_to(cr, x(frequency), frame.top + frame.height);
            cairo_stroke(cr);
            if (labelled && frequencyLabels) {
                setColour(cr, 0x303030);
                showText(cr, x(frequency), frame.top + frame.height + 18.0,
                         frequencyText(frequency), 0.5);
            }
        }
    }
    // The tolerance lets accumulated rounding still reach `high`, and it marks the line within it
    // of zero as the darker 0 dB line labelled "0". Other lines get a sign, such as "+6" or "-12".
    for (double db = low; db <= high + step * 1e-6; db += step) {
        const bool zero = std::fabs(db) < step * 1e-6;
        setColour(cr, zero ? 0x909090 : 0xC8C8C8);
        cairo_move_to(cr, frame.left, y(db));
        cairo_line_to(cr, frame.left + frame.width, y(db));
        cairo_stroke(cr);
        char text[16];
        std::snprintf(text, sizeof text, zero ? "0" : "%+g", db);
        setColour(cr, 0x303030);
        showText(cr, frame.left - 8.0, y(db) + 4.0, text, 1.0);
    }
    setColour(cr, 0x303030);
    cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
    cairo_stroke(cr);
    cairo_save(cr);
    // The axis label is drawn at x 20, turned a quarter-turn so it reads from bottom to top, and
    // centred on the panel's height; restore undoes the transform.
    cairo_translate(cr, 20.0, frame.top + frame.height / 2.0);
    cairo_rotate(cr, -portable::kPi / 2.0);
    showText(cr, 0.0, 0.0, panel.axisLabel, 0.5);
    cairo_restore(cr);

    double legendY = frame.top + 10.0;
    const double dashes[] = {6.0, 4.0};
    // Each curve is stroked inside a clip to the frame, so its parts beyond the dB range or the 20
    // Hz to 20 kHz span are cut at the border. Restore lifts the clip but keeps the colour, width
    // and 6-on, 4-off dash for the legend's sample line. The dash is cleared only after that line,
    // before the label. Legend entries step down by 22.
    for (const Curve& curve : panel.curves) {
        setColour(cr, curve.colour);
        cairo_set_line_width(cr, curve.width);
        cairo_set_dash(cr, dashes, curve.dashed ? 2 : 0, 0.0);
        cairo_save(cr);
        cairo_rectangle(cr, frame.left, frame.top, frame.width, frame.height);
        cairo_clip(cr);
        bool start = true;
        for (const auto& point : curve.points) {
            if (start) {
                cairo_move_to(cr, x(point.first), y(point.second));
            } else {
                cairo_line_to(cr, x(point.first), y(point.second));
            }
            start = false;
        }
        cairo_stroke(cr);
        cairo_restore(cr);
        cairo_move_to(cr, frame.left + frame.width + 15.0, legendY);
        cairo_line_to(cr, frame.left + frame.width + 45.0, legendY);
        cairo_stroke(cr);
        cairo_set_dash(cr, dashes, 0, 0.0);
        setColour(cr, 0x303030);
        showText(cr, frame.left + frame.width + 52.0, legendY + 4.0, curve.label, 0.0);
        legendY += 22.0;
    }
}

// The width of the widest legend label in the legend's font, so that the image makes room for
// it (the names of some programs are long).
double widestLabel(const std::vector<Panel>& panels) {
    // A 1-by-1 scratch surface with the legend's font face and size, because drawPlot needs the
    // width before it creates its real surface.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> scratch(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(scratch.get()),
                                                               &cairo_destroy);
    cairo_select_font_face(context.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context.get(), 12.0);
    double widest = 0.0;
    for (const Panel& panel : panels) {
        for (const Curve& curve : panel.curves) {
            cairo_text_extents_t extents;
            cairo_text_extents(context.get(), curve.label.c_str(), &extents);
            widest = std::max(widest, extents.x_advance);
        }
    }
    return widest;
}

} // namespace

bool isPlotName(const std::string& path) {
    const std::string extension = lowered(std::filesystem::path(path).extension().string());
    return extension == ".svg" || extension == ".png";
}

void drawPlot(const std::string& path, const std::string& title, const std::vector<Panel>& panels) {
    constexpr double kPlotWidth = 674.0, kHeight = 720.0;
    constexpr double kLeft = 96.0, kTop = 50.0, kBottom = 50.0, kGap = 25.0;
    // The legend: a line of 30 points from 15 after the plot, its label from 52 after it.
    const double kRight = std::max(190.0, std::ceil(52.0 + widestLabel(panels) + 12.0));
    const double kWidth = kLeft + kPlotWidth + kRight;
    const bool png = lowered(std::filesystem::path(path).extension().string()) == ".png";
    if (!isPlotName(path)) {
        throw UserError("the plot " + path + " must be named .svg or .png");
    }
    // A PNG is drawn into an in-memory image and written at the end; the SVG surface writes to
    // `path` itself.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                         static_cast<int>(kHeight))
            : cairo_svg_surface_create(path.c_str(), kWidth, kHeight),
        &cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw UserError("cannot write the plot " + path + ": " +
                        cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                               &cairo_destroy);
    cairo_t* cr = context.get();
    setColour(cr, 0xFFFFFF);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    setColour(cr, 0x303030);
    cairo_set_font_size(cr, 16.0);
    showText(cr, kLeft, kTop - 18.0, title, 0.0);

    double shares = 0.0;
    for (const Panel& panel : panels) {
        shares += panel.share;
    }
    // Heights are proportional to the shares: for two panels with shares 2 and 1, 720 - 50 - 50 -
    // 25 = 595 gives heights of about 396.7 and 198.3.
    const double available =
        kHeight - kTop - kBottom - kGap * static_cast<double>(panels.size() - 1);
    double top = kTop;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const double height = available * panels[i].share / shares;
        drawPanel(cr, {kLeft, top, kWidth - kLeft - kRight, height}, panels[i],
                  i + 1 == panels.size());
        top += height + kGap;
    }
    setColour(cr, 0x303030);
    cairo_set_font_size(cr, 12.0);
    showText(cr, kLeft + (kWidth - kLeft - kRight) / 2.0, kHeight - 12.0, "frequency (Hz)", 0.5);

    // cairo_status reports drawing errors, so the PNG is written only after clean drawing.
    // Finishing completes the SVG file, and the surface status then reports any write error.
    cairo_surface_flush(surface.get());
    cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS && png) {
        status = cairo_surface_write_to_png(surface.get(), path.c_str());
    }
    if (status == CAIRO_STATUS_SUCCESS) {
        cairo_surface_finish(surface.get());
        status = cairo_surface_status(surface.get());
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        throw UserError("cannot write the plot " + path + ": " + cairo_status_to_string(status));
    }
}

} // namespace cli
