/*
 * Exercises saving, loading, listing, stepping through and deleting presets on a real compressor
 * processor, together with the file name rules and the atomic file replacement beneath them. A
 * fixture test gets its own scratch home and processor, moves parameters away from the values it
 * expects, calls the preset manager, then reads back raw parameters, files on disk, the clean
 * snapshot and change messages. Asking for the message count delivers what is pending and clears
 * it, so a test drains the count before the step it wants to judge. Refused and failed calls are
 * checked for leaving the previous state alone. The last tests drive the atomic writer directly,
 * with callbacks that succeed, give up or inspect the folder during the write.
 */
#include "core/PresetManager.h"
#include "core/AtomicFileWriter.h"
#include "core/PresetName.h"
#include "plugins/compressor/Definition.h"
#include "plugins/compressor/Processor.h"

#include "ScopedConfigHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

using qv::core::AtomicFileWriter;
using qv::core::PresetManager;
using qv::core::PresetName;
using qv::test::configVariable;
using qv::test::ScopedConfigHome;
using qv::test::setEnvironment;

namespace
{
/** Counts change messages; the broadcaster's async messages are delivered on demand. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    // Runs up until takeChangeCount() swaps it back to zero, so each reading covers only what was
    // delivered since the previous one.
    int count = 0;
};

/** What the host hears: gestures and value changes per parameter index. */
struct HostSpy : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // operator[] creates a zero entry for an unseen index, here and when a test merely reads.
        // Checks on size(), empty() or count() are therefore only meaningful before an absent
        // index has been read through operator[].
        ++changes[index];
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[index];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[index];
    }

    void reset()
    {
        // Clears the keys along with the counts, so empty() afterwards means that nothing at all
        // was reported.
        changes.clear();
        begins.clear();
        ends.clear();
    }

    std::map<int, int> changes, begins, ends;
};

/** The real product with its 19 factory presets, its presets folder in a scratch location. */
struct PresetFixture : ::testing::Test
{
    ScopedConfigHome home; // before the processor, so nothing ever sees the real application data
    // Must stay above the two references below: members are initialised in declaration order and
    // both references are taken from this object.
    qv::plugins::qvcompressor::Processor processor;
    PresetManager& presets = processor.getPresetManager();
    juce::AudioProcessorValueTreeState& apvts = processor.getStateManager().apvts;
    ChangeCounter changes;

    PresetFixture() { presets.addChangeListener (&changes); }
    // The destructor body runs before any member is destroyed, so the listener is detached while
    // both it and the preset manager still exist.
    ~PresetFixture() override { presets.removeChangeListener (&changes); }

    juce::File folder() const
    {
        // Spells out the expected location independently of the manager; the first test compares
        // it with getPresetsFolder(), and the other tests rely on the two agreeing.
        return home.folder.getChildFile ("Qv Audio").getChildFile ("QvCompressor").getChildFile ("Presets");
    }

    // The extension is appended to the whole name rather than swapped in, so dots survive:
    // "name.with.dots" becomes "name.with.dots.qvpreset".
    juce::File fileFor (const juce::String& name) const { return folder().getChildFile (name + ".qvpreset"); }

    // The id must belong to an existing parameter, because the pointer is dereferenced without a
    // check. The same holds for plain().
    juce::RangedAudioParameter& param (const juce::String& id) { return *apvts.getParameter (id); }
    // Reads the atomic that the value tree state publishes for processing code, in real units such
    // as -18 for the threshold, not the normalised 0 to 1 value.
    float plain (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float value)
    {
        // Parameters take normalised values, so the real value is converted through the
        // parameter's own range first. This sends a value change but opens no gesture, which is
        // why the host test resets its spy after using it.
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Change messages sent since the last call. */
    int takeChangeCount()
    {
        // Delivers synchronously, without a message loop. Pending messages of a broadcaster merge
        // into one callback, so two sends before a single call would count as 1; tests that care
        // about separate steps call this between them.
        presets.dispatchPendingMessages();
        return std::exchange (changes.count, 0);
    }

    void writePresetFile (const juce::String& name, const juce::String& xml)
    {
        // The presets folder does not exist on a new fixture, so it is made here for tests that
        // plant a file without saving first.
        folder().createDirectory();
        // No UTF-16, no byte order mark and unchanged line endings, so the file holds exactly the
        // given text. A failing ASSERT only returns from this helper; the calling test goes on.
        ASSERT_TRUE (fileFor (name).replaceWithText (xml, false, false, nullptr));
    }

    /** True when some ranged parameter differs from the clean snapshot, as the header bar judges it. */
    bool looksModified()
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                // A parameter missing from the snapshot counts as unmodified. The iterator is
                // compared with end() from a second call, which is valid only while both calls
                // refer to the same container.
                const auto it = presets.getCleanSnapshot().find (ranged->getParameterID());
                // The tolerance applies to normalised values: with a snapshot of 0.5, a live
                // 0.50005 is still clean while 0.5002 is modified.
                if (it != presets.getCleanSnapshot().end() &&
                    std::abs (ranged->getValue() - it->second) > 1.0e-4f)
                    return true;
            }
        return false;
    }
};

