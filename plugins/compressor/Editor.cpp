#include "Editor.h"

#include "ParameterIds.h"
#include "Processor.h"
#include "TransferCurve.h"

#include "../../gui/porzellan/CurveView.h"
#include "../../gui/porzellan/GainReductionView.h"
#include "../../gui/porzellan/LevelMetersView.h"

namespace qv::plugins::qvcompressor
{

namespace
{
constexpr int baseWidth = 640;
constexpr int baseHeight = 496;

struct KnobRow
{
    const char* paramId;
    const char* label;
    const char* tooltip; // translation key; the German text
};

namespace id = ParameterIds;

// In stacking order; each knob sits at the layout's knob record of the same id.
constexpr KnobRow knobRows[] = {
    {id::threshold, "threshold", "threshold: ab hier wird komprimiert, -60 bis 0 dB"},
    {id::ratio, "ratio", "ratio: kompressionsverhaeltnis 1:1 bis 20:1"},
    {id::makeup, "makeup", "makeup: pegelausgleich 0-24 dB"},
    {id::attack, "attack", "attack: ansprechzeit 0.1-100 ms"},
    {id::release, "release", "release: erholzeit 10-1000 ms"},
    {id::scHpf, "sc filter", "sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus"},
};
} // namespace

Editor::Editor (Processor& p)
    : gui::EditorShell (p, gui::Theme(), baseWidth, baseHeight)
    , front (*this, p, gui::porzellan::Front::Data())
    , thresholdValue (rawValueOrZero (p, id::threshold))
    , ratioValue (rawValueOrZero (p, id::ratio))
{
    const auto* threshold = thresholdValue;
    const auto* ratio = ratioValue;

    front.addCurveWindow (
        "curve",
        [threshold, ratio] (float inputDb)
        { return transferCurveDb (inputDb, threshold->load(), ratio->load()); },
        [threshold] { return threshold->load(); }, {threshold, ratio});

    auto& feed = p.getMeterFeed();
    front.addGainReductionWindow ("gr", feed.gainReductionDb);
    front.addMetersWindow ("meters", feed.input, feed.output);

    for (const auto& row : knobRows)
        front.addKnob (row.paramId, row.label, row.tooltip, {});

    front.addFooterToggle (id::autoMakeup, "auto makeup: pegelausgleich automatisch");
    front.addValueChip (id::mix, "mix: parallel-compression 0-100 %");
}

Editor::~Editor() = default;

const std::atomic<float>* Editor::rawValueOrZero (Processor& p, const juce::String& id)
{
    static const std::atomic<float> zero{0.0f};
    const auto* raw = p.getStateManager().apvts.getRawParameterValue (id);
    return raw != nullptr ? raw : &zero;
}

} // namespace qv::plugins::qvcompressor
