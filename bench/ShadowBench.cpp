#include "gui/shadow/DropShadow.h"

#include <benchmark/benchmark.h>

// Cost of a window-sized drop shadow at 2x with the theme's largest radius: re-rendered when the
// window is resized (shape changes every time), and repainted from the cache otherwise.
namespace
{
juce::Path panel (float width)
{
    juce::Path p;
    p.addRoundedRectangle (juce::Rectangle<float> (20, 20, width, 420), 14.0f);
    return p;
}

void shadowReRender (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 1280, 992, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    qv::gui::DropShadow shadow (juce::Colours::black.withAlpha (0.25f), 24, {0, 10});
    float width = 560.0f;
    for (auto _ : state)
        shadow.render (g, panel (width += 1.0f));
}

void shadowCachedRepaint (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 1280, 992, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    qv::gui::DropShadow shadow (juce::Colours::black.withAlpha (0.25f), 24, {0, 10});
    const auto shape = panel (569.0f);
    for (auto _ : state)
        shadow.render (g, shape);
}
} // namespace

BENCHMARK (shadowReRender)->Unit (benchmark::kMillisecond);
BENCHMARK (shadowCachedRepaint)->Unit (benchmark::kMillisecond);