// The root name is a parameter so that a test can show it does not matter to loading.
juce::String presetXml (const juce::String& children, const juce::String& root = "PARAMS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + children + "</" + root + ">";
}

// Takes the value as text so that tests can store things no number could express, such as "loud"
// or "nan". Nothing is escaped, so the arguments must not contain quotes or markup characters.
juce::String entry (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}
} // namespace

//==============================================================================
TEST_F (PresetFixture, startsCleanWithoutAPresetAndWithoutAFolder)
{
    EXPECT_TRUE (presets.getCurrentPresetName().isEmpty());
    EXPECT_EQ (presets.getCleanSnapshot().size(), 9u); // eight product parameters and bypass
    EXPECT_EQ (presets.getCleanSnapshot().count ("bypass"), 1u);
    EXPECT_FALSE (looksModified());
    EXPECT_EQ (presets.getPresetsFolder(), folder());
    // Constructing the processor and asking for the folder must not create it; only a later save
    // should.
    EXPECT_FALSE (folder().exists());
    EXPECT_TRUE (presets.getUserPresetNames().isEmpty());
    // With no user files the full list is exactly the factory list, which also fixes that the
    // factory names come first.
    EXPECT_EQ (presets.getAllPresetNames(), presets.getFactoryPresetNames());
    EXPECT_EQ (presets.getFactoryPresetNames().size(), 19);
    EXPECT_EQ (presets.getFactoryPresetNames()[0], "Default");
}

TEST_F (PresetFixture, factoryNamesMatchCaseSensitively)
{
    EXPECT_TRUE (presets.isFactoryPreset ("Default"));
    EXPECT_TRUE (presets.isFactoryPreset ("Bus - 2:1 Glue"));
    EXPECT_FALSE (presets.isFactoryPreset ("default"));
    EXPECT_FALSE (presets.isFactoryPreset ("Default "));

    // "default" is therefore an ordinary user name that saves and loads as a file.
    setPlain ("ratio", 8.0f);
    ASSERT_TRUE (presets.savePreset ("default"));
    setPlain ("ratio", 2.0f);
    // The factory "Default" would set the ratio to 4, so reading back 8 shows that the file was
    // loaded and not the built-in preset with the similar name.
    ASSERT_TRUE (presets.loadPreset ("default"));
    EXPECT_FLOAT_EQ (plain ("ratio"), 8.0f);
}

//==============================================================================
TEST_F (PresetFixture, everyFactoryPresetReachesTheAudioThreadAndLeavesBypassAlone)
{
    // Bypass is moved off its default first; otherwise a load that reset it would go unnoticed.
    setPlain ("bypass", 1.0f);

    for (const auto& preset : qv::plugins::qvcompressor::Definition::makeFactoryPresets())
    {
        SCOPED_TRACE (preset.name);
        setPlain ("mix", 33.0f); // something the preset must reset or set
        ASSERT_TRUE (presets.loadPreset (preset.name));
        EXPECT_EQ (presets.getCurrentPresetName(), preset.name);

        // Values pass through the normalised range and back, so the tolerance grows with size:
        // 0.0024 for a value of -24, but never less than 0.0001 for small values.
        for (const auto& [id, value] : preset.values)
            EXPECT_NEAR (plain (id), value, 1.0e-4f * juce::jmax (1.0f, std::abs (value))) << id;

        EXPECT_EQ (plain ("bypass"), 1.0f);
        // The snapshot covers bypass too, so this also shows that the load recorded bypass as it
        // stands, switched on.
        EXPECT_FALSE (looksModified());
    }
}

TEST_F (PresetFixture, hostSeesOneGesturePerChangedParameter)
{
    HostSpy host;
    // The spy is a local and dies before the fixture's processor, hence the removeListener at the
    // end of the test.
    processor.addListener (&host);

    const auto indexOf = [this] (const juce::String& id) { return param (id).getParameterIndex(); };

    // From the defaults, "Drums - Punch" changes attack, release and auto makeup only.
    ASSERT_TRUE (presets.loadPreset ("Drums - Punch"));
    for (auto id : {"attack", "release", "autoMakeup"})
    {
        EXPECT_EQ (host.begins[indexOf (id)], 1) << id;
        EXPECT_EQ (host.ends[indexOf (id)], 1) << id;
    }
    // Reliable here because only the three indices expected to be present were read above. Any
    // extra gesture, even on a parameter that ended where it began, would make the size 4 or more.
    EXPECT_EQ (host.begins.size(), 3u);
    EXPECT_FLOAT_EQ (plain ("attack"), 30.0f);
    EXPECT_FLOAT_EQ (plain ("release"), 80.0f);
    EXPECT_FLOAT_EQ (plain ("autoMakeup"), 1.0f);

    // Loading it again changes nothing, so the host hears nothing.
    host.reset();
    ASSERT_TRUE (presets.loadPreset ("Drums - Punch"));
    EXPECT_TRUE (host.begins.empty());
    EXPECT_TRUE (host.changes.empty());

    // A parameter already at the preset's value is not dragged through its default on the way.
    setPlain ("threshold", -16.0f);
    // The threshold above and this attack match what "Drums - Snare Crack" holds, while ratio and
    // release still differ from it. A load that first reset everything to defaults would report
    // gestures for these two as well.
    setPlain ("attack", 40.0f);
    // Drops the value changes caused by the two setPlain() calls, so what follows comes from the
    // load alone.
    host.reset();
    ASSERT_TRUE (presets.loadPreset ("Drums - Snare Crack"));
    EXPECT_EQ (host.begins[indexOf ("threshold")], 0);
    EXPECT_EQ (host.changes[indexOf ("threshold")], 0);
    EXPECT_EQ (host.begins[indexOf ("attack")], 0);
    EXPECT_EQ (host.begins[indexOf ("ratio")], 1);
    EXPECT_EQ (host.begins[indexOf ("release")], 1);
    // Uses count() because reading through operator[] would itself create the entry.
    EXPECT_EQ (host.begins.count (indexOf ("bypass")), 0u);
    EXPECT_EQ (host.ends[indexOf ("ratio")], 1);

    processor.removeListener (&host);
}

