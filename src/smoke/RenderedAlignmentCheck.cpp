/*
 * Writes the analysis report of a silent capture, reads it back and draws it in memory to compare
 * pixel positions with the report's own coordinates. For the density panel it draws the report
 * twice, with and without the density image, and takes the centre of the difference as the
 * marker's position. For the spectrogram it compares four pixels with colours computed from the
 * frequency scale. The coordinates below must match the layout the report writer produces, and a
 * mismatch ends the check with an exception.
 */
#include "smoke/RenderedAlignmentCheck.h"

#include "analysis/AnalysisSvg.h"
#include "analysis/ColourScale.h"
#include "model/Json.h"
#include "smoke/SmokeReporting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace lab::smoke
{
namespace
{
// The success line in the header states 4 scales and 2 pan positions, so it has to change together
// with these two arrays.
constexpr std::array<float, 4> scales { 0.6f, 1.0f, 2.0f, 3.0f };
constexpr std::array<juce::Point<int>, 2> pans { { { 0, 0 }, { -17, -11 } } };

// The stereo-density panel in report coordinates: its top-left corner and its side.
constexpr float densityLeft = 174.0f, densityTop = 658.0f;
constexpr float densitySide = 290.0f;

// The spectrogram image in report coordinates, and the pixels probed inside it.
constexpr int spectrogramLeft = 100, spectrogramTop = 1110;
constexpr int spectrogramWidth = 1032, spectrogramHeight = 400;
// Two probes lie in the fill above Nyquist and two in the zero-intensity area. Row 4 stands for
// about 27900 Hz and row 388 for about 4.9 Hz, so a vertical shift that carries the boundary
// across a probe changes its colour.
constexpr std::array<juce::Point<int>, 4> spectrogramProbes { { { 10, 4 }, { 1022, 4 }, { 10, 388 }, { 1022, 388 } } };
constexpr juce::uint32 aboveNyquistColour = 0xff30384a;
constexpr double nyquistHz = 24000.0;
constexpr int channelTolerance = 2;

std::unique_ptr<juce::Drawable> drawableOf (const juce::XmlElement& xml, const juce::String& failure)
{
    auto drawable = juce::Drawable::createFromSVG (xml);
    lab::require (drawable != nullptr, failure);
    return drawable;
}

// The software image type keeps the pixels independent of the platform's graphics backend. The
// image starts cleared, so areas the drawing leaves out are the same in both renders and cancel in
// the comparison.
juce::Image render (juce::Drawable& drawable, int width, int height, const juce::AffineTransform& transform)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawable.draw (g, 1.0f, transform);
    return image;
}

juce::String fixed (double value)
{
    return juce::String (value, 3);
}

// Saves an image the way the component previews are saved.
void savePreviewImage (const juce::Image& image, const juce::File& file)
{
    juce::ImageComponent component;
    component.setImage (image, juce::RectanglePlacement::stretchToFit);
    component.setBounds (image.getBounds());
    savePreview (component, file, "Cannot save rendered alignment preview");
}

// Returns the largest of the red, green and blue differences; alpha is ignored.
int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

// Runs all eight renders before judging them, so the previews are complete and the message names
// the worst one.
void checkDensityMarker (juce::Drawable& report, juce::Drawable& grid, const juce::File& folder)
{
    // Starts below zero so that even an error of 0 fills in the detail text.
    double largestError = -1.0;
    juce::String detail;
    for (const auto scale : scales)
    {
        for (const auto pan : pans)
        {
            const auto side = alignmentRenderSize (scale);
            // The order matters: the panel corner moves to the origin, then the scale applies,
            // then the pan in output pixels. At scale 2 with pan -17/-11 the panel centre 319/803
            // becomes 145/145, then 290/290, then 273/279.
            const auto transform = juce::AffineTransform::translation (-densityLeft, -densityTop)
                                       .scaled (scale)
                                       .translated ((float) pan.x, (float) pan.y);
            const auto full = render (report, side, side, transform);
            const auto reference = render (grid, side, side, transform);

            double weight = 0.0, sumX = 0.0, sumY = 0.0;
            const juce::Image::BitmapData a (full, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData g (reference, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    const auto pa = a.getPixelColour (x, y);
                    const auto pg = g.getPixelColour (x, y);
                    // Whatever both renders draw alike gives 0, so only pixels changed by the
                    // density image carry weight.
                    const double d = std::abs ((int) pa.getRed() - (int) pg.getRed())
                                     + std::abs ((int) pa.getGreen() - (int) pg.getGreen())
                                     + std::abs ((int) pa.getBlue() - (int) pg.getBlue());
                    weight += d;
                    // Pixel centres lie at half coordinates. A marker covering columns 144 and 145
                    // equally averages to 145.0, the true centre; without the 0.5 it would come
                    // out as 144.5.
                    sumX += (x + 0.5) * d;
                    sumY += (y + 0.5) * d;
                }

            // Saved before the checks, so the picture exists even when the marker is lost. The
            // weight check also protects the divisions below from zero.
            savePreviewImage (full, folder.getChildFile (alignmentPreviewName (scale, pan.x)));
            lab::require (weight > 0.0, "Native renderer lost the zero-density marker");

            const double observedX = sumX / weight, observedY = sumY / weight;
            // 145 is half of the panel side of 290, where the crosshair is expected.
            const double expectedX = pan.x + 145.0 * scale, expectedY = pan.y + 145.0 * scale;
            const double error = std::max (std::abs (observedX - expectedX), std::abs (observedY - expectedY));
            if (error > largestError)
            {
                largestError = error;
                detail = " at scale " + juce::String (scale, 1) + ", pan " + juce::String (pan.x) + "/"
                         + juce::String (pan.y) + ": observed " + fixed (observedX) + "/" + fixed (observedY)
                         + ", expected " + fixed (expectedX) + "/" + fixed (expectedY);
            }
        }
    }
    lab::require (largestError <= 1.0, "Native stereo density is shifted from its vector crosshair by "
                                           + fixed (largestError) + " output pixels" + detail);
}

// Draws at scale 1 with the spectrogram's corner at the origin, so image pixels equal spectrogram
// rows and columns.
void checkSpectrogramBounds (juce::Drawable& report)
{
    const auto image = render (report, spectrogramWidth, spectrogramHeight,
                               juce::AffineTransform::translation ((float) -spectrogramLeft, (float) -spectrogramTop));
    for (const auto probe : spectrogramProbes)
    {
        const auto observed = image.getPixelAt (probe.x, probe.y);
        const juce::Colour expected (silentSpectrogramColour (probe.y));
        if (channelDifference (observed, expected) > channelTolerance)
            throw std::runtime_error (("Native spectrogram pixels have shifted outside the labelled frequency/time bounds at "
                                       + juce::String (probe.x) + "/" + juce::String (probe.y) + ": observed "
                                       + juce::String::toHexString ((int) observed.getARGB()) + ", expected "
                                       + juce::String::toHexString ((int) expected.getARGB()))
                                          .toStdString());
    }
}
} // namespace

int alignmentRenderSize (float scale)
{
    // The product is rounded to float before the ceiling: 0.6f times 290 gives 174, whereas in
    // double it would be slightly above 174 and give 175.
    return (int) std::ceil (scale * densitySide);
}

juce::String alignmentPreviewName (float scale, int panX)
{
    return "zero-" + juce::String (scale, 1) + "-" + juce::String (panX) + ".png";
}

juce::uint32 silentSpectrogramColour (int y)
{
    const double row = std::clamp (y / (double) spectrogramHeight, 0.0, 1.0);
    // Inverts a logarithmic axis that runs from 30000 Hz at row 0 down to 0 Hz at row 400. Row 12
    // gives about 24090 Hz and still shows the Nyquist fill, row 13 about 23650 Hz and no longer
    // does.
    const double hz = 20.0 * std::expm1 (std::log1p (1500.0) * (1.0 - row));
    if (hz > nyquistHz)
        return aboveNyquistColour;
    const auto rgb = lab::mobile_analysis::intensityColour (0.0);
    return juce::Colour (rgb.red, rgb.green, rgb.blue).getARGB();
}

void checkRenderedAlignment (const juce::File& folder)
{
    const auto svgFile = folder.getChildFile ("zero-source.svg");
    juce::AudioBuffer<float> silence (2, 64);
    // A new AudioBuffer holds undefined samples, so the silence has to be written explicitly.
    silence.clear();
    const lab::midi::Timeline noMidi;
    // The rate of 48000 Hz goes with the 24000 Hz Nyquist limit used for the expected colours.
    lab::mobile_analysis::writeAnalysisSvg (svgFile, silence, 48000.0, &noMidi, nullptr);

    const auto xml = juce::parseXML (svgFile);
    lab::require (xml != nullptr, "Cannot parse alignment report");
    const auto report = drawableOf (*xml, "Cannot load alignment report in the native renderer");

    // The reference is made from a copy of the same XML, so the two drawings differ in the density
    // image alone.
    juce::XmlElement gridXml (*xml);
    juce::XmlElement* density = nullptr;
    // Looks at direct children only and stops at the first match. The removal waits until after
    // the loop because it would break the iteration, and it also deletes the element.
    for (auto* child : gridXml.getChildIterator())
        if (child->getStringAttribute ("class") == "stereo-density")
        {
            density = child;
            break;
        }
    lab::require (density != nullptr, "Alignment report has no stereo density image");
    gridXml.removeChildElement (density, true);
    const auto grid = drawableOf (gridXml, "Cannot load the alignment reference grid");

    checkDensityMarker (*report, *grid, folder);
    checkSpectrogramBounds (*report);
}
} // namespace lab::smoke
