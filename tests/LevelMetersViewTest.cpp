#include "ViewTestSupport.h"

#include "core/MeterFeed.h"
#include "gui/porzellan/LevelMetersView.h"

#include <limits>

using qv::core::LevelTap;
using qv::core::MeterFeed;
using qv::gui::porzellan::Front;
using qv::gui::porzellan::LevelMetersView;

namespace
{
constexpr juce::uint32 meterArgb = 0xFF7EC4AC, midArgb = 0xFFD7B48C, hotArgb = 0xFFD08150,
                       clipArgb = 0xFFD25C55, inkLightArgb = 0xFF607078;
constexpr double tickMs = 33.0;

float linear (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

/** The "meters" window of the embedded layout over a meter feed, on a simulated clock. */
struct MetersFixture
{
    /** closedPeak: a linear peak (and an RMS 3 dB under it) on both taps while no view was open,
        followed by silence. */
    explicit MetersFixture (float closedPeak = 0.0f)
        : view (layout, *layout.window ("meters"), gathered (feed.input, closedPeak),
                gathered (feed.output, closedPeak))
    {
        viewtest::placeInBody (view);
        view.restartClock (now);
    }

    /** One block's readings, as the signal path publishes them. */
    static void publish (LevelTap& tap, float peakL, float rmsL, float peakR = 0.0f, float rmsR = 0.0f)
    {
        qv::core::meter::raiseTo (tap.peak[0], peakL);
        qv::core::meter::raiseTo (tap.rms[0], rmsL);
        qv::core::meter::raiseTo (tap.peak[1], peakR);
        qv::core::meter::raiseTo (tap.rms[1], rmsR);
    }

    static LevelTap& gathered (LevelTap& tap, float peak)
    {
        publish (tap, peak, peak * std::sqrt (0.5f), peak, peak * std::sqrt (0.5f));
        publish (tap, 0.0f, 0.0f); // the quiet passage since
        return tap;
    }

    bool tick() { return view.tick (now += tickMs); }

    /** Ticks for a while (readings published before each tick by feedEachTick); how many repainted. */
    int run (double seconds, const std::function<void()>& feedEachTick = {})
    {
        int repaints = 0;
        for (double t = 0.0; t < seconds * 1000.0 - 1e-6; t += tickMs)
        {
            if (feedEachTick)
                feedEachTick();
            repaints += tick() ? 1 : 0;
        }
        return repaints;
    }

    /** The pixel in the middle of a channel's bar at the height of a level. */
    juce::Colour at (const juce::Image& image, int channel, float db) const
    {
        const auto bar = view.barRect (channel);
        return viewtest::pixel (image, bar.getCentreX(), bar.getBottom() - view.norm (db) * bar.getHeight());
    }

    MeterFeed feed;
    Front::Data layout = viewtest::embeddedLayout();
    LevelMetersView view;
    double now = 1000.0;
};
} // namespace

TEST (LevelMetersView, BarsShowTheirColourBandsUpToTheLevel)
{
    MetersFixture f;

    // Input at -10 dB RMS, output at -3 dB RMS; range -60..0 with bands at -18 and -6 dB.
    MetersFixture::publish (f.feed.input, linear (-8.0f), linear (-10.0f));
    MetersFixture::publish (f.feed.output, linear (-1.0f), linear (-3.0f));
    f.tick();
    EXPECT_NEAR (f.view.getChannel (0).rmsDb, -10.0f, 1e-3f);
    EXPECT_NEAR (f.view.getChannel (1).rmsDb, -3.0f, 1e-3f);

    const auto image = viewtest::render (f.view);
    viewtest::writePicture (f.view, f.layout, "meters-in-10-out-3");

    struct Row
    {
        int channel;
        float db;
        juce::uint32 argb;
        int alpha;
    };

    const Row rows[] = {
        {0, -50.0f, meterArgb, 255},
        {0, -20.0f, meterArgb, 255},
        {0, -15.0f, midArgb, 255},
        {0, -11.0f, midArgb, 255},
        {0, -7.0f, 0, 0},
        {0, -2.0f, 0, 0},
        {1, -30.0f, meterArgb, 255},
        {1, -12.0f, midArgb, 255},
        {1, -4.5f, hotArgb, 255},
    };

    for (const auto& row : rows)
        EXPECT_TRUE (
            viewtest::looksLike (f.at (image, row.channel, row.db), juce::Colour (row.argb), row.alpha))
            << "channel " << row.channel << " at " << row.db << " dB";

    // The hold lines sit at the peaks (above the bars here), in "ink_light" at 60 %.
    for (const auto& [channel, db] : {std::pair<int, float> (0, -8.0f), std::pair<int, float> (1, -1.0f)})
    {
        const auto bar = f.view.barRect (channel);
        const auto y = bar.getBottom() - f.view.norm (db) * bar.getHeight();
        juce::Colour strongest;
        for (int row = (int) y - 2; row <= (int) y + 2; ++row)
            if (viewtest::pixel (image, bar.getCentreX(), (float) row).getAlpha() > strongest.getAlpha())
                strongest = viewtest::pixel (image, bar.getCentreX(), (float) row);
        EXPECT_TRUE (viewtest::looksLike (strongest, juce::Colour (inkLightArgb), strongest.getAlpha(), 6));
        EXPECT_GT (strongest.getAlpha(), 90);
        EXPECT_LE (strongest.getAlpha(), 153);
    }
}

TEST (LevelMetersView, FullScaleSineHoldsItsPeakForOneAndAHalfSecondsThenFalls)
{
    MetersFixture f;
    const auto sine = [&f]
    { MetersFixture::publish (f.feed.input, 1.0f, std::sqrt (0.5f), 1.0f, std::sqrt (0.5f)); };
    f.run (1.0, sine);

    // While the signal runs the hold line stays at the peak, even when block peaks differ slightly.
    bool odd = false;
    float lowestHold = 0.0f;
    f.run (3.0,
           [&]
           {
               odd = !odd;
               const auto peak = odd ? 1.0f : 0.9999f;
               MetersFixture::publish (f.feed.input, peak, std::sqrt (0.5f), peak, std::sqrt (0.5f));
               lowestHold = juce::jmin (lowestHold, f.view.getChannel (0).holdDb);
           });
    EXPECT_GT (lowestHold, -0.01f);

    const auto& in = f.view.getChannel (0);
    EXPECT_NEAR (in.rmsDb, -3.01f, 0.01f);
    EXPECT_NEAR (in.peakDb, 0.0f, 1e-4f);
    EXPECT_NEAR (in.holdDb, 0.0f, 1e-4f);

    // Signal stops: the bar falls at 24 dB/s, the peak at 30 dB/s, the hold line stays 1.5 s.
    f.run (1.452);
    EXPECT_NEAR (in.rmsDb, -3.01f - 24.0f * 1.452f, 0.1f);
    EXPECT_NEAR (in.peakDb, -30.0f * 1.452f, 0.1f);
    EXPECT_NEAR (in.holdDb, 0.0f, 1e-4f);
    f.run (1.023);
    EXPECT_NEAR (in.holdDb, -30.0f * (2.475f - 1.5f), 1.0f);

    // The hold line disappears once it has fallen to -59 dB; then nothing is drawn and nothing repaints.
    EXPECT_FALSE (viewtest::isTransparent (viewtest::render (f.view)));
    f.run (1.5);
    EXPECT_LE (in.holdDb, -59.0f);
    EXPECT_TRUE (viewtest::isTransparent (viewtest::render (f.view)));
    f.run (0.5);
    EXPECT_EQ (f.run (5.0), 0);
}

TEST (LevelMetersView, AViewOpenedLaterShowsOnlyWhatCameAfterIt)
{
    // -6 dB peaks while no view was open, then a quiet passage: empty bars and no hold line.
    MetersFixture f (0.5f);
    f.tick();
    for (int i = 0; i < 2; ++i)
    {
        const auto& channel = f.view.getChannel (i);
        EXPECT_FLOAT_EQ (channel.rmsDb, f.view.floorDb()) << i;
        EXPECT_FLOAT_EQ (channel.peakDb, f.view.floorDb()) << i;
        EXPECT_FLOAT_EQ (channel.holdDb, f.view.floorDb()) << i;
    }
    EXPECT_TRUE (viewtest::isTransparent (viewtest::render (f.view)));

    // What comes after the view was built shows at the next tick.
    MetersFixture::publish (f.feed.output, 0.5f, 0.25f);
    EXPECT_TRUE (f.tick());
    EXPECT_NEAR (f.view.getChannel (1).holdDb, -6.02f, 0.01f);
    EXPECT_NEAR (f.view.getChannel (1).rmsDb, -12.04f, 0.01f);

    // A clip while no view was open stays lit: only a click clears it.
    MeterFeed feed;
    feed.input.clipped.store (true);
    auto layout = viewtest::embeddedLayout();
    LevelMetersView view (layout, *layout.window ("meters"), feed.input, feed.output);
    view.restartClock (0.0);
    EXPECT_TRUE (view.tick (33.0));
    EXPECT_TRUE (view.getChannel (0).clipShown);
}

TEST (LevelMetersView, ClipMarkStaysLitUntilAClick)
{
    MetersFixture f;
    f.run (0.2);
    EXPECT_EQ (f.run (1.0), 0);

    MetersFixture::publish (f.feed.output, 1.2f, 0.5f);
    f.feed.output.clipped.store (true);
    EXPECT_TRUE (f.tick());

    f.run (5.0);
    EXPECT_FALSE (f.tick());
    const auto clip = f.view.clipRect (1);
    auto image = viewtest::render (f.view);
    viewtest::writePicture (f.view, f.layout, "meters-output-clipped");
    EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (image, clip.getCentreX(), clip.getCentreY()),
                                      juce::Colour (clipArgb), 255));
    EXPECT_EQ (viewtest::pixel (image, f.view.clipRect (0).getCentreX(), clip.getCentreY()).getAlpha(), 0);

    viewtest::click (f.view);
    EXPECT_FALSE (f.feed.output.clipped.load());
    EXPECT_FLOAT_EQ (f.view.getChannel (1).holdDb, f.view.floorDb());
    EXPECT_TRUE (f.tick()); // the mark went out
    image = viewtest::render (f.view);
    EXPECT_EQ (viewtest::pixel (image, clip.getCentreX(), clip.getCentreY()).getAlpha(), 0);
}

