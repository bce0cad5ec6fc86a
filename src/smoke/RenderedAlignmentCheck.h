#pragma once

#include <juce_core/juce_core.h>

namespace lab::smoke
{
// Renders the SVG analysis report of a silent stereo capture with the framework's own SVG
// renderer at several scales and pans and checks that the raster images inside it stay on the
// vector drawing around them: the stereo-density marker on its crosshair, the spectrogram pixels
// under their frequency rows. Writes the report and one PNG per render into the folder. Throws
// std::runtime_error with the failure text. Message thread (it draws drawables).
void checkRenderedAlignment (const juce::File& folder);

// What the mode "analysis-alignment" prints when the check passes.
inline const char* const renderedAlignmentSuccessLine =
    "{\"status\":\"passed\",\"rendered_alignment\":\"passed\",\"scales\":4,\"pan_positions\":2}";

// Side of the square render of the stereo-density panel at a scale: ceil (scale x 290) in float.
int alignmentRenderSize (float scale);

// The preview name of one render: "zero-" + scale with one decimal + "-" + pan x + ".png".
juce::String alignmentPreviewName (float scale, int panX);

// The colour the spectrogram of a silent 48000 Hz capture shows at pixel row y of its 400-row
// image: the Nyquist fill above 24000 Hz, else the colour scale's zero-intensity colour.
juce::uint32 silentSpectrogramColour (int y);
} // namespace lab::smoke
