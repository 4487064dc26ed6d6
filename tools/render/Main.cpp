// qv_render: the compressor as a command-line tool for batch processing audio files.

#include "BatchRenderer.h"
#include "RenderOptions.h"
#include "RenderReport.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <cstdio>

// Turns the arguments into options, then runs either one Renderer or the BatchRenderer and maps
// the outcome to an exit code: 2 for a bad command line, 1 for a failed check, render or report, 0
// otherwise. Help, version and preset list end the run before anything is rendered.
int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceEnvironment;

    juce::StringArray args;
    // Index 0 is the program name, which RenderOptions::parse does not expect.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    qv::tools::RenderOptions options;
    if (const auto parsed = qv::tools::RenderOptions::parse (args, options); parsed.failed())
    {
        std::fprintf (stderr, "qv_render: error: %s\n", parsed.getErrorMessage().toRawUTF8());
        return 2;
    }

    if (options.showHelp)
    {
        std::printf ("%s", qv::tools::RenderOptions::usage().toRawUTF8());
        return 0;
    }

    if (options.showVersion)
    {
        std::printf ("qv_render %s\n", JucePlugin_VersionString);
        return 0;
    }

    if (options.listPresets)
    {
        qv::tools::Renderer::listPresets();
        return 0;
    }

    if (const auto checked = qv::tools::RenderReport::check (options); checked.failed())
    {
        std::fprintf (stderr, "qv_render: error: %s\n", checked.getErrorMessage().toRawUTF8());
        return 1;
    }

    if (options.outputIsFolder)
        return qv::tools::BatchRenderer::run (options) == 0 ? 0 : 1;

    qv::tools::Renderer renderer (options);
    const auto result = renderer.run();
    if (result.failed())
        std::fprintf (stderr, "qv_render: error: %s\n", result.getErrorMessage().toRawUTF8());

    // The report is written even when the render failed, so that the failure shows up in its
    // record. A report that cannot be written turns a good render into exit code 1.
    if (options.report != juce::File())
    {
        if (const auto written =
                qv::tools::RenderReport::write (options.report, {renderer.reportRecord (result)});
            written.failed())
        {
            std::fprintf (stderr, "qv_render: error: %s\n", written.getErrorMessage().toRawUTF8());
            return 1;
        }
    }
    return result.wasOk() ? 0 : 1;
}
