/*
 * Fills the front panel with the compressor's windows and controls and gives each window a
 * function that puts its present state into words in the language asked for. The curve and its
 * reading look at the processor's parameters, the other two readings at the views they describe.
 * These functions keep pointers and references, not copies of values, so they report what holds at
 * the moment of the call, and what they point to has to outlive them.
 */
#include "Editor.h"

#include "ParameterIds.h"
#include "Processor.h"
#include "TransferCurve.h"

#include "gui/ParameterKeys.h"
#include "gui/Translations.h"
#include "gui/ValueChip.h"
#include "gui/porzellan/CurveView.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"

namespace qv::plugins::qvcompressor
{

namespace
{
constexpr int baseWidth = 640;
constexpr int baseHeight = 496;

// Constant strings, so the table is built at compile time and owns no memory.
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

using gui::i18n::Lang;
using gui::i18n::translate;
using gui::porzellan::WindowView;

/** A level in dB as the windows' readings say it: one decimal, a real minus sign. */
juce::String dbText (float db)
{
    // -6.24 becomes "−6.2 dB": rounded first, then given the real minus sign.
    return WindowView::withMinusSigns (juce::String (db, 1) + " dB");
}

/** "threshold −18.0 dB, ratio 4.0:1" */
std::function<juce::String (Lang)> curveReading (Processor& p)
{
    // Looked up once, here. The cast gives null for an unknown id or another parameter type, and
    // the reading then leaves that part out.
    auto& apvts = p.getStateManager().apvts;
    auto* threshold = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (id::threshold));
    auto* ratio = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (id::ratio));

    return [threshold, ratio] (Lang lang)
    {
        juce::StringArray parts;
        if (threshold != nullptr)
            parts.add (translate (lang, "threshold") + " " + gui::ParameterKeys::spokenText (*threshold));
        if (ratio != nullptr)
            parts.add (translate (lang, "ratio") + " " + gui::ParameterKeys::spokenText (*ratio));
        // The comma goes between parts, so a single part reads without a stray one.
        return parts.joinIntoString (", ");
    };
}

/** "gain reduction −6.2 dB, maximum −10.8 dB" */
std::function<juce::String (Lang)> gainReductionReading (const gui::porzellan::GainReductionView& view)
{
    // The constructor stores this function in the very view it refers to, so the reference lasts
    // as long as the function's place there.
    return [&view] (Lang lang)
    {
        // The bar shows no reduction above -0.05 dB; neither does the reading.
        const auto shown = view.getDisplayDb() > -0.05f ? 0.0f : view.getDisplayDb();
        // -0.03 dB is read as 0.0 dB, while -0.06 dB is read as −0.1 dB.
        return translate (lang, "gain reduction") + " " + dbText (shown) + ", " +
               translate (lang, "maximum") + " " + WindowView::withMinusSigns (view.maxText());
    };
}

/** "input −12.0 dB, output −9.0 dB": the peak levels the bars show. */
std::function<juce::String (Lang)> metersReading (const gui::porzellan::LevelMetersView& view)
{
    return [&view] (Lang lang)
    {
        const auto level = [&] (int index)
        {
            const auto db = view.getChannel (index).peakDb;
            // Levels up to 0.05 dB above the floor count as silence. With a floor of -60 dB,
            // -59.97 would read as silent and -59.9 as a number.
            return db <= view.floorDb() + 0.05f ? translate (lang, "silent") : dbText (db);
        };
        // Channel 0 is the input and 1 the output, matching the order in which the constructor
        // passes the feeds to addMetersWindow.
        return translate (lang, "input") + " " + level (0) + ", " + translate (lang, "output") + " " +
               level (1);
    };
}
} // namespace

Editor::Editor (Processor& p)
    : gui::EditorShell (p, gui::Theme(), baseWidth, baseHeight)
    , front (*this, p,
             gui::porzellan::Front::Data (gui::porzellan::Front::Data::Photographs::decodedWhenTaken))
    , thresholdValue (rawValueOrZero (p, id::threshold))
    , ratioValue (rawValueOrZero (p, id::ratio))
{
    // Local copies let the functions below capture the bare pointers instead of the editor.
    const auto* threshold = thresholdValue;
    const auto* ratio = ratioValue;

    // Threshold and ratio are loaded from their atomics at each call, so the curve follows
    // automation without the editor being told and without a lock.
    auto& curve = front.addCurveWindow (
        "curve",
        [threshold, ratio] (float inputDb)
        { return transferCurveDb (inputDb, threshold->load(), ratio->load()); },
        [threshold] { return threshold->load(); }, {threshold, ratio});
    curve.getProperties().set ("qvTitle", "transfer curve");
    // Readings are assigned after the window is added, because they may need the view that the
    // front returns.
    curve.reading = curveReading (p);

    // The feed belongs to the processor, which outlives its editor.
    auto& feed = p.getMeterFeed();
    auto& gainReduction = front.addGainReductionWindow ("gr", feed.gainReductionDb);
    gainReduction.getProperties().set ("qvTitle", "gain reduction");
    gainReduction.reading = gainReductionReading (gainReduction);

    auto& meters = front.addMetersWindow ("meters", feed.input, feed.output);
    meters.getProperties().set ("qvTitle", "meters");
    meters.reading = metersReading (meters);

    for (const auto& row : knobRows)
        front.addKnob (row.paramId, row.label, row.tooltip, {});

    // With the six knobs above, this switch and the mix chip cover all eight parameters.
    front.addFooterToggle (id::autoMakeup, "auto makeup: pegelausgleich automatisch");
    front.addValueChip (id::mix, "mix: parallel-compression 0-100 %")
        .getProperties()
        .set ("qvDescription", "mix description");
    // Last, once the windows, their titles and readings and all controls are in place.
    refreshAccessibleTexts();
}

Editor::~Editor() = default;

const std::atomic<float>* Editor::rawValueOrZero (Processor& p, const juce::String& id)
{
    // Static, so the pointer stays valid after the return. Callers can load from the result
    // without a null check.
    static const std::atomic<float> zero{0.0f};
    const auto* raw = p.getStateManager().apvts.getRawParameterValue (id);
    return raw != nullptr ? raw : &zero;
}

} // namespace qv::plugins::qvcompressor
