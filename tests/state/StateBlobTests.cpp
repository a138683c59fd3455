/*
 * Pins down the saved state from both sides: the exact bytes written, and what is restored from
 * complete, varied, out-of-range and damaged input. Most cases start from the state of a second
 * processor, edit it as text or as bytes, wrap it again and hand it to a processor whose values
 * are known. The checks then compare parameters, preset path, change messages or the whole state
 * saved again. Messages are delivered by hand, so a change counts only once the test has pumped
 * the queue.
 */
#include "StateTestSupport.h"

using namespace statetest;
using namespace quillwort;

namespace
{
// The members are built before a test body and destroyed after it, so processors created in a test
// live entirely within the JUCE initialiser and the temporary HOME.
struct StateBlob : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TemporaryHome home;
};

/** A valid state that differs from a fresh instance in every respect. */
juce::MemoryBlock otherState()
{
    QuillwortTemplateAudioProcessor source;
    setValue (source, kParameter_Gain, 3.0f);
    setValue (source, kParameter_Threshold, -30.0f);
    setValue (source, kParameter_Type, 13.0f);
    source.presetManager.setCurrentPresetPath ("/elsewhere/Factory/Other.qw");
    return stateOf (source);
}

juce::String otherStateText() { return textOf (otherState()); }
} // namespace

TEST_F (StateBlob, LayoutIsMagicCountSingleLineTextAndTrailingZero)
{
    QuillwortTemplateAudioProcessor p;
    const auto blob = stateOf (p);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    // Nine bytes are the frame alone: four of magic, four of count and one trailing zero. The
    // checks below need some text between them.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The count covers the text alone, without header or final zero. A blob of 509 bytes would
    // therefore store 500.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = textOf (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Quillwort "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetPath"), "~/.local/share/Quillwort/Gallivant v2/Presets/Factory/Default.qw");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* tree = xml->getChildByName ("Parameters");
    ASSERT_NE (tree, nullptr);

    juce::StringArray ids;
    for (auto* param : tree->getChildWithTagNameIterator ("PARAM"))
        ids.add (param->getStringAttribute ("id"));
    // Joining the ids checks their order as well as their presence, so a reordered tree fails too.
    EXPECT_EQ (ids.joinIntoString (","), "Attack,Distortion,DryWet,Gain,HighPass,Release,Spectrum,StereoTilt,Threshold,Type");
}

TEST_F (StateBlob, RoundTripRestoresEveryValueAndThePresetPath)
{
    QuillwortTemplateAudioProcessor source;
    // Values are matched to ids by position. A parameter added to the id list needs a value here
    // as well, or the loop below reads past the end.
    const std::vector<float> chosen { -42.0f, 30.0f, 400.0f, 14.0f, 17.0f, 2500.0f, -12.0f, 80.0f, 150.0f, 35.0f };
    const auto ids = getParameterIds();
    for (int i = 0; i < ids.size(); ++i)
        setValue (source, ids[i], chosen[(size_t) i]);
    // The ampersand, quotes and angle brackets have to be escaped inside an XML attribute, so this
    // path shows that writing and reading undo each other.
    source.presetManager.setCurrentPresetPath ("/presets/User/Crunch & \"Friends\" <1>.qw");

    QuillwortTemplateAudioProcessor restored;
    const auto blob = stateOf (source);
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (values (restored), values (source));
    EXPECT_EQ (restored.presetManager.getCurrentPresetPath(), "/presets/User/Crunch & \"Friends\" <1>.qw");
    EXPECT_EQ (restored.presetManager.getCurrentPresetName(), "Crunch & \"Friends\" <1>");
    // Saving again must give identical bytes, which also catches differences that the value
    // comparison cannot show.
    EXPECT_EQ (stateOf (restored), blob);
}

TEST_F (StateBlob, FreshInstanceBlobRestoresDefaultsAndTheDefaultPath)
{
    QuillwortTemplateAudioProcessor fresh, changed;
    const auto defaults = values (fresh);
    const auto blob = otherState();
    changed.setStateInformation (blob.getData(), (int) blob.getSize());
    // Guards the second half: if the first restore had changed nothing, finding the defaults
    // afterwards would prove nothing.
    ASSERT_NE (values (changed), defaults);

    const auto freshBlob = stateOf (fresh);
    changed.setStateInformation (freshBlob.getData(), (int) freshBlob.getSize());

    EXPECT_EQ (values (changed), defaults);
    EXPECT_EQ (changed.presetManager.getCurrentPresetPath(), kDefaultPresetPath);
    EXPECT_EQ (changed.presetManager.getCurrentPresetName(), "Default");
}

