#pragma once

#include "audiofiles/AudioFormats.h"
#include "model/RunFolderFiles.h"
#include "plots/PlotTestSupport.h"
#include "viewers/AnalysisPlotView.h"

#include <cmath>
#include <memory>

namespace lab::test::plots
{
// A recording of a sine of the same frequency on every channel.
inline juce::File writeSine (const juce::String& name, double frequency, int frames, double rate, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto value = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, value);
    }
    const auto wav = lab::test::makeTempFolder (name).getChildFile (lab::runFiles::output);
    lab::writeFloatWav (wav, buffer, frames, rate);
    return wav;
}

// A document decoded on the calling thread (no loader).
inline std::shared_ptr<AnalysisPlotDocument> decodedDocument (const juce::File& wav)
{
    juce::AudioFormatManager formats;
    lab::registerAudioFormats (formats);
    auto document = std::make_shared<AnalysisPlotDocument>();
    document->wavFile = wav;
    document->displayName = wav.getFileName();
    document->legacyCaption = document->displayName + " / original recording scale";
    document->summary = lab::evidence::decodeRecording (formats, wav, wav.getSiblingFile (lab::runFiles::midiTimeline), {});
    return document;
}

// A laid-out view on a document whose active graph's tiles are rendered synchronously.
struct RenderedView
{
    explicit RenderedView (std::shared_ptr<AnalysisPlotDocument> document, int graph = 0, int width = 640, int height = 480)
    {
        view.setSize (width, height);
        view.setDocument (std::move (document));
        select (graph);
    }

    void select (int graph)
    {
        view.graphBox.setSelectedId (graph + 1, juce::dontSendNotification);
        view.graphChanged();
        view.renderActiveGraphNow();
    }

    // The canvas painted into an image of its size.
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, view.canvas.getWidth(), view.canvas.getHeight(), true);
        juce::Graphics g (image);
        view.canvas.paint (g);
        return image;
    }

    AnalysisPlotView view { true };
};
} // namespace lab::test::plots