TEST (LevelMetersView, TakesTheLouderChannelAndSurvivesHostileReadings)
{
    MetersFixture f;

    MetersFixture::publish (f.feed.input, 0.0f, 0.0f, 0.5f, 0.25f);
    f.tick();
    EXPECT_NEAR (f.view.getChannel (0).peakDb, -6.02f, 0.01f);
    EXPECT_NEAR (f.view.getChannel (0).rmsDb, -12.04f, 0.01f);

    // The taps were taken: the next tick only sees the fall.
    EXPECT_FLOAT_EQ (f.feed.input.peak[1].load(), 0.0f);
    EXPECT_FLOAT_EQ (f.feed.input.rms[1].load(), 0.0f);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    f.feed.output.peak[0].store (nan);
    f.feed.output.rms[0].store (nan);
    f.feed.output.peak[1].store (inf);
    f.feed.output.rms[1].store (-1.0f);
    f.tick();

    const auto& out = f.view.getChannel (1);
    EXPECT_TRUE (std::isfinite (out.peakDb));
    EXPECT_TRUE (std::isfinite (out.holdDb));
    EXPECT_FLOAT_EQ (out.rmsDb, f.view.floorDb());
    f.run (10.0);
    EXPECT_FLOAT_EQ (out.peakDb, f.view.floorDb());
    EXPECT_FLOAT_EQ (out.holdDb, f.view.floorDb());
}

