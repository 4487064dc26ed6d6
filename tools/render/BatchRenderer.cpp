/*
 * Renders a list of inputs on a pool of threads and returns how many failed. Output clashes are
 * settled before any thread starts; the workers then draw indices from a shared atomic counter and
 * run renderOne for each. Results go into one record slot per input and into atomic totals, which
 * are read only after all threads are joined. The total line and the optional report come last.
 */
#include "BatchRenderer.h"

#include "RenderReport.h"
#include "Renderer.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::tools
{

int BatchRenderer::run (const RenderOptions& options, int threads)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Without the folder no input can be rendered, so all of them count as failed and the run ends
    // before any thread or report.
    if (!options.output.isDirectory() && options.output.createDirectory().failed())
    {
        std::printf ("error: cannot make the output folder %s\n",
                     options.output.getFullPathName().toRawUTF8());
        return options.inputs.size();
    }

    // Two inputs that would write the same output file: the later ones fail instead of overwriting.
    std::vector<juce::String> refusals ((size_t) options.inputs.size());
    // Each input is compared with the earlier ones only, so the first keeps its output. Deciding
    // this up front makes the outcome independent of thread timing.
    for (int i = 0; i < options.inputs.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (options.outputFor (options.inputs[i]) == options.outputFor (options.inputs[j]))
                refusals[(size_t) i] = "its output " +
                                       options.outputFor (options.inputs[i]).getFullPathName() +
                                       " is already written for " + options.inputs[j].getFullPathName();

    // Sized in advance so that each job writes just its own element: that needs no lock, and the
    // report keeps the order of the inputs however the jobs finish.
    std::vector<juce::var> records ((size_t) options.inputs.size());
    std::mutex printing;
    std::atomic<int> next{0}, failed{0};
    std::atomic<juce::int64> audioMs{0};

    auto renderOne = [&] (int index)
    {
        const auto& input = options.inputs[index];
        // Each job works on its own copy of the options, narrowed to one input and one output
        // file; the shared options are only read.
        auto job = options;
        job.inputs = {input};
        job.output = options.outputFor (input);
        job.outputIsFolder = false;
        job.showProgress = false;

        juce::Result result = juce::Result::ok();
        juce::String line;
        juce::StringArray warnings;
        // Created even for a refused input, because reportRecord below also builds the record of a
        // failure.
        Renderer renderer (job);
        if (refusals[(size_t) index].isNotEmpty())
            result = juce::Result::fail (refusals[(size_t) index]);
        else
        {
            result = renderer.render();
            if (result.wasOk())
            {
                line = renderer.summaryLine();
                warnings = renderer.warnings();
                // Kept as whole milliseconds, so that an atomic integer can be added to from
                // several threads.
                audioMs += (juce::int64) (renderer.getRenderedSeconds() * 1000.0);
            }
        }
        records[(size_t) index] = renderer.reportRecord (result);

        if (result.failed())
        {
            ++failed;
            line = input.getFileName() + ": error: " + result.getErrorMessage();
        }

        // Held for the line and its warnings together, so that the output of two files cannot mix;
        // the rendering itself runs outside the lock.
        const std::lock_guard<std::mutex> lock (printing);
        std::printf ("%s\n", line.toRawUTF8());
        for (const auto& warning : warnings)
            std::fprintf (stderr, "qv_render: warning: %s\n", warning.toRawUTF8());
        std::fflush (stdout);
    };

    const int count = options.inputs.size();
    // A positive threads value takes precedence over the core count, and there are never more
    // workers than files: 3 files on 8 cores give 3 workers. An empty list still gives 1, which
    // finds no work.
    const int workers =
        juce::jlimit (1, juce::jmax (1, count), threads > 0 ? threads : juce::SystemStats::getNumCpus());
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back (
            [&]
            {
                // next++ is atomic, so each index goes to exactly one worker; a worker ends at its
                // first index at or past count.
                for (int i = next++; i < count; i = next++)
                    renderOne (i);
            });
    // The workers use this function's local variables by reference, so they must all finish before
    // the totals are read or the function returns.
    for (auto& t : pool)
        t.join();

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::printf ("total: %d file%s, %d rendered, %d failed, %.2f s of audio in %.2f s on %d thread%s\n",
                 count, count == 1 ? "" : "s", count - failed.load(), failed.load(),
                 (double) audioMs.load() / 1000.0, seconds, workers, workers == 1 ? "" : "s");

    if (options.report != juce::File())
    {
        const auto written = RenderReport::write (
            options.report, juce::Array<juce::var> (records.data(), (int) records.size()));
        if (written.failed())
        {
            std::printf ("error: %s\n", written.getErrorMessage().toRawUTF8());
            return failed.load() + 1;
        }
    }
    return failed.load();
}

} // namespace qv::tools
