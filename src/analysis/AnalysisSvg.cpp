/*
 * Draws an audio capture as one 1280 x 2200 SVG report. writeAnalysisSvg checks the input, settles
 * the MIDI timeline and the summary, and has binCapture reduce the samples to fixed-size bins and
 * a density grid. The section functions then append text to one stream from those bins and the
 * summary. The spectrogram panel is built in its own stream on a second thread and copied in after
 * a join. The header opens the svg element and the notes close it, so these two calls must stay
 * first and last.
 */
#include "analysis/AnalysisSvg.h"

#include "analysis/CaptureSummary.h"
#include "analysis/ColourScale.h"
#include "analysis/FrequencyAxis.h"
#include "model/Json.h"
#include "model/RunFolderFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>

namespace lab::mobile_analysis
{
namespace
{
// Columns of the waveform and of the mid/side history. appendMidSideHistory also spells the count
// as 800.0 in its x formula, so the two must change together.
constexpr int plotBins = 800;

// Numbers as juce::String (double, decimals) writes them: fixed notation for 1-9 decimals, the
// general form with up to 6 significant digits for 0.
inline juce::String fmt (double value, int decimals) { return juce::String (value, decimals); }
inline juce::String integer (juce::int64 value) { return juce::String (value); }

// Turns a linear amplitude into dBFS: 0.5 gives 20 * log10 (0.5) = -6.02, written "-6.0". Zero,
// negative values and NaN fail the test and read "-inf".
juce::String dbText (double value)
{
    return value > 0.0 ? fmt (20.0 * std::log10 (value), 1) : juce::String ("-inf");
}

juce::String escaped (const juce::String& text)
{
    // The ampersand goes first; replaced later, it would hit the ampersands of the entities
    // already written and escape them twice.
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}

// Running extremes and sum of squares for one plot column. An empty record holds infinities, and
// its rms would be zero divided by zero, so readers must test count first.
struct BinRecord
{
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    double sumSquares = 0.0;
    juce::int64 count = 0;

    void add (double x) noexcept
    {
        minimum = std::min (minimum, x);
        maximum = std::max (maximum, x);
        sumSquares += x * x;
        ++count;
    }
    double rms() const noexcept { return std::sqrt (sumSquares / (double) count); }
};

// Reads one element of an array property. An index out of range or a non-number gives the
// fallback; a boolean passes as 1 or 0, which numberOr does not allow.
double arrayNumber (const juce::var& object, const char* key, int index, double fallback)
{
    const auto values = lab::jsonArray (object[key]);
    if (index < 0 || index >= values.size())
        return fallback;
    const auto& v = values.getReference (index);
    return (v.isInt() || v.isInt64() || v.isDouble() || v.isBool()) ? (double) v : fallback;
}

double numberOr (const juce::var& value, double fallback)
{
    return (value.isInt() || value.isInt64() || value.isDouble()) ? (double) value : fallback;
}

// How one group of MIDI events is drawn. kind indexes the table that thins out markers, so it must
// stay below markerKinds; full picks a line across both waveform lanes or a short tick; lane is
// the label row, 1 or 2.
struct MarkerStyle
{
    const char* colour;
    int kind;
    bool full;
    bool dashed;
    int lane;
};

// The two pressure types share one kind, so in the same pixel column only the first of them gets a
// line. Types not named here fall through to the amber kind 2.
MarkerStyle markerStyleFor (const juce::String& type)
{
    if (type == "note_on") return { "#48c878", 0, true, false, 1 };
    if (type == "note_off") return { "#b43cdc", 1, true, true, 2 };
    if (type == "mpe_zone") return { "#00dcf5", 3, true, true, 1 };
    if (type == "pitch_bend") return { "#e65078", 4, false, false, 2 };
    if (type == "pressure" || type == "poly_pressure") return { "#6ea8ff", 5, false, false, 2 };
    if (type == "slide") return { "#ff8c14", 6, false, false, 2 };
    return { "#ffb428", 2, true, true, 2 };
}

juce::String kiloLabel (double v)
{
    // Within 0.05 of a whole number the decimal is dropped: 20000 gives "20k", while 44100 is 0.1
    // away from 44 and gives "44.1k".
    const double k = v / 1000.0;
    if (std::abs (k - std::round (k)) <= 0.05)
        return fmt (std::round (k), 0) + "k";
    return fmt (k, 1) + "k";
}
} // namespace

void appendSvgImage (juce::MemoryOutputStream& svg, const juce::Image& image, double x, double y, double width,
                     double height, const char* className)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    // A null image is caught here, which also keeps its zero width and height out of the divisions
    // below.
    if (image.isNull() || ! format.writeImageToStream (image, png) || png.getDataSize() == 0)
        throw std::runtime_error ("Cannot encode analysis plot");

    // The image keeps its pixel size and the matrix scales it to the target: 257 pixels over
    // 291.1328125 units give a factor of 1.1328125.
    svg << "<image class=\"" << className << "\" transform=\"matrix(" << fmt (width / image.getWidth(), 9) << " 0 0 "
        << fmt (height / image.getHeight(), 9) << " " << fmt (x, 6) << " " << fmt (y, 6)
        << ")\" x=\"0\" y=\"0\" width=\"" << integer (image.getWidth()) << "\" height=\"" << integer (image.getHeight())
        << "\" xlink:href=\"data:image/png;base64," << juce::Base64::toBase64 (png.getData(), png.getDataSize())
        << "\"/>\n";
}

