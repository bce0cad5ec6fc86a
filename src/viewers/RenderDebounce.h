#pragma once

// When a plot view renders its tiles: a spectrogram change brings a quick preview 20 ms later and
// the full raster 140 ms after that preview; another graph renders once, 28 ms after its last change.
namespace lab::plots
{
constexpr int spectrogramPreviewDelayMs = 20;
constexpr int spectrogramFinalDelayMs = 140;
constexpr int graphRenderDelayMs = 28;

// What the view does at a debounce event.
struct RenderDebounceStep
{
    enum class Render
    {
        none,
        preview,
        final
    };

    int pending = 0;      // 0 nothing due, 1 the spectrogram preview due, 2 the final render due
    int timerMs = 0;      // the timer (re)started with this interval; 0 leaves it as it is
    Render render = Render::none;
};

// A change that asks for a debounced render of the graph (0 the spectrogram). While the
// spectrogram's preview is due the timer runs on, so the preview follows the first change.
RenderDebounceStep debouncedRenderRequested (int pending, bool timerRunning, int graph) noexcept;

// The view's timer fired (and stopped): the spectrogram's preview, then its final render; any
// other graph's final render.
RenderDebounceStep renderTimerFired (int pending, int graph) noexcept;
} // namespace lab::plots
