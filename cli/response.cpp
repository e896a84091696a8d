#include "response.h"

#include "analysis.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace cli {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 0.25;

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

std::string frequencyText(double frequency) {
    char text[32];
    if (frequency >= 1000.0) {
        std::snprintf(text, sizeof text, "%gk", frequency / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%g", frequency);
    }
    return text;
}

} // namespace

std::vector<double> thirdOctaveFrequencies(double rate) {
    static const double kNominal[] = {20,   25,   31.5, 40,    50,    63,    80,   100,
                                      125,  160,  200,  250,   315,   400,   500,  630,
                                      800,  1000, 1250, 1600,  2000,  2500,  3150, 4000,
                                      5000, 6300, 8000, 10000, 12500, 16000, 20000};
    const double top = std::min(20000.0, 0.45 * rate);
    std::vector<double> frequencies;
    for (double frequency : kNominal) {
        if (frequency <= top) {
            frequencies.push_back(frequency);
        }
    }
    return frequencies;
}

double measureGain(Effect& effect, double rate, double frequency, int blockSize) {
    effect.start(rate, blockSize);
    host::PluginInstance& instance = effect.instance();
    const bool useDouble = (effect.record()->flags & effFlagsCanDoubleReplacing) != 0;
    const long settle = std::lround(rate * 0.5);
    const long total = settle + std::lround(rate);
    const double step = 2.0 * kPi * frequency / rate;
    std::vector<double> left(static_cast<std::size_t>(blockSize));
    std::vector<double> right(static_cast<std::size_t>(blockSize));
    std::vector<float> leftFloat(static_cast<std::size_t>(blockSize));
    std::vector<float> rightFloat(static_cast<std::size_t>(blockSize));
    // Sums of the normal equations of y = a sin + b cos.
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (long start = 0; start < total; start += blockSize) {
        const int frames = static_cast<int>(std::min<long>(blockSize, total - start));
        for (int i = 0; i < frames; ++i) {
            const double x = kAmplitude * std::sin(step * static_cast<double>(start + i));
            left[static_cast<std::size_t>(i)] = x;
            right[static_cast<std::size_t>(i)] = x;
        }
        if (useDouble) {
            double* channels[] = {left.data(), right.data()};
            instance.processDoubleReplacing(channels, channels, frames);
        } else {
            for (int i = 0; i < frames; ++i) {
                leftFloat[static_cast<std::size_t>(i)] =
                    static_cast<float>(left[static_cast<std::size_t>(i)]);
                rightFloat[static_cast<std::size_t>(i)] = leftFloat[static_cast<std::size_t>(i)];
            }
            float* channels[] = {leftFloat.data(), rightFloat.data()};
            instance.processReplacing(channels, channels, frames);
            for (int i = 0; i < frames; ++i) {
                left[static_cast<std::size_t>(i)] = leftFloat[static_cast<std::size_t>(i)];
            }
        }
        for (int i = 0; i < frames; ++i) {
            const long n = start + i;
            if (n < settle) {
                continue;
            }
            const double s = std::sin(step * static_cast<double>(n));
            const double c = std::cos(step * static_cast<double>(n));
            const double y = left[static_cast<std::size_t>(i)];
            ss += s * s;
            cc += c * c;
            sc += s * c;
            ys += y * s;
            yc += y * c;
        }
    }
    const double determinant = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / determinant;
    const double b = (yc * ss - ys * sc) / determinant;
    return std::hypot(a, b) / kAmplitude;
}

Response measureResponse(Effect& effect, double rate, bool inverse) {
    Response response{rate, inverse, host::toDb(measureGain(effect, rate, 1000.0)), {}};
    for (double frequency : thirdOctaveFrequencies(rate)) {
        const double level = host::toDb(measureGain(effect, rate, frequency));
        const double playback = host::idealPlaybackDb(frequency);
        const double ideal = inverse ? -playback : playback;
        const double relative = level - response.levelAt1kHz;
        response.points.push_back({frequency, level, relative, ideal, relative - ideal});
    }
    return response;
}