// Vertical positions are offsets from y0, so the caller decides where the panel sits.
// writeAnalysisSvg calls this on a second thread with a separate stream, so it must not touch
// state the other sections change.
void appendSpectrogramSection (juce::MemoryOutputStream& svg, const SpectrogramImage& spectrogram, double rate,
                               double duration, double y0, const juce::String& title, const char* className)
{
    // A ceiling that is not finite or not positive would break the logarithms below, so the axis
    // falls back to 30000 Hz.
    const double C = (std::isfinite (spectrogram.ceilingHz) && spectrogram.ceilingHz > 0.0) ? spectrogram.ceilingHz : 30000.0;
    // The 400 px plot starts 92 below the panel's edge and so ends at y0 + 492, the value the time
    // grid uses.
    const double top = y0 + 92.0;

    svg << "<rect x=\"34\" y=\"" << fmt (y0, 2) << "\" width=\"1212\" height=\"560\" rx=\"10\" fill=\"#111b30\"/><text x=\"54\" y=\""
        << fmt (y0 + 33, 2) << "\" font-size=\"20\">" << title << "</text>\n<text x=\"54\" y=\"" << fmt (y0 + 58, 2)
        << "\" class=\"sub\">" << "Adaptive Blackman-Harris: " << fmt (spectrogram.baseWindow * 1000.0 / rate, 2)
        << " ms highs / up to " << fmt (spectrogram.largestWindow * 1000.0 / rate, 2) << " ms bass | "
        << integer (spectrogram.columns) << " x 512 bands" << "</text>\n";

    appendSvgImage (svg, spectrogram.image, 100, top, 1032, 400, className);

    // Frequency ticks on the shifted-log axis.
    std::vector<double> candidates { C, rate / 2.0, 384000, 300000, 200000, 192000, 150000, 100000, 96000, 60000,
                                     48000, 30000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 0 };
    // The negated range test removes NaN too, which the sort could not order.
    candidates.erase (std::remove_if (candidates.begin(), candidates.end(), [C] (double v) { return ! (v >= 0.0 && v <= C); }),
                      candidates.end());
    std::sort (candidates.begin(), candidates.end(), std::greater<double>());
    std::vector<double> ticks;
    // Ceiling or Nyquist can equal a fixed entry: at 96000 Hz, rate / 2 is 48000, already in the
    // list. After the sort such twins are neighbours and one is kept.
    for (const double v : candidates)
        if (ticks.empty() || std::abs (v - ticks.back()) > 0.5)
            ticks.push_back (v);

    double lastY = -1000.0;
    for (const double v : ticks)
    {
        // log1p (v / 20) gives 0 Hz a place at the bottom, which a plain logarithm cannot. With C
        // = 30000, 20 Hz lies at ln 2 / ln 1501 = 0.095 of the height, 362 px below the top.
        const double y = (1.0 - std::log1p (v / 20.0) / std::log1p (C / 20.0)) * 400.0 + top;
        // Ticks run from the highest frequency down, and one less than 23 px below the last drawn
        // is dropped so that labels do not collide. 0 Hz is exempt, which keeps the lower end
        // labelled.
        if (v != 0.0 && y < lastY + 23.0)
            continue;
        lastY = y;
        const juce::String label = v >= 10000.0 ? kiloLabel (v) : v >= 1000.0 ? fmt (v / 1000.0, 1) + "k" : fmt (v, 0);
        svg << "<path class=\"grid\" d=\"M100 " << fmt (y, 2) << "H1132\"/><text x=\"88\" y=\"" << fmt (y + 5, 2)
            << "\" class=\"sub\" text-anchor=\"end\">" << label << "</text>\n";
    }

    if (C > rate / 2.0)
    {
        const double a = shiftedLogFraction (rate / 2.0, C);
        svg << "<path stroke=\"#f4ae69\" d=\"M100 " << fmt ((1.0 - a) * 400.0 + top, 2) << "H1132\"/><text x=\"110\" y=\""
            << fmt (y0 + 80, 2) << "\" font-size=\"12\">Above " << fmt (rate / 2.0, 0) << " Hz unavailable (Nyquist)</text>";
    }

    svg << "<text x=\"54\" y=\"" << fmt (y0 + 80, 2) << "\" font-size=\"13\">Hz</text><text x=\"1153\" y=\"" << fmt (y0 + 80, 2)
        << "\" font-size=\"13\">dBFS</text>\n";

    for (int i = 0; i <= 4; ++i)
    {
        const double x = 100.0 + i * 1032.0 * 0.25;
        svg << "<path class=\"grid\" d=\"M" << fmt (x, 2) << " " << fmt (top, 2) << "V" << fmt (y0 + 492, 2)
            << "\"/><text x=\"" << fmt (x, 2) << "\" y=\"" << fmt (y0 + 518, 2) << "\" class=\"sub\" text-anchor=\"middle\">"
            << fmt (duration * i * 0.25, 2) << " s</text>\n";
    }

    juce::Image scale (juce::Image::RGB, 18, 400, false, juce::SoftwareImageType());
    for (int j = 0; j < 400; ++j)
    {
        // Dividing by 399, not 400, makes the first row exactly 1.0 and the last exactly 0.0, the
        // two ends of the scale.
        const auto c = intensityColour (1.0 - j / 399.0);
        for (int x = 0; x < 18; ++x)
            scale.setPixelAt (x, j, juce::Colour (c.red, c.green, c.blue));
    }
    appendSvgImage (svg, scale, 1153, top, 18, 400, "spectrogram-scale");

    const double topDb = spectrogram.topDb;
    // Six labels run evenly from topDb to the -120 dB floor, 80 px apart: a topDb of 0 gives 0,
    // -24, -48, -72, -96 and -120.
    for (int j = 0; j <= 5; ++j)
        svg << "<text x=\"1178\" y=\"" << fmt (j * 400.0 / 5.0 + top + 5.0, 2) << "\" class=\"sub\">"
            << fmt (topDb - (topDb + 120.0) * j / 5.0, 0) << "</text>\n";

    // The inline style keeps the note at 13 px against the class's 15 px, inside the canvas.
    svg << "<text x=\"54\" y=\"" << fmt (y0 + 545, 2) << "\" font-size=\"13\" style=\"font-size:13px\" class=\"sub\">"
        << "0-" << fmt (C, 0)
        << " Hz (shifted log); mean channel power; bin spacing " << fmt (rate / spectrogram.largestWindow, 2)
        << " Hz; floor -120 dBFS. "
        << "Long bass windows keep pitch lines thin; 2-cycle envelope keeps bass attacks and transients sharp."
        << "</text>\n";
}

