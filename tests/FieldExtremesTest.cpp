// Every numeric field of the real layout description and of a real host state, replaced in turn by
// each extreme value: the readers must neither trip a sanitizer nor hand a non-finite number on, and
// a whole front panel built from each layout description must not trip one either.
#include "tests/fuzz/FieldExtremes.h"
#include "tests/fuzz/FrontRig.h"

#include "BinaryData.h"
#include "gui/porzellan/Front.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using qv::fuzz::FieldExtremes;
using Data = qv::gui::porzellan::Front::Data;

namespace
{
// The resource's bytes are decoded as UTF-8 by the reported length. A missing resource yields an
// empty string, which leaves the layout test nothing to vary, so its count check stops it.
juce::String embeddedLayout()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("layout_json", size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

/** Collects every number a layout description hands on, as the editor would take it. Names are put
    together only for a number that is not finite. */
struct FiniteCheck
{
    // Held by reference, so the Data must outlive the check. The layout test runs the check on its
    // local before moving that local into the rig.
    const Data& data;
    juce::StringArray bad;

    void number (const juce::String& owner, const char* what, float v)
    {
        if (!std::isfinite (v))
            bad.add (owner + " " + what);
    }

    void point (const juce::String& owner, const char* what, juce::Point<float> p)
    {
        // Both the design coordinate and its conversion are checked, because scaling can turn a
        // finite input into an infinite one: 3e38 times a factor of 2 is past the float maximum of
        // about 3.4e38.
        const auto b = data.toBase (p);
        for (const auto v : {p.x, p.y, b.x, b.y})
            number (owner, what, v);
    }

    void rect (const juce::String& owner, const char* what, juce::Rectangle<float> r)
    {
        // Corners are checked besides the size because an edge is a sum: x = 3e38 and width = 3e38
        // are both finite, yet the right edge computed from them is not.
        const auto b = data.toBase (r);
        point (owner, what, r.getTopLeft());
        point (owner, what, r.getBottomRight());
        for (const auto v : {r.getWidth(), r.getHeight(), b.getWidth(), b.getHeight()})
            number (owner, what, v);
    }

    void element (const Data::ElementSpec& e)
    {
        rect (e.id, "box", e.box);
        rect (e.id, "hit", e.hit);
        rect (e.id, "state_box", e.stateBox);
        point (e.id, "center", e.center);
        point (e.id, "text_center", e.textCenter);
        for (const auto v : {e.r, e.radius, e.maxTextW})
            number (e.id, "r, radius or max_text_w", v);
    }

    juce::StringArray run()
    {
        const juce::String document ("document");
        point (document, "design", data.design);
        point (document, "base", data.base);
        number (document, "seam_y", data.seamY);
        number (document, "mean scale", data.meanScale());

        // Pointers keep the specs from being copied into the list. These controls are separate
        // members of Data, while footer items and switches come as lists of varying length.
        for (const auto* e : {&data.preset, &data.prev, &data.next, &data.a, &data.b, &data.undo, &data.redo,
                              &data.help, &data.settings, &data.power})
            element (*e);
        for (const auto& e : data.footerItems)
            element (e);
        for (const auto& e : data.switches)
            element (e);

        for (const auto& w : data.windows)
        {
            rect (w.id, "box", w.box);
            rect (w.id, "plot", w.plot);
            number (w.id, "radius", w.radius);
        }

        for (const auto& k : data.knobs)
        {
            point (k.id, "center", k.center);
            point (k.id, "label_center", k.labelCenter);
            point (k.id, "value_center", k.valueCenter);
            point (k.id, "shadow_offset", k.shadowOffset);
            for (const auto v : {k.capD, k.dishD, k.arcR, k.arcW, k.trackW, k.hitR, k.startAngle, k.endAngle,
                                 k.haloBlur, k.haloAlpha, k.pointerR0, k.pointerR1, k.pointerW,
                                 k.pointerOutlineW, k.pointerOutlineAlpha, k.shadowBlur, k.shadowAlpha})
                number (k.id, "knob number", v);
        }

        for (const auto& [name, font] : data.fonts)
            number (name, "px", font.px);

        // Empty means that all numbers passed. One label can appear several times, since point()
        // sends four numbers under the same name and rect() adds more.
        return bad;
    }
};
} // namespace

TEST (FieldExtremes, everyLayoutNumberTakesEveryExtremeValue)
{
    const auto text = embeddedLayout();
    const auto numbers = FieldExtremes::jsonNumbers (text);
    const auto& values = FieldExtremes::jsonValues();
    // With no numbers found the loops below would run zero times and the test would pass without
    // having tried anything.
    ASSERT_GT (numbers.size(), 300u);

    qv::fuzz::FrontRig rig;
    int documents = 0;
    for (const auto& number : numbers)
    {
        // One number changes per document and the rest keep their embedded values, so a failure
        // points to a single field.
        for (const auto& value : values)
        {
            // No error string is passed: a replaced value may well be refused, for example a
            // design size of zero, and what parse returns must be finite even then.
            auto data = Data::parse (FieldExtremes::withJsonValue (text, number, value));
            const auto bad = FiniteCheck{data, {}}.run();
            // The 40 characters before the number bring its key into the message; substring treats
            // a negative start as 0, so numbers near the beginning are fine.
            EXPECT_TRUE (bad.isEmpty()) << text.substring (number.getStart() - 40, number.getEnd()) << " -> "
                                        << value << ": " << bad.joinIntoString (", ");
            // Must stay the last use of data, which is moved from here; the finite check above has
            // already finished with its reference.
            rig.build (std::move (data));
            ++documents;
        }
    }

    std::cout << "[ layout   ] " << numbers.size() << " fields x " << values.size()
              << " values = " << documents << " documents\n";
}

TEST (FieldExtremes, everyHostStateNumberTakesEveryExtremeValue)
{
    qv::plugins::qvcompressor::Processor processor;
    juce::MemoryBlock saved;
    // The processor's own saved state is the template, so the fields under test are the ones it
    // really writes.
    processor.getStateInformation (saved);
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    ASSERT_TRUE (tree.isValid());

    const auto fields = FieldExtremes::treeNumbers (tree);
    const auto values = FieldExtremes::treeValues();
    ASSERT_GE (fields.size(), 10u); // the version, the scale and every parameter's value

    int documents = 0;
    for (const auto& field : fields)
    {
        // The loop variable has to be a reference into values: the index in the failure text is
        // its address minus values.data(), which a copy would make meaningless.
        for (const auto& value : values)
        {
            const auto bytes = FieldExtremes::withTreeValue (tree, field, value);
            // One processor takes all the states in turn, so each load also starts from whatever
            // the previous round left behind.
            processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

            // The value is named by its place in the list: turning a NaN into text is itself undefined.
            const auto where = juce::String (field.child) + "." + field.name.toString() + " = value " +
                               juce::String ((int) (&value - values.data()));
            for (auto* parameter : processor.getParameters())
            {
                // The paramID needed for the raw value lookup comes from this type, hence the
                // fatal check before it is used.
                const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ASSERT_NE (ranged, nullptr);
                // The parameter's normalised value and the atomic holding its value in real units
                // are stored apart, so one can be finite while the other is not.
                EXPECT_TRUE (std::isfinite (parameter->getValue())) << where << ": " << ranged->paramID;
                EXPECT_TRUE (std::isfinite (
                    processor.getStateManager().apvts.getRawParameterValue (ranged->paramID)->load()))
                    << where << ": " << ranged->paramID;
            }

            // Finite is not enough for the scale: zero or a negative number would leave no usable
            // editor size.
            const auto scale = processor.getStateManager().getEditorScale();
            EXPECT_TRUE (std::isfinite (scale) && scale > 0.0f) << where;

            // What was accepted saves and loads again.
            juce::MemoryBlock again;
            // Nothing is compared in this second round trip; it fails by crashing or by a
            // sanitizer report.
            processor.getStateInformation (again);
            processor.setStateInformation (again.getData(), (int) again.getSize());
            ++documents;
        }
    }

    std::cout << "[ state    ] " << fields.size() << " fields x " << values.size()
              << " values = " << documents << " documents\n";
}