TEST_F (StateBlob, MissingEntryKeepsItsCurrentValueAndIsAppended)
{
    QuillwortTemplateAudioProcessor p;
    setValue (p, kParameter_Gain, 20.0f);

    auto xml = juce::parseXML (otherStateText());
    auto* tree = xml->getChildByName ("Parameters");
    // Passing true deletes the detached element as well; otherwise it would leak. The text still
    // holds the other nine entries.
    tree->removeChildElement (tree->getChildByAttribute ("id", "Gain"), true);
    const auto blob = blobFromText (xml->toString (juce::XmlElement::TextFormat().singleLine()));

    p.setStateInformation (blob.getData(), (int) blob.getSize());

    // The saved gain was 3 and its entry is gone, so 20 can only be the value set before the
    // restore.
    EXPECT_EQ (value (p, kParameter_Gain), 20.0f);
    EXPECT_EQ (value (p, kParameter_Threshold), -30.0f);
    EXPECT_EQ (value (p, kParameter_Type), 13.0f);

    const auto state = p.parameters.copyState();
    ASSERT_EQ (state.getNumChildren(), 10);
    // Index 9 is the last of ten children: the entry that was absent from the blob is added back
    // behind the nine that were read.
    EXPECT_EQ (state.getChild (9).getProperty ("id").toString(), "Gain");
    EXPECT_EQ ((float) state.getChild (9).getProperty ("value"), 20.0f);
}

TEST_F (StateBlob, EmptyPresetPathKeepsTheCurrentPathAndSendsNoChange)
{
    QuillwortTemplateAudioProcessor p;
    p.presetManager.setCurrentPresetPath ("/presets/Factory/Kept.qw");
    // Flushes the change caused by setting the path above. Left in the queue, it would reach the
    // counter added next and be mistaken for an effect of the restore.
    deliverMessages();
    ChangeCounter changes;
    p.presetManager.addChangeListener (&changes);

    const auto blob = blobFromText (otherStateText().replace ("presetPath=\"/elsewhere/Factory/Other.qw\"", "presetPath=\"\""));
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    deliverMessages();

    // The gain arrives although the path is empty, so the blob was accepted and just its path was
    // passed over.
    EXPECT_EQ (value (p, kParameter_Gain), 3.0f);
    EXPECT_EQ (p.presetManager.getCurrentPresetPath(), "/presets/Factory/Kept.qw");
    EXPECT_EQ (changes.count, 0);
    p.presetManager.removeChangeListener (&changes);
}

TEST_F (StateBlob, AcceptedVariationsRestoreWhatTheyCarry)
{
    const auto text = otherStateText();
    // Keeps the root element with its path but drops the children, so the path must be restored
    // while the parameters stay at their defaults.
    const auto withoutParameters = [&]
    {
        auto xml = juce::parseXML (text);
        xml->deleteAllChildElements();
        return blobFromText (xml->toString());
    }();
    auto longCount = blobFromText (text);
    // Word 1 is the count at bytes 4 to 7, stored little-endian on any machine. Ten times the blob
    // size claims far more text than follows.
    static_cast<juce::uint32*> (longCount.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) longCount.getSize() * 10);
    auto missingZero = blobFromText (text);
    // Drops the final zero but leaves the count alone, so the count still matches the text
    // exactly.
    missingZero.setSize (missingZero.getSize() - 1);

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        bool restoresParameters;
    };
    // In the last case the reference &#79; stands for the letter O, so the path still reads
    // Other.qw once parsed. A space inside the tag, spaces around the equals sign and single
    // quotes are all legal XML.
    const std::vector<Case> cases {
        { "count larger than the data", longCount, true },
        { "no trailing zero", missingZero, true },
        { "indented text", blobFromText (juce::parseXML (text)->toString()), true },
        { "no Parameters child", withoutParameters, false },
        { "comments, other quotes and references",
          blobFromText (text.replace ("<Parameters>", "<!-- saved --><Parameters >")
                            .replace ("presetPath=\"/elsewhere/Factory/Other.qw\"", "presetPath = '/elsewhere/Factory/&#79;ther.qw'")),
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillwortTemplateAudioProcessor p;
        const auto defaults = values (p);
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (p.presetManager.getCurrentPresetPath(), "/elsewhere/Factory/Other.qw");
        if (c.restoresParameters)
            EXPECT_EQ (value (p, kParameter_Gain), 3.0f);
        else
            EXPECT_EQ (values (p), defaults);
    }
}