// Draws the peak-hold curve in a panel at a fixed place, with the plot from x = 100 to 1180 and y
// = 1690 to 1980. The frequency axis is linear up to hold.ceilingHz, which may lie above the
// Nyquist frequency.
void appendFrequencySection (juce::MemoryOutputStream& svg, const FrequencyPeakHold& hold, double rate)
{
    const double V = hold.ceilingHz;
    const double W = std::min (rate / 2.0, V);
    const int N = hold.fftSize;
    const double topDb = hold.topDb;

    svg << "<rect x=\"34\" y=\"1600\" width=\"1212\" height=\"460\" rx=\"10\" fill=\"#111b30\"/><text x=\"54\" y=\"1633\" "
           "font-size=\"20\">Frequencies / 0-"
        << fmt (V, 0) << " Hz</text><text x=\"54\" y=\"1658\" class=\"sub\">" << integer (N)
        << "-sample Blackman-Harris | peak hold of mean channel power | " << fmt (rate / N, 2)
        << " Hz bin spacing | original dBFS</text>";

    if (V > W)
    {
        // X is where the data ends: at 48000 Hz with a 30000 Hz ceiling, 24000 / 30000 * 1080 +
        // 100 = 964, leaving a gray band 216 wide. It is drawn before the grid and curve so that
        // it does not cover them.
        const double X = W / V * 1080.0 + 100.0;
        svg << "<rect class=\"frequency-unavailable\" x=\"" << fmt (X, 2) << "\" y=\"1690\" width=\"" << fmt (1180.0 - X, 2)
            << "\" height=\"290\" fill=\"#30384a\"/><text x=\"" << fmt (X + 8.0, 2)
            << "\" y=\"1710\" font-size=\"12\">Above Nyquist</text>";
    }

    // These labels are fixed at 0 to 30000 in steps of 5000 and placed by position, not computed
    // from V, so the branch fits a ceiling of 30000 Hz.
    if (V <= 30001.0)
    {
        for (int k = 0; k <= 6; ++k)
        {
            const double x = k * 1080.0 / 6.0 + 100.0;
            svg << "<path class=\"grid\" d=\"M" << fmt (x, 2) << " 1690V1980\"/><text x=\"" << fmt (x, 2)
                << "\" y=\"2005\" class=\"sub\" text-anchor=\"middle\">" << integer (k * 5000) << "</text>";
        }
    }
    else
    {
        // Rounds a sixth of the range down to 1, 2 or 5 times a power of ten. For V = 48000 the
        // sixth is 8000, the power 1000 and the ratio 8, so the step is 5000 and lines fall at 0
        // to 45000.
        double step = std::pow (10.0, std::floor (std::log10 (V / 6.0)));
        if (V / 6.0 / step >= 5.0)
            step *= 5.0;
        else if (V / 6.0 / step >= 2.0)
            step *= 2.0;

        double lastLabelled = -1000.0;
        for (int i = 0;; ++i)
        {
            const double f = i * step;
            // The loop has no other end. The tolerance keeps a line that rounding puts just past
            // V, and the negated test also stops on NaN, for which f > V would never be true.
            if (! (f <= V + step * 1e-6))
                break;
            const double g = std::min (V, f);
            const double x = g / V * 1080.0 + 100.0;
            svg << "<path class=\"grid\" d=\"M" << fmt (x, 2) << " 1690V1980\"/>";
            // A grid line is drawn at each step, but a label only 60 px or more after the last
            // one.
            if (x >= lastLabelled + 60.0)
            {
                lastLabelled = x;
                const juce::String label = g <= 0.5 ? juce::String ("0") : kiloLabel (g);
                svg << "<text x=\"" << fmt (x, 2) << "\" y=\"2005\" class=\"sub\" text-anchor=\"middle\">" << label << "</text>";
            }
        }
    }

    for (int i = 0; i <= 5; ++i)
    {
        const double y = i * 290.0 / 5.0 + 1690.0;
        svg << "<path class=\"grid\" d=\"M100 " << fmt (y, 2) << "H1180\"/><text x=\"88\" y=\"" << fmt (y + 5.0, 2)
            << "\" class=\"sub\" text-anchor=\"end\">" << fmt (topDb - (topDb + 120.0) * i / 5.0, 0) << "</text>";
    }

    // The curve: every bin, or 2160 points each taking the loudest of its bins.
    juce::MemoryOutputStream d;
    const auto& db = hold.peakHoldDb;
    const auto count = (juce::int64) db.size();
    bool first = true;
    // Maps bin k to its frequency k * rate / N and then to the axis: at 48000 Hz and V = 30000,
    // bin N / 2 lands on x = 964, the edge of the gray area. The first point opens the path with
    // M, later ones extend it with L.
    auto point = [&] (juce::int64 k) {
        const double x = 100.0 + 1080.0 * (double) k * rate / N / V;
        const double y = 1690.0 + 290.0 * (topDb - db[(size_t) k]) / (topDb + 120.0);
        d << (first ? "M" : "L") << fmt (x, 2) << " " << fmt (y, 2) << " ";
        first = false;
    };
    if (count <= 4097)
    {
        for (juce::int64 k = 0; k < count; ++k)
            point (k);
    }
    else
    {
        for (juce::int64 i = 0; i < 2160; ++i)
        {
            // One range's end is the next one's start, so no bin is skipped or used twice. With
            // 8193 bins the first range covers bins 0 to 2 and the second 3 to 6.
            const juce::int64 from = i * count / 2160;
            const juce::int64 to = std::max (from + 1, (i + 1) * count / 2160);
            juce::int64 best = from;
            // Only a louder bin replaces the choice, so among equals the lowest frequency wins.
            // The point is drawn at that bin's own frequency, which keeps a narrow peak in place.
            for (juce::int64 k = from + 1; k < to && k < count; ++k)
                if (db[(size_t) k] > db[(size_t) best])
                    best = k;
            point (best);
        }
    }

    svg << "<path class=\"frequency-spectrum\" d=\"";
    svg.write (d.getData(), d.getDataSize());
    svg << "\" stroke=\"#54d9ed\" fill=\"none\" stroke-width=\"1.5\"/><text x=\"54\" y=\"1682\" class=\"sub\">dBFS</text>"
           "<text x=\"1160\" y=\"2030\" class=\"sub\">Hz</text><text x=\"54\" y=\"2042\" font-size=\"13\" "
           "style=\"font-size:13px\" class=\"sub\">";
    if (V > W)
        svg << "0 Hz includes DC. Gray frequencies above " << fmt (rate * 0.5, 0)
            << " Hz Nyquist are unavailable; sample rates above 60000 Hz extend display to Nyquist.</text>";
    else
        svg << "0 Hz includes DC. Full capture bandwidth shown up to " << fmt (rate * 0.5, 0) << " Hz Nyquist.</text>";
}