void drawPlot(const std::string& path, const std::string& title, const std::vector<Curve>& curves) {
    constexpr double kWidth = 960.0, kHeight = 600.0;
    constexpr double kLeft = 70.0, kRight = 200.0, kTop = 50.0, kBottom = 60.0;
    constexpr double kLowFrequency = 20.0, kHighFrequency = 20000.0;

    double low = 0.0, high = 0.0;
    for (const Curve& curve : curves) {
        for (const auto& point : curve.points) {
            low = std::min(low, point.second);
            high = std::max(high, point.second);
        }
    }
    const double grid = (high - low) > 60.0 ? 10.0 : 5.0;
    low = std::floor(low / grid) * grid - grid;
    high = std::ceil(high / grid) * grid + grid;

    const bool png = endsWith(path, ".png");
    if (!png && !endsWith(path, ".svg")) {
        throw UserError("the plot " + path + " must be named .svg or .png");
    }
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

    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    const auto x = [&](double frequency) {
        return kLeft + plotWidth * std::log10(frequency / kLowFrequency) /
                           std::log10(kHighFrequency / kLowFrequency);
    };
    const auto y = [&](double db) { return kTop + plotHeight * (high - db) / (high - low); };
    const auto colour = [&](unsigned rgb) {
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFFu) / 255.0, ((rgb >> 8) & 0xFFu) / 255.0,
                             (rgb & 0xFFu) / 255.0);
    };

    colour(0xFFFFFF);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    // Grid: every decade step 1, 2 … 9, labelled at 1, 2 and 5; every `grid` dB.
    cairo_set_line_width(cr, 1.0);
    cairo_set_font_size(cr, 12.0);
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0) {
        for (int multiple = 1; multiple <= 9; ++multiple) {
            const double frequency = decade * multiple;
            if (frequency < kLowFrequency || frequency > kHighFrequency) {
                continue;
            }
            const bool labelled = multiple == 1 || multiple == 2 || multiple == 5;
            colour(labelled ? 0xC8C8C8 : 0xE8E8E8);
            cairo_move_to(cr, x(frequency), kTop);
            cairo_line_to(cr, x(frequency), kTop + plotHeight);
            cairo_stroke(cr);
            if (labelled) {
                const std::string text = frequencyText(frequency);
                cairo_text_extents_t extents;
                cairo_text_extents(cr, text.c_str(), &extents);
                colour(0x303030);
                cairo_move_to(cr, x(frequency) - extents.width / 2.0, kTop + plotHeight + 18.0);
                cairo_show_text(cr, text.c_str());
            }
        }
    }
    for (double db = low; db <= high + 1e-9; db += grid) {
        colour(std::fabs(db) < 1e-9 ? 0x909090 : 0xC8C8C8);
        cairo_move_to(cr, kLeft, y(db));
        cairo_line_to(cr, kLeft + plotWidth, y(db));
        cairo_stroke(cr);
        char text[16];
        std::snprintf(text, sizeof text, std::fabs(db) < 1e-9 ? "0" : "%+g", db);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text, &extents);
        colour(0x303030);
        cairo_move_to(cr, kLeft - 8.0 - extents.width, y(db) + 4.0);
        cairo_show_text(cr, text);
    }
    colour(0x303030);
    cairo_rectangle(cr, kLeft, kTop, plotWidth, plotHeight);
    cairo_stroke(cr);
    cairo_move_to(cr, kLeft + plotWidth / 2.0 - 40.0, kHeight - 18.0);
    cairo_show_text(cr, "frequency (Hz)");
    cairo_save(cr);
    cairo_move_to(cr, 22.0, kTop + plotHeight / 2.0 + 30.0);
    cairo_rotate(cr, -kPi / 2.0);
    cairo_show_text(cr, "level (dB)");
    cairo_restore(cr);
    cairo_set_font_size(cr, 16.0);
    cairo_move_to(cr, kLeft, kTop - 18.0);
    cairo_show_text(cr, title.c_str());

    // Curves, clipped to the plot area, and the legend at the right.
    cairo_set_font_size(cr, 12.0);
    double legendY = kTop + 10.0;
    for (const Curve& curve : curves) {
        colour(curve.colour);
        cairo_set_line_width(cr, curve.width);
        const double dashes[] = {6.0, 4.0};
        cairo_set_dash(cr, dashes, curve.dashed ? 2 : 0, 0.0);
        cairo_save(cr);
        cairo_rectangle(cr, kLeft, kTop, plotWidth, plotHeight);
        cairo_clip(cr);
        bool first = true;
        for (const auto& point : curve.points) {
            if (first) {
                cairo_move_to(cr, x(point.first), y(point.second));
            } else {
                cairo_line_to(cr, x(point.first), y(point.second));
            }
            first = false;
        }
        cairo_stroke(cr);
        cairo_restore(cr);
        cairo_move_to(cr, kLeft + plotWidth + 15.0, legendY);
        cairo_line_to(cr, kLeft + plotWidth + 45.0, legendY);
        cairo_stroke(cr);
        cairo_set_dash(cr, dashes, 0, 0.0);
        colour(0x303030);
        cairo_move_to(cr, kLeft + plotWidth + 52.0, legendY + 4.0);
        cairo_show_text(cr, curve.label.c_str());
        legendY += 22.0;
    }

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