//==============================================================================
TEST_F (PresetFixture, savedFileHoldsEveryParameterButBypassInTreeOrder)
{
    setPlain ("threshold", -30.0f);
    // Bypass is switched on so that its absence from the file cannot be explained by it merely
    // resting at its default.
    setPlain ("bypass", 1.0f);
    ASSERT_TRUE (presets.savePreset ("Mine"));
    EXPECT_EQ (takeChangeCount(), 1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Mine");
    EXPECT_FALSE (looksModified());

    const auto text = fileFor ("Mine").loadFileAsString();
    // The declaration ends in a carriage return and line feed on every platform, so this fails if
    // the writer starts using native line endings.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_FALSE (text.contains ("bypass"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        ids.add (child->getStringAttribute ("id"));
        if (ids.strings.getLast() == "threshold")
        {
            EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value"), -30.0);
        }
    }

    juce::StringArray treeOrder;
    // Walks a copy of the live state to get the expected order: nine parameter children less
    // bypass leaves the eight ids the file should list in the same sequence.
    for (const auto& child : apvts.copyState())
        if (child["id"].toString() != "bypass")
            treeOrder.add (child["id"].toString());
    EXPECT_EQ (ids, treeOrder);
    EXPECT_EQ (ids.size(), 8);

    // No temporary file is left beside it.
    EXPECT_EQ (
        folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
        1);
    // Counted again with hidden entries included, because the writer's temporary files are hidden
    // and the check above would pass over a leftover.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PresetFixture, savingOverANameReplacesItAndMakesItCurrent)
{
    setPlain ("ratio", 6.0f);
    ASSERT_TRUE (presets.savePreset ("Mine"));
    // Makes another preset current, so the name check after the second save shows that saving
    // itself sets it.
    ASSERT_TRUE (presets.loadPreset ("Default"));

    setPlain ("ratio", 9.0f);
    ASSERT_TRUE (presets.savePreset ("Mine"));
    EXPECT_EQ (presets.getCurrentPresetName(), "Mine");
    EXPECT_EQ (presets.getUserPresetNames(), juce::StringArray ("Mine"));

    // Moves away from 9 so that the final check can only pass if the load read the newer file
    // contents.
    setPlain ("ratio", 2.0f);
    ASSERT_TRUE (presets.loadPreset ("Mine"));
    EXPECT_FLOAT_EQ (plain ("ratio"), 9.0f);
}

TEST_F (PresetFixture, userNamesSortNaturallyIgnoringCaseAfterTheFactoryNames)
{
    for (auto name : {"take 10", "Take 2", "alpha", "Zulu", "name.with.dots"})
        ASSERT_TRUE (presets.savePreset (name)) << name;

    // Digits compare as numbers, so "Take 2" comes before "take 10", where a plain text sort would
    // put 10 first. Case is ignored, so "alpha" precedes "Zulu".
    const juce::StringArray expected{"alpha", "name.with.dots", "Take 2", "take 10", "Zulu"};
    EXPECT_EQ (presets.getUserPresetNames(), expected);

    auto all = presets.getFactoryPresetNames();
    all.addArray (expected);
    EXPECT_EQ (presets.getAllPresetNames(), all);

    // Only files with the preset extension count, and folders do not.
    folder().getChildFile ("notes.txt").replaceWithText ("x");
    // A folder carrying the preset extension has a matching name but is no file, so it must stay
    // off the list.
    folder().getChildFile ("folder.qvpreset").createDirectory();
    EXPECT_EQ (presets.getUserPresetNames(), expected);
}

TEST_F (PresetFixture, aUserFileNamedLikeAFactoryPresetIsListedTwiceButNeverReplacesIt)
{
    // Written straight to disk because savePreset() refuses factory names; this stands for a file
    // that was copied in by hand.
    writePresetFile ("Default", presetXml (entry ("ratio", "12")));
    EXPECT_EQ (presets.getAllPresetNames().size(), 20);
    EXPECT_EQ (presets.getAllPresetNames().indexOf ("Default"), 0);
    // Nineteen factory names fill indices 0 to 18, so the user file with the same name lands at
    // 19.
    EXPECT_EQ (presets.getAllPresetNames()[19], "Default");

    ASSERT_TRUE (presets.loadPreset ("Default"));
    // The file says 12 and the factory preset 4, so this shows which one a shared name resolves
    // to.
    EXPECT_FLOAT_EQ (plain ("ratio"), 4.0f);

    presets.deletePreset ("Default");
    // The name is treated as the factory one by deletion as well, so the file of that name
    // survives.
    EXPECT_TRUE (fileFor ("Default").existsAsFile());
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
    EXPECT_EQ (takeChangeCount(), 1); // the load only
}

TEST_F (PresetFixture, savingUnderAFactoryNameIsRefused)
{
    for (const auto& name : presets.getFactoryPresetNames())
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (presets.savePreset (name));
    }

    // The refusal has to come before any disk work, or the first attempt would leave an empty
    // folder behind.
    EXPECT_FALSE (folder().exists());
    EXPECT_TRUE (presets.getCurrentPresetName().isEmpty());
    EXPECT_EQ (takeChangeCount(), 0);
}

