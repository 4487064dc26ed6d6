#include "gui/porzellan/LiveClock.h"
#include "plugins/compressor/Editor.h"
#include "plugins/compressor/Processor.h"
#include "tests/DesktopSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace juce
{
// The platform's single step of the message loop (juce_events), which sleeps until an event when
// told not to return early.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// What the compressor's editor costs the message thread: opening it (construction, the plate
// photographs decoded, the first complete paint at 100 %) and keeping it open while audio runs
// through the gain-reduction and meter windows. Each comes with a trivial baseline in the same run.
namespace
{
using qv::plugins::qvcompressor::Editor;
using qv::plugins::qvcompressor::Processor;

/** The editors write their scale and language files and the processors their log: keep all of it
    in a scratch folder instead of the user's configuration, emptied at the start, so that every run
    opens its editors at 100 % whatever scale an earlier run left behind. */
const bool configInScratch = []
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qv_bench_config");
    folder.deleteRecursively();
    folder.createDirectory();
    setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    return true;
}();

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

void paintAt100 (juce::Component& c)
{
    juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), false);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    benchmark::DoNotOptimize (image.getPixelAt (c.getWidth() / 2, c.getHeight() / 2));
}

void setParameter (Processor& p, const char* id, float plain)
{
    if (auto* parameter = p.getStateManager().apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** Settings under which the steady test signal is compressed, so the gain reduction moves. */
void setCompressing (Processor& p)
{
    setParameter (p, "threshold", -24.0f);
    setParameter (p, "ratio", 4.0f);
}

/** Construction to the first complete paint, with the decoded photographs dropped from the image
    cache first, so every opening decodes them again. */
void editorOpen (benchmark::State& state)
{
    Processor processor;
    double cpu = 0.0;

    for (auto _ : state)
    {
        juce::ImageCache::releaseUnusedImages();
        const auto start = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuSeconds();
        {
            Editor editor (processor);
            paintAt100 (editor);
            cpu += threadCpuSeconds() - cpuStart;
            state.SetIterationTime (
                std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        } // closing is not part of opening
    }

    state.counters["cpu_ms"] = benchmark::Counter (1000.0 * cpu / (double) state.iterations());
}

/** A second editor opened while another instance's editor is open, so that whatever the editors
    of a process share is already there. */
void editorOpenSecond (benchmark::State& state)
{
    Processor first, second;
    juce::ImageCache::releaseUnusedImages();
    Editor open (first);
    paintAt100 (open);
    double cpu = 0.0;

    for (auto _ : state)
    {
        juce::ImageCache::releaseUnusedImages();
        const auto start = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuSeconds();
        {
            Editor editor (second);
            paintAt100 (editor);
            cpu += threadCpuSeconds() - cpuStart;
            state.SetIterationTime (
                std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
    }

    state.counters["cpu_ms"] = benchmark::Counter (1000.0 * cpu / (double) state.iterations());
}

/** Baseline: an empty component of the same size, painted the same way. */
void editorOpenBaseline (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::Component c;
        c.setSize (640, 496);
        paintAt100 (c);
        state.SetIterationTime (
            std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}

/** Plays an amplitude-modulated sine through the processor in real time (48 kHz, 10 ms blocks), so
    the gain reduction and the levels keep moving. */
struct AudioThread
{
    explicit AudioThread (Processor& p)
        : processor (p)
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0, time = 0.0;
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            for (int i = 0; i < blockSize; ++i, time += 1.0 / 48000.0)
            {
                const auto envelope =
                    0.5 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * time);
                const auto s = (float) (envelope * std::sin (phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, 0.8f * s);
            }

            processor.processBlock (buffer, midi);
            next += std::chrono::microseconds (1000000 * blockSize / 48000);
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr int blockSize = 480;
    Processor& processor;
    std::atomic<bool> running{true};
    std::thread thread;
};

/** Counts the paints of whatever lies under it: a transparent overlay over the whole editor that
    takes no clicks, so every repaint of the window reaches it. */
struct PaintCounter : juce::Component
{
    PaintCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

/** The message thread's voluntary context switches so far: each is one time it went to sleep, so
    their rate is the rate at which something woke it. */
long messageThreadSwitches()
{
    const auto path = "/proc/self/task/" + std::to_string ((long) syscall (SYS_gettid)) + "/status";
    std::ifstream status (path);
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
            return std::stol (line.substr (24));

    return -1;
}

/** Runs the message loop the way a host's event loop does, sleeping until the next event, for the
    given wall time; returns how many times it woke to dispatch something. (runDispatchLoopUntil
    polls every millisecond instead, which would hide the editor's own wake-ups.) */
int runBlockingLoop (int wallMs)
{
    bool done = false;
    juce::Timer::callAfterDelay (wallMs, [&done] { done = true; });
    int wakeups = 0;

    while (!done)
    {
        juce::dispatchNextMessageOnSystemQueue (false);
        ++wakeups;
    }

    return wakeups - 1; // the deadline's own
}

/** Message-thread CPU time per second of wall time on a blocking message loop (as a host's), over
    windows of 4 s, reported as the counter "msg_pct" (percent of one core, the mean of the windows)
    next to "msg_pct_min" and "msg_pct_max"; the iteration time is that CPU time. A loop that polls
    would add its own wake-ups, whose cost moves more than the editor's. */
void runMessageLoop (benchmark::State& state)
{
    constexpr int wallMs = 4000;
    double sum = 0.0, least = 1.0e9, most = 0.0;

    for (auto _ : state)
    {
        const auto before = threadCpuSeconds();
        runBlockingLoop (wallMs);
        const auto used = threadCpuSeconds() - before;
        state.SetIterationTime (used);

        const auto pct = 100.0 * used / (wallMs * 0.001);
        sum += pct;
        least = std::min (least, pct);
        most = std::max (most, pct);
    }

    // Set once after the loop: a counter assigned in every iteration keeps only the last one.
    state.counters["msg_pct"] = sum / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["msg_pct_min"] = least;
    state.counters["msg_pct_max"] = most;
}

/** Puts the window on the desktop at the argument's scale (percent) of the editor's base size and
    lets it paint and settle for settleMs. */
void showOnDesktop (benchmark::State& state, juce::Component& window, int settleMs)
{
    window.setSize (640 * (int) state.range (0) / 100, 496 * (int) state.range (0) / 100);
    window.addToDesktop (0);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
}

/** Shows the window (showOnDesktop) and measures the message loop while it stays there. */
void runOnDesktop (benchmark::State& state, juce::Component& window)
{
    showOnDesktop (state, window, 500); // first paint and settling
    runMessageLoop (state);
    window.removeFromDesktop();
}

/** An open editor at the argument's scale (percent) in a desktop window, audio running. */
void editorSteady (benchmark::State& state)
{
    qv::test::tolerateXErrors();

    Processor processor;
    setCompressing (processor);

    AudioThread audio (processor);
    Editor editor (processor);
    runOnDesktop (state, editor);
}

/** Baseline: the same message loop and audio with an empty window of the same size on the desktop
    (a window alone wakes the message thread at the display's rate). */
void editorSteadyBaseline (benchmark::State& state)
{
    qv::test::tolerateXErrors();

    Processor processor;
    AudioThread audio (processor);
    juce::Component window;
    runOnDesktop (state, window);
}

/** A window that repaints as often as the editor's live views, on the views' own clock (which
    steps on the window's vertical blank). Without pixels it repaints three one-pixel rectangles
    (about as many rectangles as the views repaint per frame) and draws nothing: what JUCE's window
    costs per repainted frame whatever is drawn. With pixels it repaints three rectangles of the
    area the views repaint per frame at 100 % (two of 12,800 pixels for the history, one of 2,000
    for the meters, scaled with the window) and fills them from one opaque picture in a single
    image draw: the least that repainting that area costs in this renderer, whatever draws it. */
struct RepaintingWindow : juce::Component
{
    explicit RepaintingWindow (bool withPixels = false)
        : pixels (withPixels)
    {
        setOpaque (withPixels);
        clock.addClient (
            [this] (double)
            {
                for (const auto& r : areas())
                    repaint (r);

                return true;
            });
        clock.followDisplayOf (*this);
        clock.start();
    }

    std::array<juce::Rectangle<int>, 3> areas() const
    {
        const auto w = getWidth(), h = getHeight();

        if (!pixels)
            return {{{w / 8, h / 3, 1, 1}, {w / 2, h / 2, 1, 1}, {w * 7 / 8, h / 3, 1, 1}}};

        // Window sizes are 640 x 496 at 100 %.
        const auto at = [&] (int x, int y, int rw, int rh)
        { return juce::Rectangle<int> (x * w / 640, y * h / 496, rw * w / 640, rh * h / 496); };
        return {{at (60, 250, 160, 80), at (260, 250, 160, 80), at (560, 200, 20, 100)}};
    }

    void resized() override
    {
        if (!pixels)
            return;

        // An opaque picture at device resolution (the display's scale is 1 here).
        picture = juce::Image (juce::Image::RGB, getWidth(), getHeight(), false);
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::ivory, 0.0f, 0.0f, juce::Colours::slategrey,
                                                 (float) getWidth(), (float) getHeight(), false));
        g.fillAll();
    }

    void paint (juce::Graphics& g) override
    {
        if (pixels)
            g.drawImageAt (picture, 0, 0);
    }

    const bool pixels;
    juce::Image picture;
    qv::gui::porzellan::LiveClock clock{nullptr}; // no signal: it never sleeps
};

/** The floor under editorSteady: the same message loop and audio with a RepaintingWindow of the
    same size on the desktop. */
void editorSteadyFloor (benchmark::State& state)
{
    qv::test::tolerateXErrors();

    Processor processor;
    AudioThread audio (processor);
    RepaintingWindow window;
    runOnDesktop (state, window);
}

/** The steady windows in turn in one process, so that what moves between processes (the X server's
    state, where memory lies, the machine's clock) moves them all alike: per cycle an empty window,
    a RepaintingWindow without and one with pixels, and a newly opened editor, each of the
    argument's scale, on the desktop for 2.5 s after settling (an editor until its history has
    filled), audio running throughout. Reports each one's mean message-thread CPU (percent of one
    core) and their costs above the empty window of the same cycle: "net_pct" for the editor (with
    its lowest and highest cycle), "floor_net_pct" and "area_net_pct" for the two others. */
void editorSteadyInTurn (benchmark::State& state)
{
    qv::test::tolerateXErrors();
    // An editor settles once its history has filled with the signal (4 s of samples).
    constexpr int settleMs = 600, editorSettleMs = 5000, measureMs = 2500;

    Processor processor;
    setCompressing (processor);
    AudioThread audio (processor);

    const auto measure = [&] (juce::Component& window, int settle)
    {
        showOnDesktop (state, window, settle);

        const auto before = threadCpuSeconds();
        runBlockingLoop (measureMs);
        const auto used = threadCpuSeconds() - before;
        window.removeFromDesktop();
        return 100.0 * used / (measureMs * 0.001);
    };

    double empty = 0.0, floor = 0.0, area = 0.0, open = 0.0, least = 1.0e9, most = -1.0e9;

    for (auto _ : state)
    {
        juce::Component emptyWindow;
        const auto e = measure (emptyWindow, settleMs);
        RepaintingWindow floorWindow;
        const auto f = measure (floorWindow, settleMs);
        RepaintingWindow areaWindow (true);
        const auto a = measure (areaWindow, settleMs);
        const auto editor = std::make_unique<Editor> (processor);
        const auto o = measure (*editor, editorSettleMs);
        state.SetIterationTime (std::max (1.0e-6, (o - e) * 0.01 * measureMs * 0.001));

        empty += e;
        floor += f;
        area += a;
        open += o;
        least = std::min (least, o - e);
        most = std::max (most, o - e);
    }

    const auto n = (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["empty_pct"] = empty / n;
    state.counters["floor_pct"] = floor / n;
    state.counters["editor_pct"] = open / n;
    state.counters["net_pct"] = (open - empty) / n;
    state.counters["net_min"] = least;
    state.counters["net_max"] = most;
    state.counters["floor_net_pct"] = (floor - empty) / n;
    state.counters["area_net_pct"] = (area - empty) / n;
}

/** 10 s of rest on a blocking message loop: wake-ups (times the loop woke to dispatch, and the
    thread's voluntary context switches) per second, paints per second and the message thread's
    CPU time in percent of one core. */
void restLoop (benchmark::State& state, PaintCounter* counter)
{
    constexpr int wallMs = 10000;

    for (auto _ : state)
    {
        const auto paintsBefore = counter != nullptr ? counter->paints : 0;
        const auto switchesBefore = messageThreadSwitches();
        const auto before = threadCpuSeconds();
        const auto wakeups = runBlockingLoop (wallMs);
        const auto used = threadCpuSeconds() - before;
        state.SetIterationTime (used);

        const auto seconds = wallMs * 0.001;
        const auto rate = [&] (double n)
        { return benchmark::Counter (n / seconds, benchmark::Counter::kAvgIterations); };
        state.counters["msg_pct"] = rate (100.0 * used);
        state.counters["wakeups_per_s"] = rate ((double) wakeups);
        state.counters["switches_per_s"] = rate ((double) (messageThreadSwitches() - switchesBefore - 1));
        state.counters["paints_per_s"] =
            rate (counter != nullptr ? (double) (counter->paints - paintsBefore) : 0.0);
    }
}

/** An open editor at 100 % after audio ran and stopped: no blocks arrive. With the argument 1 it is
    in a desktop window (paints are counted); with 0 it is not, so that JUCE's window does not add
    its own wake-ups (a window's vertical-blank timer wakes the message thread at the display's
    rate, 100 Hz under Xvfb, whatever it shows) and the count is the editor's own timers. */
void editorRest (benchmark::State& state)
{
    qv::test::tolerateXErrors();

    Processor processor;
    setCompressing (processor);

    Editor editor (processor);
    editor.setSize (640, 496);
    PaintCounter counter;
    editor.addAndMakeVisible (counter);
    counter.setBounds (editor.getLocalBounds());

    if (state.range (0) != 0)
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    {
        AudioThread audio (processor);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    }

    // The views let the last readings fall and the history scroll out before they come to rest.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10000);
    restLoop (state, &counter);
    editor.removeFromDesktop();
}

/** Baseline: the same message loop with no editor; with the argument 1, with an empty window of the
    same size on the desktop. */
void editorRestBaseline (benchmark::State& state)
{
    qv::test::tolerateXErrors();

    Processor processor;
    juce::Component window;
    window.setSize (640, 496);
    PaintCounter counter;
    window.addAndMakeVisible (counter);
    counter.setBounds (window.getLocalBounds());

    if (state.range (0) != 0)
    {
        window.addToDesktop (0);
        window.setVisible (true);
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    restLoop (state, &counter);
    window.removeFromDesktop();
}
} // namespace

BENCHMARK (editorOpenBaseline)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (editorOpen)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (10);
BENCHMARK (editorOpenSecond)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (10);
BENCHMARK (editorSteadyBaseline)
    ->Arg (100)
    ->Arg (200)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (3);
BENCHMARK (editorSteadyFloor)
    ->Arg (100)
    ->Arg (200)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (3);
BENCHMARK (editorSteady)
    ->Arg (100)
    ->Arg (200)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (3);
BENCHMARK (editorSteadyInTurn)
    ->Arg (100)
    ->Arg (200)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (6);
BENCHMARK (editorRestBaseline)
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (1);
BENCHMARK (editorRest)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
