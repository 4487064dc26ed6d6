/*
 * Dresses an editor shell as a photographed plate and puts controls and live windows where the
 * layout data says. The constructor makes the plate, hands skins to the shell, header and bottom
 * bar, and ties the plate's state boxes to predicates; the add functions then supply knobs,
 * toggles, chips and windows. One clock drives both the predicates, whose changes switch boxes and
 * repaint their areas, and the steps of the window views. Layout positions pass through
 * data.toBase and are then made relative to the parent component.
 */
#include "Front.h"

#include "CurveView.h"
#include "FooterByline.h"
#include "GainReductionView.h"
#include "KnobPainter.h"
#include "LevelMetersView.h"
#include "Plate.h"
#include "PresetTextSkin.h"
#include "core/MeterFeed.h"
#include "core/ProcessorBase.h"
#include "gui/BottomBar.h"
#include "gui/EditorShell.h"
#include "gui/HeaderBar.h"
#include "gui/InvisibleButtonLookAndFeel.h"
#include "gui/Knob.h"
#include "gui/RoundToggle.h"
#include "gui/Toggle.h"
#include "gui/TooltipLayer.h"
#include "gui/ValueChip.h"
#include "gui/qv_Typography.h"

#include <algorithm>
#include <array>

namespace qv::gui::porzellan
{

namespace
{
/** Where a state box grows on every side when repainted, so the filter's edge pixels follow. */
constexpr int repaintMargin = 2;

const juce::Colour scrimColour{0x4C3E6B5Eu};

/** The translation key of a control's accessible title: its parameter's name in lower case. */
juce::String titleKeyFor (core::ProcessorBase& processor, const juce::String& paramId)
{
    // The parameter ID stands in when no such parameter exists, so the control still gets a title
    // key.
    auto* parameter = processor.getStateManager().apvts.getParameter (paramId);
    return parameter != nullptr ? parameter->getName (64).toLowerCase() : paramId;
}

/** The position of a component of the shell's canvas in base pixels. */
juce::Point<float> basePosition (const juce::Component& c)
{
    // getPosition() is relative to the direct parent, so this holds for direct children of the
    // canvas; a deeper component would need its parents' offsets added.
    return c.getPosition().toFloat();
}
} // namespace

Front::Front (EditorShell& shellToSkin, core::ProcessorBase& processorToShow, Data loaded)
    : shell (shellToSkin)
    , processor (processorToShow)
    , data (std::move (loaded))
    , clock (&processorToShow.getEditorWake())
{
    // Photographs still decoding are collected at the first paint, after the editor is built.
    if (auto photographs = std::move (data.photographsToCome))
        plate = std::make_unique<Plate> ([photographs] { return photographs->take(); }, data.design);
    else
        plate = std::make_unique<Plate> (data.plate0, data.plate1, data.design);

    // juce::Image shares its pixels by reference count. Dropping these handles keeps the front
    // from holding the pixels alive by itself.
    data.plate0 = {};
    data.plate1 = {};
    buttonLookAndFeel = std::make_unique<InvisibleButtonLookAndFeel> (shell.theme);
    loadError = data.loadError;
    loadMs = data.loadMs;

    // The plate must exist before the skin functions run, because skinShell() passes its pointer
    // on and registerStateBoxes() adds boxes to it.
    plate->onRepaint = [this] { shell.repaint(); };
    skinShell();
    skinHeader();
    skinBottomBar();
    registerStateBoxes();
    // One pass before the clock starts sets the boxes to the current state, so they need not wait
    // for the first step.
    syncStateBoxes();

    clock.addClient (
        [this] (double)
        {
            syncStateBoxes();
            return false;
        });
    clock.watchProcessor (processor);
    clock.watchMouse (shell);
    clock.followDisplayOf (shell);
    clock.start();
}

Front::~Front()
{
    // The shell outlives the front: it goes back to its own look, which holds nothing of ours.
    plate->onRepaint = nullptr;
    shell.setSkin ({});
    shell.getHeaderBar().setSkin ({});
    shell.getBottomBar().setSkin ({});

    // The toggles hold a plain pointer to buttonLookAndFeel, so it is taken away before either
    // side is destroyed.
    for (auto& toggle : toggles)
        toggle->setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<float> Front::hitOrBox (const Data::ElementSpec& element) const
{
    // A hit area without width or height counts as not given, and the visible box takes its place.
    const auto& r =
        element.hit.getWidth() > 0.0f && element.hit.getHeight() > 0.0f ? element.hit : element.box;
    return data.toBase (r);
}

juce::Rectangle<int> Front::relativeTo (juce::Rectangle<float> baseRect, const juce::Component& parent)
{
    return Data::pixelsAround (baseRect - basePosition (parent));
}

juce::Font Front::fontFor (const juce::String& fontName, const juce::String& fallbackName)
{
    // The fallback name is used when the layout names no font. The size is given in design pixels,
    // hence the scale.
    const auto spec = data.font (fontName.isNotEmpty() ? fontName : fallbackName);
    return fontForWeight (spec.weight, spec.px * data.meanScale());
}

void Front::skinShell()
{
    EditorShell::Skin skin;
    skin.face = plate.get();
    skin.scrimColour = scrimColour;
    skin.drawGrip = false; // the plate shows its own
    skin.focusRingColour = data.colour ("ink");
    shell.setSkin (skin);
}

void Front::skinHeader()
{
    auto& header = shell.getHeaderBar();

    // The order is fixed: rects[0], rects[1] and rects[2] are used below as previous, next and
    // preset, and the header receives the areas in this same order.
    const Data::ElementSpec* elements[] = {&data.prev, &data.next, &data.preset, &data.a,       &data.b,
                                           &data.undo, &data.redo, &data.help,   &data.settings};
    // The loop runs over the list above and not over this array, so the length here must follow
    // the number of elements.
    std::array<juce::Rectangle<int>, 9> rects;

    for (size_t i = 0; i < std::size (elements); ++i)
        rects[i] = Data::pixelsAround (hitOrBox (*elements[i]));

    // The name lies between the two arrows.
    auto& name = rects[2];
    const auto left = juce::jmax (name.getX(), rects[0].getRight());
    const auto right = juce::jmin (name.getRight(), rects[1].getX());
    // With a name area from 100 to 400, a left arrow ending at 120 and a right arrow starting at
    // 390, the name gets x 120 and width 270. Arrows that meet or overlap give width 0 instead of
    // a negative one.
    name = {left, name.getY(), right - left >= 1 ? right - left : 0, name.getHeight()};

    const auto colour = data.colour (data.preset.color.isNotEmpty() ? data.preset.color : "ink");
    const auto font = fontFor (data.preset.font, "preset");
    presetSkin = std::make_unique<PresetTextSkin> (header, data.toBase (data.preset.textCenter),
                                                   data.preset.maxTextW * data.meanScale(), font, colour);

    // The skin carries a plain pointer to presetSkin, so that member has to live until the
    // destructor sets an empty skin.
    HeaderBar::Skin skin;
    skin.buttonAreas = rects;
    skin.buttonsInPicture = true;
    skin.presetPainter = presetSkin.get();
    header.setSkin (skin);
}

void Front::skinBottomBar()
{
    auto& bar = shell.getBottomBar();

    auto& bypass = bar.getBypassSwitch();
    // This runs in the constructor, so the bypass switch takes a lower number than the toggles and
    // chips, which go on counting from here in the order they are added.
    bypass.setExplicitFocusOrder (++footerFocusOrder);
    bypass.getProperties().set ("qvTitle", "bypass");
    bypass.getProperties().set ("qvDescription", "bypass description");
    shell.refreshAccessibleTexts();

    const auto& spec = data.byline;
    byline = std::make_unique<FooterByline> (
        processor.getConfig().version, data.toBase (spec.leftBaseline) - basePosition (bar),
        fontFor (spec.font, "byline"), data.colour (spec.color.isNotEmpty() ? spec.color : "caption"));

    BottomBar::Skin skin;
    skin.bypassArea = relativeTo (hitOrBox (data.power), bar);
    skin.byline = byline.get();
    bar.setSkin (skin);
}

//==============================================================================
void Front::registerStateBoxes()
{
    for (const auto* element : {&data.a, &data.b, &data.undo, &data.redo, &data.help})
        if (element->hasStateBox)
            plate->setStateBox (element->id, element->stateBox);

    if (data.power.hasStateBox)
        plate->setStateBox ("power", data.power.stateBox);

    for (const auto& item : data.footerItems)
        if (item.hasStateBox)
            plate->setStateBox (item.id, item.stateBox);

    // Predicates are set whether or not the layout has a box for them; syncStateBoxes() skips
    // names without one.
    auto& state = processor.getStateManager();
    setStatePredicate (data.a, [&state] { return state.getActiveSlot() == 0; });
    setStatePredicate (data.b, [&state] { return state.getActiveSlot() == 1; });
    setStatePredicate (data.undo, [&state] { return state.undoManager.canUndo(); });
    setStatePredicate (data.redo, [&state] { return state.undoManager.canRedo(); });
    setStatePredicate (data.help, [this] { return shell.getTooltipLayer().isHelpMode(); });

    // The value is inverted because the power box is lit while bypass is off.
    if (auto* bypass = processor.getBypassSwitch())
        setStatePredicate (data.power, [bypass] { return !bypass->get(); });
}

// Keeps one entry per name by replacing an earlier predicate. Two entries that disagreed about one
// box would switch it back and forth and repaint it on every step.
void Front::setStatePredicate (const Data::ElementSpec& element, std::function<bool()> isOn)
{
    for (auto& entry : statePredicates)
        if (entry.name == element.id)
        {
            entry.isOn = std::move (isOn);
            return;
        }

    statePredicates.push_back ({element.id, std::move (isOn)});
}

juce::Rectangle<int> Front::stateBoxArea (const juce::String& name) const
{
    const auto* box = plate->findStateBox (name);

    if (box == nullptr || data.design.x <= 0.0f || data.design.y <= 0.0f)
        return {};

    // Boxes are stored in design pixels, so they are scaled by the shell's size over the design
    // size. With a design 2000 wide and a shell 1000 wide, a box at x 300 with width 40 covers 150
    // to 170 before the margin is added. The check above keeps a zero design size out of these
    // divisions.
    const auto sx = (float) shell.getWidth() / data.design.x;
    const auto sy = (float) shell.getHeight() / data.design.y;
    const auto r = box->design;

    return Data::pixelsAround ({r.getX() * sx, r.getY() * sy, r.getWidth() * sx, r.getHeight() * sy})
        .expanded (repaintMargin);
}

void Front::syncStateBoxes()
{
    bool headerChanged = false;

    for (const auto& entry : statePredicates)
    {
        // An empty function counts as off. The box itself remembers the last state, so a steady
        // predicate costs a comparison and no repaint.
        const bool on = entry.isOn != nullptr && entry.isOn();
        auto* box = plate->findStateBox (entry.name);

        if (box == nullptr || box->on == on)
            continue;

        box->on = on;
        shell.repaint (stateBoxArea (entry.name));
        headerChanged = headerChanged || entry.name == "undo" || entry.name == "redo";
    }

    // The refresh waits until the loop is over, so undo and redo changing together cause one
    // refresh and the header is updated after both boxes are set.
    if (headerChanged)
        shell.getHeaderBar().refresh();
}

//==============================================================================
Knob& Front::addKnob (const juce::String& paramId, const juce::String& label, const juce::String& tooltip,
                      const juce::String& layoutId)
{
    // A layout ID lets a knob use a record whose name differs from its parameter. If no record is
    // found, the name is noted in data.problems and the knob is still made from a default record,
    // so the caller gets a valid reference.
    const auto name = layoutId.isNotEmpty() ? layoutId : paramId;

    Data::KnobSpec record;
    const auto found =
        std::find_if (data.knobs.begin(), data.knobs.end(), [&] (auto& k) { return k.id == name; });

    if (found != data.knobs.end())
        record = *found;
    else
        data.problems.add ("knob " + name);

    auto knob = std::make_unique<Knob> (processor.getStateManager(), paramId, label, shell.theme,
                                        record.bipolar, tooltip, Knob::Size::regular);

    auto& body = shell.getBody();
    const auto scale = data.meanScale();
    const auto centre = data.toBase (record.center);
    // A negative radius becomes 0, which makes the square empty and leaves it out of the union
    // below.
    const auto rh = juce::jmax (0.0f, record.hitR * scale);
    const juce::Rectangle<float> hitSquare (centre.x - rh, centre.y - rh, 2.0f * rh, 2.0f * rh);
    // The value area is as wide as the hit circle and reaches from 16 design pixels above the
    // value's centre to 7 below. A radius of 60 and a centre at (300, 500) give x 240 to 360 and y
    // 484 to 507.
    const auto valueRect = data.toBase (juce::Rectangle<float> (
        record.valueCenter.x - record.hitR, record.valueCenter.y - 16.0f, 2.0f * record.hitR, 23.0f));

    // The union of the two areas; an empty one of them does not count.
    auto area = hitSquare.isEmpty()   ? valueRect
                : valueRect.isEmpty() ? hitSquare
                                      : hitSquare.getUnion (valueRect);
    const auto bounds = relativeTo (area, body);
    knob->setBounds (bounds);

    // The origin comes from the whole-pixel bounds and not from the unrounded area, because the
    // layout is measured from where the knob really sits. Using the area would shift the dial and
    // text by a fraction of a pixel.
    const auto knobOrigin = basePosition (body) + bounds.getPosition().toFloat();
    Knob::Layout layout;
    layout.dialArea = Data::pixelsAround (hitSquare - knobOrigin);
    layout.chipArea = Data::pixelsAround (valueRect - knobOrigin);
    layout.dialCentre = centre - knobOrigin;
    layout.hitRadius = rh;

    // The lambda shares ownership of the painter, so it can be copied and the painter lives as
    // long as the knob keeps the function.
    auto painter = std::make_shared<KnobPainter> (data, record, layout.dialCentre);
    knob->setLayout (layout,
                     [painter] (juce::Graphics& g, float proportion) { painter->paint (g, proportion); });

    if (auto* chip = knob->getChip())
    {
        ValueChip::Skin skin;
        // The anchor has to be in chip coordinates, so both the knob's origin and the chip's place
        // inside the knob come off. A centre at (150, 250), an origin of (100, 180) and a chip at
        // (10, 60) give (40, 10).
        skin.anchor = data.toBase (record.valueCenter) - knobOrigin - layout.chipArea.getPosition().toFloat();
        skin.centred = true;
        skin.font = fontFor ("value", "value");
        skin.colour = data.colour ("ink");
        skin.maxWidth = valueRect.getWidth();
        skin.minusSign = true;
        chip->setSkin (skin);
    }

    knob->getProperties().set ("qvTitle", titleKeyFor (processor, paramId));
    knob->setVisible (true);
    body.addAndMakeVisible (*knob);
    knobs.push_back (std::move (knob));

    // The knobs take focus from left to right, whatever order they were made in.
    std::vector<Knob*> byPosition;
    for (auto& k : knobs)
        byPosition.push_back (k.get());
    // All knobs are numbered again after each addition, since a new one may lie between two older
    // ones. The stable sort keeps knobs with equal x in the order they were added.
    std::stable_sort (byPosition.begin(), byPosition.end(),
                      [] (const Knob* a, const Knob* b) { return a->getX() < b->getX(); });
    // Numbers start at 1 because JUCE takes 0 to mean that no explicit order is set.
    for (size_t i = 0; i < byPosition.size(); ++i)
        byPosition[i]->setExplicitFocusOrder ((int) i + 1);

    shell.refreshAccessibleTexts();
    return *knobs.back();
}

juce::Button& Front::addFooterToggle (const juce::String& paramId, const juce::String& tooltip)
{
    // Without a layout entry the toggle is still made, from an empty element, and the parameter ID
    // serves as its text.
    const auto* found = data.footerItem (paramId);
    const auto item = found != nullptr ? *found : Data::ElementSpec{};

    auto toggle = std::make_unique<Toggle> (processor.getStateManager(), paramId,
                                            item.text.isNotEmpty() ? item.text : paramId, tooltip);
    toggle->setLookAndFeel (buttonLookAndFeel.get());

    auto& bar = shell.getBottomBar();
    toggle->setBounds (relativeTo (hitOrBox (item), bar));
    bar.addAndMakeVisible (*toggle);

    // The raw value is read on each clock step, so a change from the host switches the box as
    // well, without a listener. The halfway point of 0.5 separates off from on.
    if (auto* raw = processor.getStateManager().apvts.getRawParameterValue (paramId))
        setStatePredicate (item, [raw] { return raw->load() > 0.5f; });

    toggle->setExplicitFocusOrder (++footerFocusOrder);
    toggle->getProperties().set ("qvTitle", titleKeyFor (processor, paramId));
    toggles.push_back (std::move (toggle));
    shell.refreshAccessibleTexts();
    return *toggles.back();
}

ValueChip& Front::addValueChip (const juce::String& paramId, const juce::String& tooltip)
{
    const auto* found = data.footerItem (paramId);
    const auto item = found != nullptr ? *found : Data::ElementSpec{};

    auto chip = std::make_unique<ValueChip> (processor.getStateManager(), paramId, shell.theme, tooltip);

    auto& bar = shell.getBottomBar();
    const auto bounds = relativeTo (hitOrBox (item), bar);
    chip->setBounds (bounds);

    ValueChip::Skin skin;
    // Two offsets are removed, the bar's position and the chip's position in the bar, because the
    // chip draws its text in its own coordinates.
    skin.anchor = data.toBase (item.textCenter) - basePosition (bar) - bounds.getPosition().toFloat();
    skin.centred = true;
    skin.font = fontFor (item.font, "pill_value");
    skin.colour = data.colour (item.color.isNotEmpty() ? item.color : "ink");
    skin.maxWidth = item.maxTextW * data.meanScale();
    skin.minusSign = true;
    chip->setSkin (skin);
    chip->repaint();

    chip->setExplicitFocusOrder (++footerFocusOrder);
    chip->getProperties().set ("qvTitle", titleKeyFor (processor, paramId));
    bar.addAndMakeVisible (*chip);
    valueChips.push_back (std::move (chip));
    shell.refreshAccessibleTexts();
    // The list holds owning pointers, so the returned reference stays valid when later chips make
    // the list grow.
    return *valueChips.back();
}

//==============================================================================
template<typename View>
View& Front::placeWindow (std::unique_ptr<View> view)
{
    auto& body = shell.getBody();
    view->place (basePosition (body), body.getLocalBounds());
    body.addAndMakeVisible (*view);
    view->getProperties().set ("qvTitle", view->getSpec().id);

    // The reference is taken before the move, because view is empty afterwards.
    auto& placed = *view;
    windowViews.push_back (std::move (view));
    return placed;
}

namespace
{
// An unknown window ID gives a default spec, so the add functions can still build a view and
// return a reference to it.
Front::Data::WindowSpec windowOrEmpty (Front::Data& data, const juce::String& id)
{
    const auto* found = data.window (id);
    return found != nullptr ? *found : Front::Data::WindowSpec{};
}

/** Steps a moving view on the frame clock: it says whether it still moves, and when the clock
    wakes from rest the view restarts its own clock so the pause does not count as elapsed time. */
template <typename View>
void stepOnClock (LiveClock& clock, View& view)
{
    // Both lambdas refer to the view without owning it, so it has to stay alive for as long as the
    // clock may call them.
    clock.addClient (
        [&view] (double now)
        {
            view.tick (now);
            return view.isMoving();
        },
        [&view] (double now) { view.restartClock (now); });
}
} // namespace

CurveView& Front::addCurveWindow (const juce::String& windowId, std::function<float (float)> curve,
                                  std::function<float()> threshold,
                                  std::vector<const std::atomic<float>*> watched)
{
    const auto spec = windowOrEmpty (data, windowId);
    auto& view = placeWindow (std::make_unique<CurveView> (data, spec, std::move (curve),
                                                           std::move (threshold), std::move (watched)));
    // tick() asks for its own repaint when a watched value has moved. The client returns false
    // because the curve has no motion that would need further frames.
    clock.addClient (
        [&view] (double)
        {
            view.tick();
            return false;
        });
    return view;
}

GainReductionView& Front::addGainReductionWindow (const juce::String& windowId, std::atomic<float>* slots)
{
    const auto spec = windowOrEmpty (data, windowId);
    auto& view = placeWindow (std::make_unique<GainReductionView> (data, spec, slots));
    stepOnClock (clock, view);
    return view;
}

LevelMetersView& Front::addMetersWindow (const juce::String& windowId, core::LevelTap& input,
                                         core::LevelTap& output)
{
    const auto spec = windowOrEmpty (data, windowId);
    auto& view = placeWindow (std::make_unique<LevelMetersView> (data, spec, input, output));
    // The meters are stepped with the current time and report whether they still move, unlike the
    // curve window, which reacts to changed values alone.
    stepOnClock (clock, view);
    return view;
}

} // namespace qv::gui::porzellan