TEST_F (StateBlob, StoredNumbersEndUpInsideTheRange)
{
    struct Case
    {
        const char* text;
        float gain;
    };
    // "nan" would pass unclamped through the curves; it counts as no value (the default).
    const std::vector<Case> cases { { "nan", 9.0f }, { "1e9", 24.0f }, { "-inf", 0.0f }, { "inf", 24.0f }, { "loud", 0.0f }, { "-3", 0.0f },
                                  { "1e12345678901", 24.0f }, { "5e-0000012345678901", 0.0f }, { " 1.5e1 dB", 15.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        QuillwortTemplateAudioProcessor p;
        // No case expects 12, so a restore that left the gain alone would be noticed in each of
        // them.
        setValue (p, kParameter_Gain, 12.0f);
        auto xml = juce::parseXML (otherStateText());
        xml->getChildByName ("Parameters")->getChildByAttribute ("id", "Gain")->setAttribute ("value", c.text);
        const auto blob = blobFromText (xml->toString());

        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (value (p, kParameter_Gain), c.gain);
        // A neighbouring entry must still be restored: one odd number does not cause the rest of
        // the state to be refused.
        EXPECT_EQ (value (p, kParameter_Threshold), -30.0f);
    }
}

// Runs each damaged blob against a fresh processor and demands that the state saved afterwards
// equals the one saved before, with no change message. Refusal is therefore all or nothing: a blob
// that fails late must not leave some of its values behind.
TEST_F (StateBlob, DamagedBlobsChangeNothing)
{
    const auto valid = otherState();
    const auto text = textOf (valid);

    // Rewrites the count and leaves the text intact, so a refusal can come from the count alone.
    // Read as signed integers, 0xffffffff is -1 and 0x80000000 is the lowest 32-bit value.
    const auto withCount = [&] (juce::uint32 count)
    {
        auto blob = valid;
        static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian (count);
        return blob;
    };
    const auto truncated = [&] (size_t size)
    {
        auto blob = valid;
        blob.setSize (size);
        return blob;
    };
    auto wrongMagic = valid;
    // The first byte of a valid blob is 0x56; changing that one byte leaves everything after it
    // correct.
    static_cast<juce::uint8*> (wrongMagic.getData())[0] = 0x57;

    // A lone 0xFF byte inside the preset path: not UTF-8.
    auto invalidUtf8 = blobFromText (text);
    {
        // The character index serves as a byte offset because the text before it is plain ASCII.
        // Adding 8 skips the header, and the byte replaced is the O of Other.qw.
        const auto at = text.indexOf ("Other.qw");
        ASSERT_GT (at, 0);
        static_cast<juce::uint8*> (invalidUtf8.getData())[8 + at] = 0xff;
    }

    // Places the nested elements after the Parameters element, as its sibling, so the parameters
    // themselves stay intact and readable at whatever depth is chosen.
    const auto nested = [&] (int depth)
    {
        const auto elements = juce::String::repeatedString ("<n>", depth) + juce::String::repeatedString ("</n>", depth);
        return blobFromText (text.replace ("</Parameters>", "</Parameters>" + elements));
    };

    // The entity e is defined as itself, so expanding it would never end. The text's own XML
    // declaration is cut off up to "?> ", since a document may have just one, at its start.
    const auto recursiveEntity = blobFromText (
        "<?xml version=\"1.0\"?><!DOCTYPE Quillwort [<!ENTITY e \"&e;\">]>"
        + text.fromFirstOccurrenceOf ("?> ", false, false).replace ("Other.qw", "&e;"));

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    // The sizes 8 and 9 sit on either side of the header's end. For the doubled attribute, the
    // replacement puts value="5" in front of the original value, so the Gain entry carries two.
    const std::vector<Case> cases {
        { "empty", {} },
        { "header only", truncated (8) },
        { "header and one byte", truncated (9) },
        { "truncated text", truncated (valid.getSize() / 2) },
        { "wrong magic", wrongMagic },
        { "zero count", withCount (0) },
        { "negative count", withCount (0xffffffffu) },
        { "most negative count", withCount (0x80000000u) },
        { "invalid UTF-8", invalidUtf8 },
        { "not XML", blobFromText ("Quillwort presetPath=/elsewhere") },
        { "root tag in other letter case", blobFromText (text.replace ("<Quillwort ", "<quillwort ").replace ("</Quillwort>", "</quillwort>")) },
        { "other root tag", blobFromText (text.replace ("<Quillwort ", "<Gallivant ").replace ("</Quillwort>", "</Gallivant>")) },
        { "processing instruction inside an element", blobFromText (text.replace ("<Parameters>", "<Parameters><?note?>text")) },
        { "attribute named twice", blobFromText (text.replace ("<PARAM id=\"Gain\" value=", "<PARAM id=\"Gain\" value=\"5\" value=")) },
        { "nesting deeper than a state has", nested (100) },
        { "very deep nesting", nested (200000) },
        { "document type with a recursive entity", recursiveEntity },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillwortTemplateAudioProcessor p;
        // The gain of 12 differs from the 3 stored in the valid state, so a blob that was applied
        // by mistake shows up in the comparison.
        setValue (p, kParameter_Gain, 12.0f);
        // Empties the queue before the counter is attached, so that it counts nothing but changes
        // sent by the restore.
        deliverMessages();
        const auto before = stateOf (p);
        ChangeCounter changes;
        p.presetManager.addChangeListener (&changes);

        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        deliverMessages();

        EXPECT_EQ (stateOf (p), before);
        EXPECT_EQ (changes.count, 0);
        p.presetManager.removeChangeListener (&changes);
    }

    // The same nesting within the limit is read: the refusal above is about depth alone.
    QuillwortTemplateAudioProcessor p;
    const auto shallow = nested (10);
    p.setStateInformation (shallow.getData(), (int) shallow.getSize());
    EXPECT_EQ (value (p, kParameter_Gain), 3.0f);
}