namespace
{
// The density grid: densityCells x densityCells cells over +/- the stereo range.
constexpr int densityCells = 257;
// Host-MIDI markers: at most one of each kind per pixel column of the lane.
constexpr int markerKinds = 7, markerColumns = 1101;
// The waveform lanes: from x = waveLeft over waveWidth pixels, laneHalfHeight above and below
// each lane's centre.
constexpr double waveLeft = 100.0, waveWidth = 1100.0, laneHalfHeight = 57.0;

// What the sections share: the capture's size and rate.
struct ReportGeometry
{
    juce::int64 frames = 0;
    int channelCount = 0;
    int shown = 0;          // channels drawn: the first two
    double rate = 0.0;
    double duration = 0.0;  // seconds
    double xSpan = 1.0;     // frames - 1, at least 1: sample positions across the waveform lanes
};

// Waveform and mid/side bins, the density grid, and the ranges the plots are drawn at.
struct PlotBins
{
    std::vector<std::array<BinRecord, plotBins>> wave;
    // Mid at index 0, side at 1; appendMidSideHistory picks its colours by this order.
    std::array<std::array<BinRecord, plotBins>, 2> midSide;
    std::vector<juce::int64> density;
    juce::int64 largestCell = 0;
    double waveRange = 1.0;       // full scale of the waveform lanes
    double stereoRange = 1.0;     // full scale of the density axes
    double midSideRange = 0.001;  // top of the mid/side level history
};

// Bins, density grid and scales.
PlotBins binCapture (const juce::AudioBuffer<float>& capture, const ReportGeometry& g, const juce::var& summary,
                     const juce::var& stereo)
{
    const juce::int64 F = g.frames;
    const int shown = g.shown;
    PlotBins bins;
    bins.wave.resize ((size_t) shown);
    bins.density.assign (densityCells * densityCells, 0);

    // The lanes show at least +/-1.0, so a quiet capture is not enlarged, and they widen for
    // over-range audio: a peak of 1.8 makes 1.8 the full scale. The stereo range follows the same
    // rule.
    double e = 1.0;
    for (int c = 0; c < shown; ++c)
        e = std::max (e, arrayNumber (summary, "peak", c, 0.0));
    bins.waveRange = e;
    const double am = std::max ({ 1.0, numberOr (stereo["mid_peak"], 0.0), numberOr (stereo["side_peak"], 0.0) });
    bins.stereoRange = am;

    const float* left = capture.getReadPointer (0);
    // In a mono capture both pointers read channel 0, so mid equals the signal and side is 0.
    const float* right = capture.getReadPointer (g.channelCount > 1 ? 1 : 0);
    for (juce::int64 i = 0; i < F; ++i)
    {
        // Spreads the frames evenly: 2880000 frames put 3600 in each bin. With fewer than 800
        // frames some bins stay empty, 400 frames filling just the even ones, which is why the
        // drawing code tests count.
        const auto bin = (size_t) std::min<juce::int64> (plotBins - 1, i * plotBins / F);
        for (int c = 0; c < shown; ++c)
        {
            const float x = capture.getReadPointer (c)[i];
            if (std::isfinite (x))
                bins.wave[(size_t) c][bin].add (x);
        }

        const float L = left[i], R = right[i];
        // Mid and side need both channels, so a pair with one nonfinite sample is left out here,
        // although the finite one was still counted in its waveform bin.
        if (std::isfinite (L) && std::isfinite (R))
        {
            const double M = ((double) L + (double) R) * 0.5;
            const double S = ((double) L - (double) R) * 0.5;
            bins.midSide[0][bin].add (M);
            bins.midSide[1][bin].add (S);
            // Maps +am to row 0, 0 to row 128 and -am to row 256: for am = 1 a mid of 0.5 gives
            // 0.5 * 0.5 * 256 = 64. The clamp moves values beyond the range into the edge cells
            // and keeps the index inside the grid.
            const auto row = std::clamp<long> (std::lround ((1.0 - M / am) * 0.5 * 256.0), 0, densityCells - 1);
            // A positive side lands right of centre: with am = 1, S = 0.5 gives column 192.
            const auto column = std::clamp<long> (std::lround ((S / am + 1.0) * 0.5 * 256.0), 0, densityCells - 1);
            auto& cell = bins.density[(size_t) (row * densityCells + column)];
            bins.largestCell = std::max (bins.largestCell, ++cell);
        }
    }

    // appendMidSideHistory divides by this value, so the 0.001 floor is needed for silence. As the
    // largest RMS of both series it also keeps their curves inside the plot.
    double R = 0.001;
    for (const auto& series : bins.midSide)
        for (const auto& record : series)
            if (record.count > 0)
                R = std::max (R, record.rms());
    bins.midSideRange = R;
    return bins;
}

// Header and levels, and the waveform panel's title.
void appendHeader (juce::MemoryOutputStream& svg, const ReportGeometry& g, const juce::var& summary, double waveRange)
{
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" data-zolv-analysis-version=\""
        << integer (analysisSvgVersion)
        << "\" fill=\"#e5e8f1\" font-family=\"Arial,sans-serif\" width=\"1280\" height=\"2200\" viewBox=\"0 0 1280 2200\">\n"
           "<rect width=\"1280\" height=\"2200\" fill=\"#0a101c\"/><style>text{font-family:Arial,sans-serif;fill:#e5e8f1} "
           ".sub{fill:#a9afc1;font-size:15px}.grid{stroke:#293551;stroke-width:1}.label{font-size:16px}</style>\n"
           "<text x=\"44\" y=\"53\" font-size=\"29\">ZOLV | on-device capture</text>\n<text x=\"44\" y=\"84\" class=\"sub\">"
        << fmt (g.duration, 3) << " s | " << fmt (g.rate, 0) << " Hz | " << integer (g.channelCount)
        << " channel(s) | original amplitude</text>\n";

    svg << "<text x=\"44\" y=\"115\" class=\"sub\">";
    for (int c = 0; c < g.shown; ++c)
    {
        if (c > 0)
            svg << "   |   ";
        // A value absent from the summary falls back to 0.0, so its peak or RMS reads "-inf"
        // rather than stopping the report.
        svg << (c == 0 ? "L" : "R") << " peak " << dbText (arrayNumber (summary, "peak", c, 0.0)) << " dBFS | RMS "
            << dbText (arrayNumber (summary, "rms", c, 0.0)) << " dBFS | DC " << fmt (arrayNumber (summary, "dc", c, 0.0), 5);
    }
    svg << "</text>\n<text x=\"44\" y=\"146\" class=\"sub\">Nonfinite samples: " << summary["nonfinite"]["total"].toString()
        << " | excluded from plots and level estimates</text>\n<rect x=\"34\" y=\"168\" width=\"1212\" height=\"388\" rx=\"10\" "
           "fill=\"#111b30\"/><text x=\"54\" y=\"200\" font-size=\"20\">Full-duration waveform</text>\n<text x=\"54\" y=\"224\" "
           "class=\"sub\">Peak-preserving bins | displayed range +/-"
        << fmt (waveRange, 3) << " FS | amber: " << summary["click_candidate_count"].toString()
        << " suspect(s); marks: first 32 in shown channels</text>\n";
}

// Host-MIDI markers: a line per event kind and pixel column, a label where its lane has room.
void appendMidiMarkers (juce::MemoryOutputStream& svg, const ReportGeometry& g, const lab::midi::Timeline& timeline,
                        bool midiUsable)
{
    // The else branch has two causes, and its text tells them apart: a timeline that does not fit
    // the capture, or a fitting one without events.
    if (midiUsable && ! timeline.events.empty())
    {
        // One flag per kind and pixel column, so a dense stream such as pitch bend adds at most
        // 1101 lines instead of one per event.
        std::vector<bool> marked (markerKinds * markerColumns, false);
        // Right end of the last label in each row, indexed by lane. The styles use lanes 1 and 2,
        // so entry 0 is padding, and -1000 lets a row's first label through.
        double laneEnd[3] = { 0.0, -1000.0, -1000.0 };

        for (const auto& event : timeline.events)
        {
            if (event.sample < 0 || event.sample >= g.frames)
                continue;
            const auto style = markerStyleFor (event.type);
            // Sample 0 lands on x = 100 and sample frames - 1 on 1200; rounding gives columns 0 to
            // 1100, hence markerColumns = 1101.
            const double x = waveLeft + waveWidth * (double) event.sample / g.xSpan;
            const auto column = (size_t) std::clamp<long> (std::lround (x - waveLeft), 0, markerColumns - 1);
            const auto description = escaped (lab::midi::describeEvent (event));

            // The first event of a kind in a column gets the line and its tooltip. Later ones
            // there add no line but can still get a label below.
            if (! marked[(size_t) style.kind * markerColumns + column])
            {
                marked[(size_t) style.kind * markerColumns + column] = true;
                // A full line runs from the top of the upper lane, 313 - 57 = 256, to the bottom
                // of the lower one, 459 + 57 = 516.
                svg << "<path class=\"midi-marker " << escaped (event.type) << "\" data-sample=\"" << integer (event.sample)
                    << "\" d=\"M" << fmt (x, 2) << (style.full ? " 256V516\" stroke=\"" : " 256V270\" stroke=\"") << style.colour
                    << "\" stroke-width=\"" << (style.full ? "1" : "1.5") << "\"";
                if (style.dashed)
                    svg << " stroke-dasharray=\"3 4\"";
                svg << "><title>Host MIDI input: " << description << "; sample " << integer (event.sample) << "; "
                    << fmt ((double) event.sample / g.rate, 9) << " s. Audio attack/release and sustain can differ.</title></path>\n";
            }

            // The width is estimated from the unescaped text, because an escaped ampersand takes
            // five characters in the file but shows as one.
            const auto text = lab::midi::describeEvent (event);
            const double w = 6.2 * text.length(); // label width at 11 px
            // The label starts 3 px right of its marker unless it would pass x = 1200; then it is
            // moved left to end there. 20 characters are 124 wide, so for x = 1150 it starts at
            // 1076.
            const double q = x + 3.0 > 1200.0 - w ? 1200.0 - w : std::max (100.0, x + 3.0);
            auto& end = laneEnd[style.lane];
            // A label needs more than 10 px after the previous one in its row or it is left out,
            // so events earlier in the timeline take precedence.
            if (q > end + 10.0)
            {
                end = q + w;
                svg << "<text x=\"" << fmt (q, 2) << "\" y=\"" << integer (style.lane == 1 ? 239 : 252)
                    << "\" font-size=\"11\" style=\"fill:" << style.colour << "\">" << description << "</text>\n";
            }
        }
    }
    else
    {
        svg << "<text x=\"100\" y=\"244\" font-size=\"12\" class=\"sub\">"
            << (midiUsable ? "MIDI input: no note/control events dispatched" : "MIDI timing unavailable for this capture")
            << "</text>\n";
    }
}

// Waveform lanes with suspect marks, and their time grid.
void appendWaveformLanes (juce::MemoryOutputStream& svg, const ReportGeometry& g, const PlotBins& bins,
                          const juce::var& summary)
{
    const double e = bins.waveRange;
    const auto findings = lab::jsonArray (summary["findings"]);
    for (int c = 0; c < g.shown; ++c)
    {
        const double Y = c == 0 ? 313.0 : 459.0;
        svg << "<text x=\"54\" y=\"" << fmt (Y + 5, 2) << "\" class=\"label\">" << (c == 0 ? "L" : "R")
            << "</text><path class=\"grid\" d=\"M100 " << fmt (Y, 2) << "H1200 M100 " << fmt (Y - laneHalfHeight, 2)
            << "H1200 M100 " << fmt (Y + laneHalfHeight, 2) << "H1200\"/>\n";

        svg << "<path d=\"";
        for (int j = 0; j < plotBins; ++j)
        {
            const auto& record = bins.wave[(size_t) c][(size_t) j];
            if (record.count == 0)
                continue;
            // One vertical stroke from the bin's maximum to its minimum keeps a single-sample peak
            // visible among thousands of samples. SVG y grows downward, hence the minus. Bin 0 is
            // drawn at its centre, 0.5 * 1100 / 800 + 100 = 100.69.
            svg << "M" << fmt ((j + 0.5) * waveWidth / (double) plotBins + waveLeft, 2) << " "
                << fmt (Y - record.maximum / e * laneHalfHeight, 2) << "V" << fmt (Y - record.minimum / e * laneHalfHeight, 2)
                << " ";
        }
        svg << "\" stroke=\"" << (c == 0 ? "#54d9ed" : "#a995eb") << "\" stroke-width=\"1.3\" fill=\"none\"/>\n";

        for (const auto& finding : findings)
        {
            // Findings count channels from 1, so c is raised by one; a finding with no usable
            // channel reads as -1 and matches no lane.
            if (numberOr (finding["channel"], -1.0) != (double) (c + 1))
                continue;
            // Same mapping as the MIDI markers, so a mark and an event at the same sample line up.
            const double x = waveLeft + waveWidth * numberOr (finding["sample"], 0.0) / g.xSpan;
            svg << "<path class=\"transition-candidate\" d=\"M" << fmt (x, 2) << " " << fmt (Y - laneHalfHeight, 2) << "V"
                << fmt (Y + laneHalfHeight, 2)
                << "\" stroke=\"#f3bd62\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\"><title>Suspect transition: sample "
                << finding["sample"].toString() << ", channel " << finding["channel"].toString() << ", "
                << fmt (numberOr (finding["time_seconds"], 0.0), 6) << " s. Not a confirmed phase error.</title></path>\n";
        }
    }

    if (g.shown < 2)
        svg << "<text x=\"100\" y=\"456\" class=\"sub\">Mono capture; no second channel</text>\n";

    for (int i = 0; i <= 4; ++i)
    {
        const double x = waveLeft + i * waveWidth * 0.25;
        svg << "<path class=\"grid\" d=\"M" << fmt (x, 2) << " 242V520\"/><text x=\"" << fmt (x, 2)
            << "\" y=\"542\" class=\"sub\" text-anchor=\"middle\">" << fmt (g.duration * i * 0.25, 2) << " s</text>\n";
    }
}

// Stereo panels: the M/S density image (stereo only) and the correlation.
void appendStereoPanels (juce::MemoryOutputStream& svg, const ReportGeometry& g, const PlotBins& bins, const juce::var& stereo)
{
    // The diagonals mark a signal in one channel alone: with R = 0 mid equals side, the line
    // rising to the right, and with L = 0 side is minus mid, the falling one.
    svg << "<rect x=\"34\" y=\"578\" width=\"580\" height=\"418\" rx=\"10\" fill=\"#111b30\"/><rect x=\"636\" y=\"578\" "
           "width=\"610\" height=\"418\" rx=\"10\" fill=\"#111b30\"/><text x=\"54\" y=\"611\" font-size=\"20\">Stereo M/S "
           "density</text><text x=\"656\" y=\"611\" font-size=\"20\">Mid / side level history</text>\n<text x=\"54\" "
           "y=\"636\" class=\"sub\">X=side, Y=mid | density uses all finite pairs</text><text x=\"656\" y=\"636\" "
           "class=\"sub\">M=(L+R)/2 | S=(L-R)/2 | per-bin RMS</text>\n"
           "<path class=\"grid\" d=\"M174 803H464 M319 658V948 M174 658L464 948 M174 948L464 658\"/>\n";

    if (g.shown == 2)
    {
        juce::Image cells (juce::Image::ARGB, densityCells, densityCells, true, juce::SoftwareImageType());
        // Without a finite pair this is log1p (0) = 0, but then no cell has a count and the
        // division below is not reached.
        const double logLargest = std::log1p ((double) bins.largestCell);
        for (int row = 0; row < densityCells; ++row)
            for (int column = 0; column < densityCells; ++column)
            {
                const auto count = bins.density[(size_t) (row * densityCells + column)];
                // The logarithm keeps rare cells visible beside very full ones: with a largest
                // count of 1000, a single hit gets an alpha of 0.15 + 0.85 * 0.693 / 6.909 = 0.24
                // and the fullest cell 1.0.
                if (count > 0)
                    cells.setPixelAt (column, row, juce::Colour (0x54, 0xd9, 0xed).withAlpha (
                                                       (float) (0.15 + 0.85 * std::log1p ((double) count) / logLargest)));
            }
        // Placed half a cell outside the frame. A cell is 290 / 256 = 1.1328125 wide, so the
        // centre of cell 0 falls on x = 174, that of cell 128 on the cross at 319 and that of cell
        // 256 on 464.
        appendSvgImage (svg, cells, 173.43359375, 657.43359375, 291.1328125, 291.1328125, "stereo-density");
    }
    else
    {
        svg << "<text x=\"178\" y=\"812\" class=\"sub\">Stereo unavailable for mono</text>\n";
    }

    // Tested by type instead of through numberOr, because a correlation of 0 is a real result and
    // must stay distinct from an absent one.
    const auto correlation = stereo["correlation"];
    svg << "<rect x=\"174\" y=\"658\" width=\"290\" height=\"290\" fill=\"none\" stroke=\"#3c4c70\"/><text x=\"54\" y=\"976\" "
           "class=\"sub\">Correlation: "
        << ((correlation.isInt() || correlation.isInt64() || correlation.isDouble()) ? fmt ((double) correlation, 4)
                                                                                     : juce::String ("unavailable"))
        << " | axes +/-" << fmt (bins.stereoRange, 3) << " FS</text>\n";
}

// Mid/side level history.
void appendMidSideHistory (juce::MemoryOutputStream& svg, const ReportGeometry& g, const PlotBins& bins,
                           const juce::var& stereo)
{
    const double R = bins.midSideRange;
    for (int j = 0; j <= 4; ++j)
    {
        const double y = 670.0 + j * 260.0 * 0.25;
        svg << "<path class=\"grid\" d=\"M716 " << fmt (y, 2) << "H1206\"/><text x=\"706\" y=\"" << fmt (y + 5, 2)
            << "\" class=\"sub\" text-anchor=\"end\">" << fmt ((1.0 - j * 0.25) * R, 3) << "</text>\n";
    }
    for (int k = 0; k <= 4; ++k)
    {
        const double x = 716.0 + k * 490.0 * 0.25;
        svg << "<path class=\"grid\" d=\"M" << fmt (x, 2) << " " << fmt (670, 2) << "V" << fmt (930, 2) << "\"/><text x=\""
            << fmt (x, 2) << "\" y=\"954\" class=\"sub\" text-anchor=\"middle\">" << fmt (g.duration * k * 0.25, 2) << " s</text>\n";
    }
    svg << "<text x=\"716\" y=\"659\" font-size=\"13\" style=\"fill:#54d9ed\">MID</text><text x=\"763\" y=\"659\" "
           "font-size=\"13\" style=\"fill:#f4ae69\">SIDE</text><text x=\"1206\" y=\"659\" font-size=\"13\" "
           "text-anchor=\"end\">RMS / FS</text>\n";

    for (int series = 0; series < 2; ++series)
    {
        const auto& history = bins.midSide[(size_t) series];
        svg << "<path d=\"";
        for (int m = 0; m < plotBins; ++m)
        {
            const auto& record = history[(size_t) m];
            if (record.count == 0)
                continue;
            // After an empty bin the path starts again with M, so no level is drawn across columns
            // without a finite pair.
            const bool continues = m > 0 && history[(size_t) m - 1].count > 0;
            svg << (continues ? "L" : "M") << fmt ((m + 0.5) * 490.0 / 800.0 + 716.0, 2) << " "
                << fmt ((1.0 - record.rms() / R) * 260.0 + 670.0, 2) << " ";
        }
        svg << "\" fill=\"none\" stroke=\"" << (series == 0 ? "#54d9ed" : "#f4ae69") << "\" stroke-width=\"2\"/>\n";
    }
    // These levels come from the summary, not from the bins drawn above.
    svg << "<text x=\"656\" y=\"978\" class=\"sub\">Mid " << dbText (numberOr (stereo["mid_rms"], 0.0)) << " dBFS | Side "
        << dbText (numberOr (stereo["side_rms"], 0.0)) << " dBFS</text>\n";
}

// The notes under the panels and the document's end.
void appendNotes (juce::MemoryOutputStream& svg)
{
    // The legend's colour names describe the values in markerStyleFor; nothing in the code ties
    // them together, so a changed colour must be changed here too.
    svg << "<text x=\"44\" y=\"2092\" class=\"sub\">Plots aggregate the full retained capture; raw WAV remains the measurement "
           "source. No amplitude normalization.</text><text x=\"44\" y=\"2119\" class=\"sub\">Finite samples do not establish "
           "click-free audio or device delivery. Spectral bins retain original power, including over-range audio.</text>"
           "<text x=\"44\" y=\"2146\" class=\"sub\">Amber marks suspect amplitude transitions, not confirmed phase errors; "
           "valid transients may be marked and quieter defects missed.</text><text x=\"44\" y=\"2173\" class=\"sub\">MIDI: "
           "green note-on / purple note-off / amber pedal or release / cyan MPE zone / pink PB / blue press / orange CC74. "
           "Host input timing; envelopes and pedals affect sound, not hardware latency.</text>\n</svg>\n";
}
} // namespace