TEST (LevelMetersView, RangeAndFallbacksComeFromTheLayout)
{
    MetersFixture f;
    EXPECT_FLOAT_EQ (f.view.floorDb(), -61.0f);
    EXPECT_FLOAT_EQ (f.view.norm (-30.0f), 0.5f);
    EXPECT_FLOAT_EQ (f.view.norm (-80.0f), 0.0f);
    EXPECT_FLOAT_EQ (f.view.norm (6.0f), 1.0f);

    // The embedded bars and clip boxes.
    const auto origin = f.view.getOrigin();
    EXPECT_EQ (f.view.barRect (0), f.layout.toBase (juce::Rectangle<float> (707, 88, 10, 184)) - origin);
    EXPECT_EQ (f.view.barRect (1), f.layout.toBase (juce::Rectangle<float> (751, 88, 10, 184)) - origin);
    EXPECT_EQ (f.view.clipRect (1), f.layout.toBase (juce::Rectangle<float> (751, 88, 10, 4)) - origin);

    // Without clip boxes the mark is the top 4 x meanScale pixels of the bar; a reversed range shows
    // nothing; a channel without a bar is not drawn.
    auto layout = viewtest::layoutWithWindow (R"({"id":"meters","box":[690,66,777,306],"db_range":[0,-60],
                                                   "in":{"bar":[707,88,717,272]},"out":{}})");
    MeterFeed feed;
    LevelMetersView view (layout, layout.windows.front(), feed.input, feed.output);
    viewtest::placeInBody (view);
    EXPECT_EQ (view.clipRect (0), view.barRect (0).withHeight (4.0f * layout.meanScale()));
    EXPECT_FLOAT_EQ (view.norm (-10.0f), 0.0f);
    EXPECT_TRUE (view.barRect (1).isEmpty());

    feed.output.clipped.store (true);
    feed.input.clipped.store (true);
    view.restartClock (0.0);
    view.tick (33.0);
    const auto image = viewtest::render (view);
    const auto clip = view.clipRect (0);
    EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (image, clip.getCentreX(), clip.getCentreY()),
                                      juce::Colour (clipArgb), 255));
}