//==============================================================================
TEST_F (PresetFixture, loadingAFileResetsThenAppliesEveryUsableEntry)
{
    // The expected threshold is one of three things: the stored number, that number clamped to the
    // range, or the default of -18 when the entry is skipped.
    struct Case
    {
        const char* what;
        juce::String children;
        float expectedThreshold;
    };

    // "1e999" exceeds even a double, reads as infinite and is skipped, leaving the default -18.
    // "-1e39" exceeds a float but is finite as a double, so it is clamped to -60. Testing for
    // infinity only after narrowing to float would wrongly skip it. "loud" parses as 0, which lies
    // inside the range and is kept.
    const Case cases[] = {
        {"plain value", entry ("threshold", "-30"), -30.0f},
        {"clamped to the range", entry ("threshold", "-100"), -60.0f},
        {"text reads as zero", entry ("threshold", "loud"), 0.0f},
        {"missing value", "<PARAM id=\"threshold\"/>", -18.0f},
        {"empty id", entry ("", "-30"), -18.0f},
        {"not a number", entry ("threshold", "nan"), -18.0f},
        {"infinite", entry ("threshold", "inf"), -18.0f},
        {"minus infinite", entry ("threshold", "-inf"), -18.0f},
        {"overflowing", entry ("threshold", "1e999"), -18.0f},
        {"beyond a float, still finite", entry ("threshold", "-1e39"), -60.0f},
        {"any element name", "<X id=\"threshold\" value=\"-40\"/>", -40.0f},
        {"last entry wins", entry ("threshold", "-40") + entry ("threshold", "-41"), -41.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Neither -50 nor the ratio of 10 is a default or an expected result, so a load that
        // skipped the reset or did nothing would show up in the checks below.
        setPlain ("threshold", -50.0f);
        setPlain ("ratio", 10.0f);

        // An unknown id beside the entry under test is skipped; the rest still loads.
        writePresetFile ("Case", presetXml (c.children + entry ("noSuchThing", "3") + entry ("mix", "50")));
        ASSERT_TRUE (presets.loadPreset ("Case"));
        EXPECT_FLOAT_EQ (plain ("threshold"), c.expectedThreshold);
        EXPECT_FLOAT_EQ (plain ("ratio"), 4.0f); // not in the file: back to its default
        // This entry comes after the unknown id in the file, so it shows that loading carries on
        // past an id it cannot match.
        EXPECT_FLOAT_EQ (plain ("mix"), 50.0f);
        EXPECT_EQ (presets.getCurrentPresetName(), "Case");
    }

    // The root's name is not checked either.
    writePresetFile ("Other Root", presetXml (entry ("ratio", "3"), "SOMETHING"));
    ASSERT_TRUE (presets.loadPreset ("Other Root"));
    EXPECT_FLOAT_EQ (plain ("ratio"), 3.0f);
}

TEST_F (PresetFixture, aUtf8ByteOrderMarkBeforeTheTextIsSkipped)
{
    // Only one complete three-byte mark may be skipped; a partial or second mark stays in front of
    // the text and makes the load fail.
    const struct
    {
        const char* what;
        const char* prefix;
        juce::String text;
        bool loads;
    } cases[] = {
        {"mark before the declaration", "\xEF\xBB\xBF", presetXml (entry ("ratio", "6")), true},
        {"mark before the root", "\xEF\xBB\xBF", "<PARAMS>" + entry ("ratio", "6") + "</PARAMS>", true},
        {"half a mark", "\xEF\xBB", presetXml (entry ("ratio", "6")), false},
        {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF", presetXml (entry ("ratio", "6")), false},
    };

    folder().createDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setPlain ("ratio", 2.0f);
        // Works on raw bytes because a text write would re-encode the prefix. strlen leaves out
        // the terminating zero, which must not end up between the mark and the text.
        juce::MemoryBlock bytes (c.prefix, std::strlen (c.prefix));
        bytes.append (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        ASSERT_TRUE (fileFor ("Marked").replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (presets.loadPreset ("Marked"), c.loads);
        // A refused file must leave the ratio at the 2 set above rather than reset it to the
        // default 4.
        EXPECT_FLOAT_EQ (plain ("ratio"), c.loads ? 6.0f : 2.0f);
    }
}

TEST_F (PresetFixture, aPresetSavedAfterAHostStateLoadHasNoRootProperties)
{
    processor.getStateManager().setEditorScale (1.5f);
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);
    processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
    // Puts a property directly on the live root after the state round trip. Saving must not copy
    // it, so the root element below is expected to have no attributes.
    processor.getStateManager().apvts.state.setProperty ("leftOnTheLiveRoot", 1, nullptr);

    ASSERT_TRUE (presets.savePreset ("After Host"));
    const auto xml = juce::parseXML (fileFor ("After Host"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 0) << xml->toString();
    // The parameter entries still have to be there: nine less bypass.
    EXPECT_EQ (xml->getNumChildElements(), 8);
}

TEST_F (PresetFixture, loadingNeverTouchesBypass)
{
    for (const auto* stored : {"1", "0"})
    {
        // The live value is the opposite of the stored one in both passes, so applying the entry
        // would be noticed whichever way it points.
        const auto live = juce::String (stored) == "1" ? 0.0f : 1.0f;
        setPlain ("bypass", live);
        writePresetFile ("With Bypass", presetXml (entry ("bypass", stored) + entry ("ratio", "5")));
        ASSERT_TRUE (presets.loadPreset ("With Bypass"));
        EXPECT_EQ (plain ("bypass"), live);
        // Shows that the file was really applied, so bypass did not stay put just because the load
        // failed.
        EXPECT_FLOAT_EQ (plain ("ratio"), 5.0f);
    }
}

TEST_F (PresetFixture, unusableFilesChangeNothing)
{
    // The name is what gets loaded, so a prepare function has to plant its file or folder under
    // that same name.
    struct Case
    {
        const char* what;
        const char* name;
        std::function<void (PresetFixture&)> prepare;
    };

    const Case cases[] = {
        {"unknown name", "Nowhere", [] (PresetFixture&) {}},
        {"empty file", "Empty", [] (PresetFixture& f) { f.writePresetFile ("Empty", {}); }},
        {"malformed", "Broken",
         [] (PresetFixture& f) { f.writePresetFile ("Broken", "<PARAMS><PARAM id="); }},
        {"not xml", "Prose", [] (PresetFixture& f) { f.writePresetFile ("Prose", "just some words"); }},
        {"a folder", "Folder", [] (PresetFixture& f) { f.fileFor ("Folder").createDirectory(); }},
        // Bytes that are not UTF-8 send the framework's XML reader into an endless loop.
        {"not UTF-8", "Latin",
         [] (PresetFixture& f)
         {
             const char bytes[] =
                 "<?xmltype_info\"-8\"?>\r\n\r\n<PARAMS>\r\n MS>\r\n  <?xm\xff~v enc\"UTF-8\"?>"
                 "\rmeterFthRAMS e<";
             // One byte less than the array, to leave out the literal's terminating zero.
             f.fileFor ("Latin").replaceWithData (bytes, sizeof (bytes) - 1);
         }},
        {"far too large", "Huge",
         [] (PresetFixture& f) {
             // 2 << 20 is 2097152 spaces inside an otherwise well-formed document, so size is the
             // only ground for refusing it.
             f.writePresetFile ("Huge",
                                "<PARAMS>" + juce::String::repeatedString (" ", 2 << 20) + "</PARAMS>");
         }},
    };

    ASSERT_TRUE (presets.loadPreset ("Vocals - Smooth"));
    // The ratio is moved after loading, so a failed load that went back to the current preset
    // would be caught, as would one that reset to defaults. The threshold of -24 comes from the
    // preset itself.
    setPlain ("ratio", 11.0f);
    takeChangeCount();
    // Taken by value, so later comparisons are against the state before the failed loads and not
    // against the manager's own live map.
    const auto snapshot = presets.getCleanSnapshot();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.prepare (*this);
        EXPECT_FALSE (presets.loadPreset (c.name));
        EXPECT_EQ (presets.getCurrentPresetName(), "Vocals - Smooth");
        EXPECT_FLOAT_EQ (plain ("ratio"), 11.0f);
        EXPECT_FLOAT_EQ (plain ("threshold"), -24.0f);
        EXPECT_EQ (presets.getCleanSnapshot(), snapshot);
        EXPECT_EQ (takeChangeCount(), 0);
    }
}

//==============================================================================
TEST_F (PresetFixture, steppingWrapsAroundAndStartsAtDefault)
{
    // Without a current preset both directions load "Default".
    for (int delta : {-1, +1})
    {
        // Each direction needs a processor that has not loaded anything, since the first step
        // leaves a current preset behind. It still uses the scratch home set up by the fixture.
        qv::plugins::qvcompressor::Processor fresh;
        auto& freshPresets = fresh.getPresetManager();
        // Normalised 1 is the top of the ratio range, so the later reading of 4 shows that
        // "Default" was applied and not merely named.
        fresh.getStateManager().apvts.getParameter ("ratio")->setValueNotifyingHost (1.0f);
        freshPresets.loadAdjacentPreset (delta);
        EXPECT_EQ (freshPresets.getCurrentPresetName(), "Default") << delta;
        EXPECT_FLOAT_EQ (fresh.getStateManager().apvts.getRawParameterValue ("ratio")->load(), 4.0f);
    }

    // Saved in reverse order on purpose: the list is sorted, so the 21 entries end with "Alpha" at
    // 19 and "Zed" at 20, after the last factory preset at 18.
    ASSERT_TRUE (presets.savePreset ("Zed"));
    ASSERT_TRUE (presets.savePreset ("Alpha"));

    ASSERT_TRUE (presets.loadPreset ("Zed"));
    // Index 20 plus 1 runs past the 21 entries and wraps to 0; the step back below goes from 0 to
    // 20 again.
    presets.loadAdjacentPreset (+1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
    presets.loadAdjacentPreset (-1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Zed");
    presets.loadAdjacentPreset (-1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Alpha");
    presets.loadAdjacentPreset (-1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Creative - Total Squash");
    presets.loadAdjacentPreset (+1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Alpha");

    // A current preset whose file has gone counts as none.
    ASSERT_TRUE (fileFor ("Alpha").deleteFile());
    // The name is still "Alpha" but is no longer in the list, so there is no position to step from
    // and the choice falls back to "Default".
    presets.loadAdjacentPreset (+1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}

TEST_F (PresetFixture, deletingTheCurrentUserPresetClearsTheNameButKeepsTheSnapshot)
{
    setPlain ("makeup", 6.0f);
    ASSERT_TRUE (presets.savePreset ("Gone Soon"));
    takeChangeCount();
    const auto snapshot = presets.getCleanSnapshot();

    presets.deletePreset ("Gone Soon");
    EXPECT_FALSE (fileFor ("Gone Soon").exists());
    EXPECT_TRUE (presets.getCurrentPresetName().isEmpty());
    // The sound has not changed, so the reference for judging modifications must not change
    // either; only the name is cleared.
    EXPECT_EQ (presets.getCleanSnapshot(), snapshot);
    EXPECT_EQ (takeChangeCount(), 1);

    // Deleting a preset that does not exist is no error and still reports a change.
    presets.deletePreset ("Never Was");
    EXPECT_EQ (takeChangeCount(), 1);

    // Factory presets cannot be deleted and cause no message.
    presets.deletePreset ("Default");
    EXPECT_EQ (takeChangeCount(), 0);

    // Stepping backwards would reach the end of the list if the empty name were treated as index
    // 0, so this also guards the fallback to "Default".
    presets.loadAdjacentPreset (-1);
    EXPECT_EQ (presets.getCurrentPresetName(), "Default");
}

TEST_F (PresetFixture, deletingAnotherPresetKeepsTheCurrentName)
{
    ASSERT_TRUE (presets.savePreset ("One"));
    ASSERT_TRUE (presets.savePreset ("Two"));
    presets.deletePreset ("One");
    // Saving made "Two" current, and removing a different file must not clear that.
    EXPECT_EQ (presets.getCurrentPresetName(), "Two");
    EXPECT_EQ (presets.getUserPresetNames(), juce::StringArray ("Two"));
}

TEST_F (PresetFixture, bypassCountsInTheSnapshotComparison)
{
    ASSERT_TRUE (presets.loadPreset ("Drums - Glue"));
    EXPECT_FALSE (looksModified());

    setPlain ("bypass", 1.0f);
    EXPECT_TRUE (looksModified());

    // Saving takes the new snapshot, bypass included, although the file leaves bypass out.
    ASSERT_TRUE (presets.savePreset ("Glued Off"));
    // The snapshot now holds bypass as on, so switching it off below counts as a modification even
    // though no preset stores it.
    EXPECT_FALSE (looksModified());
    setPlain ("bypass", 0.0f);
    EXPECT_TRUE (looksModified());
}

TEST_F (PresetFixture, aFailedSaveChangesNothing)
{
    ASSERT_TRUE (presets.loadPreset ("Bus - 2:1 Glue"));
    setPlain ("ratio", 7.0f);
    takeChangeCount();

    // The presets folder cannot be created because a file stands in its place.
    folder().getParentDirectory().createDirectory();
    // Only the parent is created above, which leaves the folder's own path free to be taken by a
    // file.
    ASSERT_TRUE (folder().replaceWithText ("in the way"));

    EXPECT_FALSE (presets.savePreset ("Mine"));
    EXPECT_EQ (presets.getCurrentPresetName(), "Bus - 2:1 Glue");
    // The ratio of 7 still differs from the loaded preset. A failed save that had already taken a
    // new snapshot would make this false and hide the unsaved edit.
    EXPECT_TRUE (looksModified());
    EXPECT_EQ (takeChangeCount(), 0);
    EXPECT_EQ (folder().loadFileAsString(), "in the way");

    // A folder where the preset file should be cannot be replaced either.
    ASSERT_TRUE (folder().deleteFile());
    // Clears the blocking file first, then creates the presets folder and a folder named like the
    // preset file in one call.
    ASSERT_TRUE (fileFor ("Mine").createDirectory());
    EXPECT_FALSE (presets.savePreset ("Mine"));
    EXPECT_TRUE (fileFor ("Mine").isDirectory());
    EXPECT_EQ (presets.getCurrentPresetName(), "Bus - 2:1 Glue");
    // The single entry is the blocking folder, so the failed attempt left no temporary file beside
    // it.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

//==============================================================================
TEST_F (PresetFixture, hostileNamesNeverReachOutsideTheFolder)
{
    // Covers path separators and parent steps, control characters, characters Windows forbids,
    // trailing dots and spaces, device names in any case or with an extension, a name one too
    // long, and an absolute path. The extension takes 9 characters, so 247 gives 256, past the
    // usual limit of 255. The list has no platform branch: the names must be refused everywhere.
    juce::StringArray hostile{
        "../escaped",
        "../../escaped",
        "..\\escaped",
        "sub/escaped",
        "sub\\escaped",
        "C:\\escaped",
        "C:escaped",
        ".",
        "..",
        "",
        "line\nbreak",
        "tab\there",
        juce::String::charToString (0x7f) + "del",
        "c1" + juce::String::charToString (0x85),
        "a<b",
        "a>b",
        "a:b",
        "a\"b",
        "a|b",
        "a?b",
        "a*b",
        "trailing.",
        "trailing ",
        " ",
        "CON",
        "con",
        "Nul",
        "PRN",
        "AUX",
        "NUL.txt",
        "con .backup",
        "COM1",
        "com0",
        "LPT9",
        "CONIN$",
        "conout$",
        "COM" + juce::String::charToString (0xb9),
        "LPT" + juce::String::charToString (0xb3),
        juce::String::repeatedString ("a", 247),
        home.folder.getChildFile ("escaped").getFullPathName(),
    };

    // Holds a ratio of 2 against the live 13, so loading a planted file would be visible at once.
    const auto plantedText = "<PARAMS>" + entry ("ratio", "2") + "</PARAMS>";

    ASSERT_TRUE (presets.loadPreset ("Drums - Glue"));
    setPlain ("ratio", 13.0f);
    takeChangeCount();

    for (const auto& name : hostile)
    {
        SCOPED_TRACE ("name: [" + name.replace ("\n", "\\n").replace ("\t", "\\t") + "]");
        EXPECT_FALSE (PresetName::isUsableAsFileName (name));

        // Plant a preset where a careless implementation would look, if that stays inside the scratch home.
        const auto naive = folder().getChildFile (name + ".qvpreset");
        // The containment test must come first: the short circuit keeps the test from creating
        // anything outside its scratch home. The result is also false where the platform cannot
        // create such a file, and the checks on the planted file are then left out.
        const bool planted = naive.isAChildOf (home.folder) &&
                             naive.getParentDirectory().createDirectory().wasOk() &&
                             naive.replaceWithText (plantedText);

        EXPECT_FALSE (presets.savePreset (name));
        EXPECT_FALSE (presets.loadPreset (name));
        // Returns nothing, so its refusal is judged by the missing change message and by the
        // planted file still being there.
        presets.deletePreset (name);

        EXPECT_FLOAT_EQ (plain ("ratio"), 13.0f);
        EXPECT_EQ (presets.getCurrentPresetName(), "Drums - Glue");
        EXPECT_EQ (takeChangeCount(), 0);

        if (planted)
        {
            // One comparison covers both dangers: a save would have changed the text, and a delete
            // would make it read as empty.
            EXPECT_EQ (naive.loadFileAsString(), plantedText);
            // Has to go before the next check, since a name such as "CON" can be planted inside
            // the presets folder itself and would be counted there.
            naive.deleteFile();
        }

        // Nothing was written into the presets folder either.
        EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, true).size(), 0);
    }
}

TEST_F (PresetFixture, ordinaryNamesKeepWorking)
{
    // Several of these sit just beside a refused name: "COM10", "CONSOLE", "Nullify" and "LPT"
    // only resemble device names, and leading dots or spaces are fine where trailing ones are not.
    // Non-ASCII text goes through CharPointer_UTF8 so that its bytes are read as UTF-8.
    const juce::StringArray names{
        "Mein Preset",
        juce::CharPointer_UTF8 ("Çok güzel ığdır"),
        juce::CharPointer_UTF8 ("日本語のプリセット"),
        juce::CharPointer_UTF8 ("knob \xf0\x9f\x8e\x9b"),
        "name.with.dots",
        ".hidden",
        "  leading spaces",
        "COM10",
        "CONSOLE",
        "Nullify",
        "LPT",
        "a",
        "100% [wet] & {dry} #1 ~ ok!",
        juce::String::repeatedString ("a", 246), // the longest that fits with the extension
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (PresetName::isUsableAsFileName (name));

        setPlain ("release", 500.0f);
        ASSERT_TRUE (presets.savePreset (name));
        EXPECT_TRUE (fileFor (name).existsAsFile());
        EXPECT_TRUE (presets.getUserPresetNames().contains (name));

        setPlain ("release", 50.0f);
        ASSERT_TRUE (presets.loadPreset (name));
        EXPECT_FLOAT_EQ (plain ("release"), 500.0f);

        // Also leaves the folder without this file, so the next pass starts from the same state.
        presets.deletePreset (name);
        EXPECT_FALSE (fileFor (name).exists());
        EXPECT_TRUE (presets.getCurrentPresetName().isEmpty());
    }
}

TEST (PresetName, lengthLimitCountsWhatTheFileSystemCounts)
{
    const auto e = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")); // two bytes in UTF-8, one UTF-16 unit
    // 123 repeats make 246 bytes in UTF-8 and 123 UTF-16 units, so this fits under either way of
    // counting.
    EXPECT_TRUE (PresetName::isUsableAsFileName (juce::String::repeatedString (e, 123)));
#if JUCE_WINDOWS
    // Windows limits names by UTF-16 units: 246 plus the 9 of the extension is exactly 255, and
    // one more is too many.
    EXPECT_TRUE (PresetName::isUsableAsFileName (juce::String::repeatedString (e, 246)));
    EXPECT_FALSE (PresetName::isUsableAsFileName (juce::String::repeatedString (e, 247)));
#else
    // Elsewhere bytes count: 124 repeats are 248 bytes, and with the 9 of the extension that makes
    // 257, over 255.
    EXPECT_FALSE (PresetName::isUsableAsFileName (juce::String::repeatedString (e, 124)));
#endif
}

//==============================================================================
struct AtomicFileWriterTest : ::testing::Test
{
    // Must be declared before the target, whose initialiser uses this folder.
    ScopedConfigHome scratch;
    juce::File target = scratch.folder.getChildFile ("target.qvpreset");

    static AtomicFileWriter::ContentWriter writing (const juce::String& text, bool finish = true)
    {
        // Captures by value because the returned callback outlives the arguments, which are often
        // temporaries. With finish false the text has already gone to the stream when failure is
        // reported, which imitates a write that breaks off.
        return [text, finish] (juce::OutputStream& out)
        {
            out << text;
            return finish;
        };
    }

    /** Every entry of the folder but the target: leftovers of a write. */
    int strayFiles() const
    {
        // Hidden entries are included, as the temporary files are hidden. Only the fixture's own
        // target is subtracted, so other files a test creates count as strays.
        return scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) -
               (target.exists() ? 1 : 0);
    }
};

TEST_F (AtomicFileWriterTest, replacesOrCreatesTheTargetWithoutLeftovers)
{
    ASSERT_TRUE (AtomicFileWriter::replace (target, writing ("first")));
    EXPECT_EQ (target.loadFileAsString(), "first");
    ASSERT_TRUE (AtomicFileWriter::replace (target, writing ("second, longer")));
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    // Going from a long text to a single character would expose a writer that overwrote in place
    // without cutting off the old tail.
    ASSERT_TRUE (AtomicFileWriter::replace (target, writing ("3")));
    EXPECT_EQ (target.loadFileAsString(), "3");
    EXPECT_EQ (strayFiles(), 0);
}

TEST_F (AtomicFileWriterTest, aFailedWriteLeavesTheOldFileIntact)
{
    ASSERT_TRUE (target.replaceWithText ("the old preset"));

    // The writer gives up half way: the target keeps its old bytes and the partial file is gone.
    EXPECT_FALSE (AtomicFileWriter::replace (target, writing ("<PARAMS><PARAM id=", false)));
    EXPECT_EQ (target.loadFileAsString(), "the old preset");
    EXPECT_EQ (strayFiles(), 0);

    // A folder standing where the file should be is not replaced.
    const auto folderTarget = scratch.folder.getChildFile ("folder.qvpreset");
    // Created after the stray count above, which would otherwise include it.
    ASSERT_TRUE (folderTarget.createDirectory());
    EXPECT_FALSE (AtomicFileWriter::replace (folderTarget, writing ("x")));
    EXPECT_TRUE (folderTarget.isDirectory());

    // No folder to write into.
    EXPECT_FALSE (
        AtomicFileWriter::replace (scratch.folder.getChildFile ("missing/target.qvpreset"), writing ("x")));
    EXPECT_EQ (target.loadFileAsString(), "the old preset");
}

TEST_F (AtomicFileWriterTest, temporaryFilesAreHiddenFromThePresetList)
{
    // Stays a default File unless the callback finds exactly one entry, so the ASSERT_NE below
    // catches both none and several.
    juce::File seen;
    ASSERT_TRUE (AtomicFileWriter::replace (target,
                                            [&seen, this] (juce::OutputStream&)
                                            {
                                                // Runs while the replacement is in progress. The
                                                // target does not exist yet in this test, so the
                                                // only file that can be here is the temporary one;
                                                // the search does not leave out hidden files.
                                                const auto entries = scratch.folder.findChildFiles (
                                                    juce::File::findFiles, false);
                                                if (entries.size() == 1)
                                                    seen = entries.getFirst();
                                                return true;
                                            }));

    ASSERT_NE (seen, juce::File());
    EXPECT_NE (seen, target);
    EXPECT_TRUE (seen.isHidden());
    // A search by the preset extension would otherwise pick up a half-written file as a preset.
    EXPECT_FALSE (seen.getFileName().matchesWildcard ("*.qvpreset", true));
    // The target name may itself use the full 255, so a temporary name built by adding to it would
    // be too long to create.
    EXPECT_LT (seen.getFileName().length(), 32); // long target names still leave room for it
}