// Builds and stores the report, and throws std::runtime_error when the capture or rate is unusable
// or the file cannot be written. A null timeline is read from beside svgFile, and a null or
// non-object summary is computed from the capture.
void writeAnalysisSvg (const juce::File& svgFile, const juce::AudioBuffer<float>& capture, double rate,
                       const lab::midi::Timeline* timeline, const juce::var* summaryIn)
{
    const juce::int64 F = capture.getNumSamples();
    const int channelCount = capture.getNumChannels();
    // Later steps divide by the frame count and the rate and read channel 0, so these checks must
    // come before them.
    if (channelCount <= 0 || F <= 0 || ! std::isfinite (rate) || rate <= 0.0)
        throw std::runtime_error ("Cannot plot an empty capture or invalid sample rate");

    // Declared outside the if because timeline may point to it until the function ends.
    lab::midi::Timeline readBack;
    if (timeline == nullptr)
    {
        // The recording's own timeline only: one linked out of the report's folder reads as none.
        readBack = lab::midi::readRecordingTimeline (svgFile.getSiblingFile (lab::runFiles::midiTimeline), svgFile);
        timeline = &readBack;
    }
    // Sample positions fit the axis only if the timeline has the capture's frame count and rate. A
    // mismatch does not stop the report; a line of text replaces the markers.
    const bool midiUsable = timeline->valid && timeline->frames == F && std::isfinite (timeline->sampleRate)
                         && std::abs (timeline->sampleRate - rate) <= 1e-6;

    const juce::var summary = (summaryIn != nullptr && summaryIn->isObject()) ? *summaryIn : summarizeCapture (capture, rate);

    ReportGeometry geometry;
    geometry.frames = F;
    geometry.channelCount = channelCount;
    geometry.shown = std::min (channelCount, 2);
    geometry.rate = rate;
    geometry.duration = (double) F / rate;
    // Without the lower limit, a capture of one frame would divide 0 by 0 when markers are placed.
    geometry.xSpan = (double) std::max<juce::int64> (F - 1, 1);
    const double duration = geometry.duration;
    const juce::var stereo = summary["stereo"];

    // The spectrogram first (on the full pool); its panel, whose PNG encoding is the longest
    // single-threaded step, is then written on one thread while this one builds the other
    // sections and the peak hold on a pool one worker smaller, so at most 4 threads work at once.
    const auto spectrogram = renderSpectrogramImage (capture, rate);
    // Until the join this stream and spectrogramError belong to the other thread; this one must
    // not touch them.
    juce::MemoryOutputStream spectrogramPanel;
    std::exception_ptr spectrogramError;
    // An exception leaving a thread function would end the program through std::terminate, so it
    // is stored and thrown again on the calling thread.
    std::thread spectrogramWriter ([&] {
        try
        {
            // 1018 puts the 560 high panel between the stereo panels, which end at 996, and the
            // frequency panel, which starts at 1600.
            appendSpectrogramSection (spectrogramPanel, spectrogram, rate, duration, 1018.0, "Spectrogram",
                                      "spectrogram-field");
        }
        catch (...)
        {
            spectrogramError = std::current_exception();
        }
    });
    // If a section below throws, destroying a thread that is still joinable would call
    // std::terminate. The joiner is declared after the objects the thread refers to, so it waits
    // before they are destroyed. After the normal join it does nothing.
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner { spectrogramWriter };

    const auto bins = binCapture (capture, geometry, summary, stereo);

    juce::MemoryOutputStream svg;
    svg.preallocate (1 << 21);
    appendHeader (svg, geometry, summary, bins.waveRange);
    appendMidiMarkers (svg, geometry, *timeline, midiUsable);
    appendWaveformLanes (svg, geometry, bins, summary);
    appendStereoPanels (svg, geometry, bins, stereo);
    appendMidSideHistory (svg, geometry, bins, stereo);

    // Spectrogram and frequencies.
    const auto peakHold = computeFrequencyPeakHold (capture, rate, 3);
    // The join comes first: only then has the worker finished with the stream and the error, so
    // both can be read without a race.
    spectrogramWriter.join();
    if (spectrogramError != nullptr)
        std::rethrow_exception (spectrogramError);
    svg.write (spectrogramPanel.getData(), spectrogramPanel.getDataSize());

    appendFrequencySection (svg, peakHold, rate);
    // Written before the SVG is replaced, so a throw here leaves the previous report in place,
    // while a failure to store the SVG leaves the new evidence file behind.
    writeFrequencyEvidence (frequencyEvidenceFileFor (svgFile), peakHold);
    appendNotes (svg);

    // The two false flags ask for UTF-8 without a byte order mark, and the last argument sets CR
    // LF line ends.
    if (! svgFile.replaceWithText (svg.toString(), false, false, "\r\n"))
        throw std::runtime_error (("Cannot write mobile analysis report: " + svgFile.getFullPathName()).toStdString());
}
} // namespace lab::mobile_analysis