TEST (LevelMetersView, RepaintsOnlyThePixelsThatChange)
{
    // A signal that rises, holds, clips, stops and falls out, with the peak hold lines falling last
    // and a click putting the clip mark out;
    // every tick's changed pixels must lie in the areas it asked to repaint, and those areas stay a
    // small part of the bars.
    MetersFixture f;
    auto& areas = viewtest::recordRepaints (f.view);
    auto image = viewtest::render (f.view);
    int changed = 0, repaintedArea = 0, repaints = 0;

    for (int tick = 0; tick < 200; ++tick)
    {
        if (tick < 60)
        {
            const auto db = -50.0f + 0.8f * (float) juce::jmin (tick, 50); // the input rises to -10 dB
            MetersFixture::publish (f.feed.input, linear (db + 3.0f), linear (db));
            MetersFixture::publish (f.feed.output, linear (-2.0f), linear (-6.0f - (float) (tick % 4)));
        }
        if (tick == 30)
            f.feed.output.clipped.store (true);

        areas.clear();
        if (tick == 120)
            viewtest::click (f.view); // puts the clip mark out
        const bool repainted = f.tick();
        const auto next = viewtest::render (f.view);
        const auto outside = viewtest::changedPixels (image, next, &areas);
        ASSERT_EQ (outside, 0) << "tick " << tick << ": changed pixels left unrepainted";

        changed += viewtest::changedPixels (image, next);
        for (const auto& area : areas)
            repaintedArea += area.getWidth() * area.getHeight();
        repaints += repainted ? 1 : 0;
        image = next;
    }

    EXPECT_GT (changed, 2000) << "the scenario moves the bars";
    EXPECT_TRUE (viewtest::isTransparent (image)) << "and lets them fall out";
    EXPECT_LT (repaintedArea, repaints * f.view.getWidth() * f.view.getHeight() / 6);
}
