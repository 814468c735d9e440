/*
 * Exercises saving and restoring the processor's state: the exact bytes written, the inputs that
 * must be refused, and what partial or unusual ones do to the five parameters. Most tests wrap a
 * text with frame, pass it to restore and then look at the parameters through values or at the
 * stored tree through treeText. setNonDefaults usually runs first, so that a parameter left alone
 * can be told from one reset to its default. The last tests save, restore and automate one
 * processor from several threads at once.
 */
#include "StateReader.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <thread>

namespace
{
using Bytes = std::vector<unsigned char>;

// Copies the state into a vector, so tests can compare blobs with ==, cut them short or change
// single bytes.
Bytes save (VornikAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return { data, data + block.getSize() };
}

void restore (VornikAudioProcessor& p, const Bytes& blob)
{
    p.setStateInformation (blob.data(), (int) blob.size());
}

/** Frames a text as JUCE's XML state does; `lengthField` overrides N. */
Bytes frame (const std::string& text, std::optional<juce::int32> lengthField = {})
{
    // The length counts the text without its terminator. An override may be zero, negative or
    // larger than the text, which is how the tests build inconsistent headers.
    const auto n = lengthField.value_or ((juce::int32) text.size());
    Bytes blob { 0x56, 0x43, 0x32, 0x21 };
    // The length is stored low byte first: 300 becomes 2c 01 00 00. The cast to unsigned makes the
    // shifts work on the bit pattern of a negative length too, so -5 is written as fb ff ff ff.
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back ((unsigned char) (((juce::uint32) n >> shift) & 0xff));
    blob.insert (blob.end(), text.begin(), text.end());
    // This terminator is not included in the length, so a frame is 9 bytes longer than its text:
    // four leading bytes, four of length and this one.
    blob.push_back (0);
    return blob;
}

// Shows the tree as text, including unknown attributes and children and the exact spelling of each
// value, none of which values can reveal.
std::string treeText (VornikAudioProcessor& p)
{
    return p.parameters.copyState().toXmlString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}

// The order is input, attack, release, ratio, output. Tests that index the result or list expected
// numbers depend on it.
std::vector<float> values (VornikAudioProcessor& p)
{
    return { test::rawParam (p, "input"), test::rawParam (p, "attack"), test::rawParam (p, "release"),
             test::rawParam (p, "ratio"), test::rawParam (p, "output") };
}

// Each value differs from that parameter's default, ratio index 3 against 0 for example, so an
// unwanted reset is visible in any of the five.
void setNonDefaults (VornikAudioProcessor& p)
{
    test::setParam (p, "input", 12.5f);
    test::setParam (p, "attack", 0.5f);
    test::setParam (p, "release", 800.0f);
    test::setParam (p, "ratio", 3.0f);
    test::setParam (p, "output", -4.2f);
}

const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

TEST (State, freshProcessorWritesTheExactBlob)
{
    VornikAudioProcessor p;
    const auto blob = save (p);

    // The default attack of 0.2 ms is the float the parameter snaps to, widened to double.
    const std::string text =
        declaration
        + R"( <PARAMETERS><PARAM id="attack" value="0.199999988079071"/><PARAM id="input" value="0.0"/>)"
          R"(<PARAM id="output" value="0.0"/><PARAM id="ratio" value="0.0"/><PARAM id="release" value="250.0"/>)"
          R"(</PARAMETERS>)";
    // Checks the literal itself, so that a slip in the declaration is reported apart from a
    // mismatch of the blob.
    ASSERT_EQ (declaration.size(), 38u);
    EXPECT_EQ (blob, frame (text));

    // Guards the indexing below, which reads the eight header bytes.
    ASSERT_GE (blob.size(), 9u);
    EXPECT_EQ (blob[0], 0x56);
    EXPECT_EQ (blob[3], 0x21);
    // Puts the length together again from its four bytes, lowest first, without relying on frame,
    // which built the blob compared above.
    const auto n = (size_t) blob[4] | ((size_t) blob[5] << 8) | ((size_t) blob[6] << 16) | ((size_t) blob[7] << 24);
    EXPECT_EQ (n, blob.size() - 9);
    EXPECT_EQ (blob.back(), 0);
}

TEST (State, savingIntoALargerBlockLeavesExactlyTheBlob)
{
    VornikAudioProcessor p;
    juce::MemoryBlock block (10000, true);
    // The filler would remain behind the state if saving wrote into the front of the block without
    // shrinking it to size.
    block.fillWith (0xaa);
    p.getStateInformation (block);
    EXPECT_EQ (Bytes ((const unsigned char*) block.getData(), (const unsigned char*) block.getData() + block.getSize()),
               save (p));
}

TEST (State, roundTripIsByteIdenticalInTheSameAndAFreshProcessor)
{
    VornikAudioProcessor original;
    setNonDefaults (original);
    const auto blob = save (original);

    // Restoring a processor's own state must not alter the text of the tree, for instance by
    // reordering children or reformatting numbers.
    restore (original, blob);
    EXPECT_EQ (save (original), blob);

    VornikAudioProcessor fresh;
    restore (fresh, blob);
    EXPECT_EQ (save (fresh), blob);
    EXPECT_EQ (values (fresh), values (original));
    // The input gain is allowed a small error from its conversion to and from the normalised
    // range; the ratio is a whole index and has to match exactly.
    EXPECT_NEAR (test::rawParam (fresh, "input"), 12.5f, 1.0e-5f);
    EXPECT_EQ (test::rawParam (fresh, "ratio"), 3.0f);
}

// Each of these must leave the parameters and the whole tree exactly as they were.
struct RejectCase
{
    const char* name;
    Bytes blob;
};

// Cuts a genuine blob rather than an invented one, so the missing bytes are the only thing wrong
// with it. At 8 bytes the header is complete and there is no text at all.
Bytes prefixOfValidBlob (size_t n)
{
    VornikAudioProcessor p;
    auto blob = save (p);
    blob.resize (n);
    return blob;
}

// Takes the blob by value, so the caller's copy keeps its first byte. The blob must not be empty.
Bytes withMagic (Bytes blob, unsigned char first)
{
    blob[0] = first;
    return blob;
}

// The value 30 differs from the 12.5 of setNonDefaults, so a blob accepted by mistake changes the
// input gain and is noticed. Most of the malformed texts below carry the same value for that
// reason.
const std::string validTree = R"(<PARAMETERS><PARAM id="input" value="30.0"/></PARAMETERS>)";

// Each entry has a single defect, and its name appears in the trace of a failing check. Several
// entries, such as the comment, the cdata section and the doctype, are legal XML that the state
// format nevertheless refuses.
std::vector<RejectCase> rejectCases()
{
    std::vector<RejectCase> cases;
    for (size_t n = 0; n <= 8; ++n)
        cases.push_back ({ "size below 9", prefixOfValidBlob (n) });
    cases.push_back ({ "wrong magic", withMagic (frame (validTree), 'X') });
    // The text is intact and only the length field says there is none, so the field has to be
    // honoured.
    cases.push_back ({ "length zero", frame (validTree, 0) });
    cases.push_back ({ "negative length", frame (validTree, -5) });
    // Text ends at its first zero byte, so this one is empty although the length field is
    // positive.
    cases.push_back ({ "text starts with a zero byte", frame (std::string (1, '\0') + validTree) });
    cases.push_back ({ "unparseable text", frame ("this is not xml") });
    cases.push_back ({ "unclosed element", frame ("<PARAMETERS><PARAM id=\"input\" value=\"30.0\"") });
    cases.push_back ({ "other root tag", frame (R"(<SETTINGS><PARAM id="input" value="30.0"/></SETTINGS>)") });
    // Inputs that made JUCE's XML parser read out of bounds or hang.
    cases.push_back ({ "lone 0xff byte", frame ("<PARAMETERS><PARAM id=\"input\" value=\"30.0\"/>\xff</PARAMETERS>") });
    cases.push_back ({ "lead byte without continuation",
                       frame ("<PARAMETERS a=\"\xc3\"><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    // The two bytes begin a three-byte UTF-8 sequence whose last byte is absent, and they come
    // after an otherwise complete document.
    cases.push_back ({ "truncated multibyte at end", frame (validTree + "\xe2\x82") });
    // The bytes c0 af spell a slash in two bytes where UTF-8 permits only the one-byte form.
    cases.push_back ({ "overlong encoding",
                       frame ("<PARAMETERS a=\"\xc0\xaf\"><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    // The bytes ed a0 80 would decode to U+D800, half of a surrogate pair and no character by
    // itself.
    cases.push_back ({ "encoded surrogate",
                       frame ("<PARAMETERS a=\"\xed\xa0\x80\"><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back ({ "processing instruction then text", frame ("<PARAMETERS><?x?>b</PARAMETERS>") });
    cases.push_back ({ "processing instruction before a parameter",
                       frame ("<PARAMETERS><?pi?><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back ({ "unterminated hex reference at end",
                       frame ("<PARAMETERS><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>&#x") });
    cases.push_back ({ "unterminated hex reference in text",
                       frame ("<PARAMETERS><PARAM id=\"input\" value=\"30.0\"/>&#x41</PARAMETERS>") });
    // The number exceeds both the last Unicode code point, 0x10FFFF, and what 32 bits can hold, so
    // a reader that let it wrap around might take it for an ordinary character.
    cases.push_back ({ "reference beyond unicode",
                       frame ("<PARAMETERS a=\"&#99999999999;\"><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back (
        { "doctype",
          frame ("<!DOCTYPE x [<!ENTITY a \"b\">]><PARAMETERS><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back (
        { "comment", frame ("<PARAMETERS><!-- note --><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back ({ "cdata", frame ("<PARAMETERS><![CDATA[x]]><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back (
        { "second declaration",
          frame (
              "<?xml version=\"1.0\"?><PARAMETERS><?xml version=\"1.0\"?><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back ({ "unquoted attribute", frame ("<PARAMETERS><PARAM id=input value=30.0/></PARAMETERS>") });
    cases.push_back ({ "quote inside a tag name",
                       frame ("<PARAMETERS><PA\" x=\"<?y?>\"/>z<PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back (
        { "raw < in an attribute", frame ("<PARAMETERS><PARAM id=\"input\" value=\"30.0\" x=\"a<b\"/></PARAMETERS>") });
    cases.push_back ({ "duplicate attribute",
                       frame ("<PARAMETERS><PARAM id=\"input\" value=\"1.0\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back ({ "duplicate attribute with spaces",
                       frame ("<PARAMETERS><PARAM id = \"input\" id=\"output\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back (
        { "unknown entity", frame ("<PARAMETERS x=\"&foo;\"><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    // XML has no way to express character zero, not even as a reference.
    cases.push_back ({ "reference to character zero",
                       frame ("<PARAMETERS x=\"&#0;\"><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>") });
    cases.push_back ({ "close tag of another element",
                       frame ("<PARAMETERS><PARAM id=\"input\" value=\"30.0\"></PARAMX></PARAMETERS>") });
    cases.push_back ({ "unclosed root", frame ("<PARAMETERS><PARAM id=\"input\" value=\"30.0\"/>") });
    cases.push_back (
        { "text after the root", frame ("<PARAMETERS><PARAM id=\"input\" value=\"30.0\"/></PARAMETERS>junk") });

    // 100000 open tags make only 300000 bytes, but a parser that calls itself for each level would
    // need as many stack frames.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    cases.push_back ({ "nesting deep enough to exhaust the stack", frame ("<PARAMETERS>" + deep) });
    return cases;
}

TEST (State, rejectedBlobsChangeNothing)
{
    for (const auto& c : rejectCases())
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case keeps one wrongly accepted blob from affecting the cases
        // after it.
        VornikAudioProcessor p;
        setNonDefaults (p);
        const auto before = values (p);
        const auto tree = treeText (p);

        const auto start = std::chrono::steady_clock::now();
        // The zero-length prefix is passed as a null pointer with size 0, so the call is also
        // tested without any data behind it.
        p.setStateInformation (c.blob.empty() ? nullptr : c.blob.data(), (int) c.blob.size());
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2)) << "restore should be quick";

        // Comparing the parameters and the tree separately catches a restore that replaces one of
        // them before refusing the blob.
        EXPECT_EQ (values (p), before);
        EXPECT_EQ (treeText (p), tree);
    }
}

// Inputs that once crashed or hung a parser, kept beside the fuzzing corpus.
TEST (State, committedRegressionInputsChangeNothingAndReturnQuickly)
{
    const auto corpus = juce::File (VORNIK_FUZZ_CORPUS_DIR).getChildFile ("state");
    const auto files = corpus.findChildFiles (juce::File::findFiles, false, "regression-*");
    // Without a minimum, a wrong or empty folder would let the test pass with no input tried at
    // all.
    ASSERT_GE (files.size(), 5);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));

        VornikAudioProcessor p;
        setNonDefaults (p);
        const auto before = values (p);
        const auto tree = treeText (p);
        const auto start = std::chrono::steady_clock::now();
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2));

        // nan counts as absent: that one resets "output" to its default and changes nothing else.
        if (file.getFileName() == "regression-nan-value")
        {
            // setNonDefaults had put the output at -4.2, so 0 here is a real reset, while the
            // input must still be at its earlier value. The tree changes as well in this case,
            // hence the early continue.
            EXPECT_EQ (test::rawParam (p, "output"), 0.0f);
            EXPECT_EQ (test::rawParam (p, "input"), before[0]);
            continue;
        }
        EXPECT_EQ (values (p), before);
        EXPECT_EQ (treeText (p), tree);
    }
}

TEST (State, lengthFieldBeyondTheDataReadsToTheEndOfTheData)
{
    VornikAudioProcessor p;
    // The field claims 100000 bytes, far more than follow. Reading has to stop at the end of the
    // data, and the document must still be accepted.
    auto blob = frame (declaration + " " + validTree, 100000);
    blob.pop_back(); // no terminator either: the text simply ends with the data
    restore (p, blob);
    EXPECT_EQ (test::rawParam (p, "input"), 30.0f);
}

TEST (State, textEndsAtTheFirstZeroByte)
{
    VornikAudioProcessor p;
    // The length field covers the trailing words too, so only the zero byte can end the text
    // before them; if they were parsed, the blob would be refused and the input would stay at its
    // default.
    restore (p, frame (validTree + std::string (1, '\0') + "garbage that would not parse"));
    EXPECT_EQ (test::rawParam (p, "input"), 30.0f);
}

TEST (State, lowerCaseRootIsAcceptedAndWrittenBackInLowerCase)
{
    VornikAudioProcessor p;
    restore (p, frame (R"(<parameters><PARAM id="input" value="6.0"/></parameters>)"));
    EXPECT_EQ (test::rawParam (p, "input"), 6.0f);
    const auto blob = save (p);
    // Skips the eight header bytes and drops the terminator, which leaves the bare XML text.
    const std::string text (blob.begin() + 8, blob.end() - 1);
    EXPECT_NE (text.find ("<parameters>"), std::string::npos) << text;
    EXPECT_NE (text.find ("</parameters>"), std::string::npos) << text;
}

TEST (State, partialBlobSetsOnlyWhatItNamesAndAppendsTheRestInIdentifierOrder)
{
    VornikAudioProcessor p;
    setNonDefaults (p);
    // Names one parameter only. The others keep their present values, unlike a parameter that is
    // named without a value, which goes back to its default.
    restore (p, frame (R"(<PARAMETERS><PARAM id="input" value="3.5"/></PARAMETERS>)"));

    EXPECT_EQ (test::rawParam (p, "input"), 3.5f);
    EXPECT_NEAR (test::rawParam (p, "attack"), 0.5f, 1.0e-6f);
    EXPECT_EQ (test::rawParam (p, "release"), 800.0f);
    EXPECT_EQ (test::rawParam (p, "ratio"), 3.0f);
    EXPECT_NEAR (test::rawParam (p, "output"), -4.2f, 1.0e-5f);

    const auto tree = p.parameters.copyState();
    ASSERT_EQ (tree.getNumChildren(), 5);
    // The child from the blob stays in front and the four missing ones follow alphabetically.
    // Sorting all five would have put attack first.
    const char* order[] { "input", "attack", "output", "ratio", "release" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tree.getChild (i)["id"].toString(), order[i]) << i;
}

struct ValueCase
{
    const char* name;
    // XML placed directly inside the root element; it may hold more than one child.
    const char* child;
    // The parameter to read back after the restore.
    const char* id;
    float expected;
};

class RestoredValues : public ::testing::TestWithParam<ValueCase>
{
};

// Starts from non-default values, so a result equal to the default means that the parameter was
// reset and not merely left alone.
TEST_P (RestoredValues, areClampedSnappedOrDefaulted)
{
    const auto& c = GetParam();
    VornikAudioProcessor p;
    setNonDefaults (p);
    restore (p, frame (std::string ("<PARAMETERS>") + c.child + "</PARAMETERS>"));
    EXPECT_NEAR (test::rawParam (p, c.id), c.expected, 1.0e-5f) << c.name;
    EXPECT_TRUE (std::isfinite (test::rawParam (p, c.id)));
}

// Finite numbers outside the range go to the nearest limit: 99 dB of output becomes 20. Infinite
// and nan values are instead treated as if no value had been given, so they end at the default and
// not at a limit. An exponent too large to represent counts as infinite, whereas one padded with
// zeros is read normally: 4.0e0000000000002 is 400.
INSTANTIATE_TEST_SUITE_P (
    Table, RestoredValues,
    ::testing::Values (
        ValueCase { "missing value resets to default", R"(<PARAM id="release"/>)", "release", 250.0f },
        ValueCase { "above range clamps", R"(<PARAM id="output" value="99"/>)", "output", 20.0f },
        ValueCase { "below range clamps", R"(<PARAM id="attack" value="0.0001"/>)", "attack", 0.02f },
        ValueCase { "ratio 2.4 selects index 2", R"(<PARAM id="ratio" value="2.4"/>)", "ratio", 2.0f },
        ValueCase { "any child type names a parameter", R"(<OTHER id="input" value="7.0"/>)", "input", 7.0f },
        ValueCase { "later duplicate wins", R"(<PARAM id="input" value="1.0"/><PARAM id="input" value="2.0"/>)",
                    "input", 2.0f },
        ValueCase { "nan counts as absent", R"(<PARAM id="output" value="nan"/>)", "output", 0.0f },
        ValueCase { "inf counts as absent", R"(<PARAM id="input" value="inf"/>)", "input", 0.0f },
        ValueCase { "-inf counts as absent", R"(<PARAM id="release" value="-inf"/>)", "release", 250.0f },
        ValueCase { "exponent too long to read is infinite: absent", R"(<PARAM id="input" value="5.2e9988079071"/>)",
                    "input", 0.0f },
        ValueCase { "exponent too long, negative: zero", R"(<PARAM id="output" value="-7e-00099999999999"/>)", "output",
                    0.0f },
        ValueCase { "long exponent of zeros is fine", R"(<PARAM id="release" value="4.0e0000000000002"/>)", "release",
                    400.0f },
        ValueCase { "escaped text is fine", R"(<PARAM id="input" note="a &amp; b &#x41; &#65;" value="9.0"/>)", "input",
                    9.0f },
        ValueCase { "open and close tags instead of an empty one", R"(<PARAM id="input" value="5.0"></PARAM>)", "input",
                    5.0f },
        ValueCase { "single quotes and spaces", "<PARAM  id = 'input'\n value='4.0' />", "input", 4.0f }));

TEST (State, unknownChildrenAndAttributesSurviveARoundTrip)
{
    VornikAudioProcessor p;
    // Places unknown content at three levels: an attribute on the root, one on a known parameter,
    // and a foreign child with a child of its own. The escaped ampersand checks that text is
    // escaped again on saving.
    restore (p, frame (R"(<PARAMETERS extra="1"><PARAM id="input" value="6.0" colour="red"/>)"
                       R"(<NOTE text="hello &amp; goodbye"><DEEP a="b"/></NOTE></PARAMETERS>)"));
    const auto blob = save (p);
    const std::string text (blob.begin() + 8, blob.end() - 1);
    EXPECT_NE (text.find (R"(<PARAMETERS extra="1">)"), std::string::npos) << text;
    EXPECT_NE (text.find (R"(colour="red")"), std::string::npos) << text;
    EXPECT_NE (text.find (R"(<NOTE text="hello &amp; goodbye"><DEEP a="b"/></NOTE>)"), std::string::npos) << text;

    VornikAudioProcessor fresh;
    // The first save has already added the parameters the blob lacked, so from here on the bytes
    // must stay the same.
    restore (fresh, blob);
    EXPECT_EQ (save (fresh), blob);
}

TEST (State, restoredValueTextIsWrittenBackUnchanged)
{
    VornikAudioProcessor p;
    // 6.00 and 6.0 are the same number, so only a tree that keeps the original text can return the
    // two decimals.
    restore (p, frame (R"(<PARAMETERS><PARAM id="input" value="6.00"/></PARAMETERS>)"));
    const auto blob = save (p);
    const std::string text (blob.begin() + 8, blob.end() - 1);
    EXPECT_NE (text.find (R"(value="6.00")"), std::string::npos) << text;
}

// The audio thread never waits on the tree's lock: restores hammer the tree from one thread while
// another processes; the output stays finite and every block completes.
TEST (State, restoreWhileProcessingIsSafe)
{
    auto p = test::makeProcessor();
    p->prepareToPlay (48000.0, 256);
    VornikAudioProcessor other;
    setNonDefaults (other);
    // The two states differ in all five parameters, so each alternating restore has real changes
    // to make.
    const auto a = save (other);
    const auto b = save (*p);

    std::atomic<bool> running { true };
    std::atomic<int> restores { 0 };
    std::thread restorer ([&] {
        while (running)
        {
            // The counter selects the blob by its value before the increment: restore 0 uses a,
            // restore 1 uses b, and so on.
            restore (*p, (restores++ % 2) == 0 ? a : b);
        }
    });

    juce::AudioBuffer<float> buffer (2, 256);
    const auto signal = test::noise (256, 1.0f, 9);
    for (int block = 0; block < 20000; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal.data(), 256);
        test::process (*p, buffer);
        ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));
    }
    running = false;
    restorer.join();
    // Confirms that restores really went on during the run; with none, the finite output would say
    // nothing about the two running together.
    EXPECT_GT (restores.load(), 10);
}

/** Switches the process to a locale whose decimal separator is a comma, as a host may run, and
    back when it goes. When the machine has no such locale installed, one is compiled from the C
    library's locale sources into a private folder. */
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        // A null name only queries the current locale. The answer is copied into a string, because
        // later setlocale calls may overwrite the buffer it points to.
        previous = std::setlocale (LC_ALL, nullptr);
        // Stops at the first name that is installed and really uses a comma; nothing is compiled
        // in that case.
        for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8" })
            if (use (name))
                return;

        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vornik-locales");
        folder.createDirectory();
        juce::ChildProcess localedef;
        // A folder left by an earlier run is used again. Otherwise localedef gets up to 60
        // seconds, and if it cannot be started the attempt below simply fails.
        if (! folder.getChildFile ("de_DE.UTF-8").isDirectory()
            && localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                                    folder.getChildFile ("de_DE.UTF-8").getFullPathName() }))
            localedef.waitForProcessToFinish (60000);
        // The C library looks for locales in this folder, so the variable has to be set before the
        // name is tried again.
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        use ("de_DE.UTF-8");
    }

    ~CommaDecimalLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    // Holds the result of the last attempt. Construction does not report failure in any other way,
    // so users must check this before relying on the comma.
    bool active = false;

private:
    bool use (const char* name)
    {
        // Accepting the name is not enough: the separator is read back too, since a locale may
        // load and still use a point.
        active = std::setlocale (LC_ALL, name) != nullptr && std::string (std::localeconv()->decimal_point) == ",";
        return active;
    }

    std::string previous;
};

// A host running with a comma-decimal locale reads and writes the very same state: numbers are
// plain decimals with a point, whatever the locale.
TEST (State, numbersReadAndWriteTheSameInACommaDecimalLocale)
{
    VornikAudioProcessor p;
    setNonDefaults (p);
    // Saved before the locale changes, as the byte-for-byte standard for the save made under the
    // comma.
    const auto savedInC = save (p);

    // Lives until the end of the test, so everything below runs under the comma locale and the
    // destructor puts the former one back.
    const CommaDecimalLocale comma;
    ASSERT_TRUE (comma.active) << "no locale with a comma decimal separator (Debian's locales package provides them)";
    // With a comma as separator strtod stops at the point and returns 1. This shows that the C
    // library's own number functions have changed, which is the condition the test needs.
    ASSERT_EQ (std::strtod ("1.5", nullptr), 1.0) << "the locale is not in effect";

    EXPECT_EQ (save (p), savedInC);

    struct Case
    {
        const char* value;
        const char* id;
        float expected;
    };
    // clang-format off
    const Case cases[] {
        { "4.0e0000000000002", "release", 400.0f }, // the long-exponent path has its own reader
        { "1.5e00000000001", "input", 15.0f },
        { "6.5", "input", 6.5f },
        { "2,5", "input", 0.0f },                  // a comma is no decimal point here either: absent
        { "0x1p3", "input", 0.0f },                // nor is a hexadecimal float
        { "12 dB", "output", 0.0f },               // a saved value is a bare number
    };
    // clang-format on
    for (const auto& c : cases)
    {
        VornikAudioProcessor q;
        // Input starts at 12.5 and output at -4.2, so the zeros expected for refused texts are
        // resets to the default, not leftovers.
        setNonDefaults (q);
        restore (q, frame (std::string (R"(<PARAMETERS><PARAM id=")") + c.id + R"(" value=")" + c.value
                           + R"("/></PARAMETERS>)"));
        EXPECT_NEAR (test::rawParam (q, c.id), c.expected, 1.0e-5f) << c.value;
    }

    // Typed text too.
    auto& attack = test::param (p, "attack");
    // Text is converted to the normalised 0 to 1 range first, because setValueNotifyingHost
    // expects that and not milliseconds.
    attack.setValueNotifyingHost (attack.getValueForText ("0.75"));
    EXPECT_NEAR (test::rawParam (p, "attack"), 0.75f, 1.0e-6f);
}

//==============================================================================
// Restores and saves from several host threads at once, and automation during restores. Run
// under ThreadSanitizer as well (scripts/sanitize).
TEST (StateConcurrency, simultaneousRestoresOfDisjointPartsBothTakeEffect)
{
    // The two blobs share no parameter and together name all five, so there is one correct result
    // whichever restore finishes first.
    const auto first =
        frame (R"(<PARAMETERS><PARAM id="input" value="7.0"/><PARAM id="attack" value="0.3"/></PARAMETERS>)");
    const auto second = frame (R"(<PARAMETERS><PARAM id="release" value="90.0"/><PARAM id="ratio" value="4.0"/>)"
                               R"(<PARAM id="output" value="-5.0"/></PARAMETERS>)");
    VornikAudioProcessor defaults;
    const auto reset = save (defaults);
    // Listed in the order that values returns.
    const std::vector<float> expected { 7.0f, 0.3f, 90.0f, 4.0f, -5.0f };

    VornikAudioProcessor p;
    for (int round = 0; round < 300; ++round)
    {
        // The reset blob names every parameter, so each round starts from the defaults; otherwise
        // values from the round before could hide a lost update.
        restore (p, reset);
        std::atomic<int> ready { 0 };
        const auto restoreAfterBarrier = [&] (const Bytes& blob) {
            ++ready;
            // Each thread waits here until both have arrived, which brings the two restores as
            // close together as possible.
            while (ready.load() < 2)
            {}
            restore (p, blob);
        };
        std::thread a (restoreAfterBarrier, std::cref (first)), b (restoreAfterBarrier, std::cref (second));
        a.join();
        b.join();

        // Each restore leaves what the other does not name as it finds it, so in either order the
        // result is both: a restore that read a value before the other installed it would undo it.
        const auto v = values (p);
        for (size_t i = 0; i < v.size(); ++i)
            ASSERT_NEAR (v[i], expected[i], 1.0e-5f) << "round " << round << ", parameter " << i;
        const auto tree = p.parameters.copyState();
        // Five children mean that neither restore dropped a parameter or appended a second copy of
        // one the other had added.
        ASSERT_EQ (tree.getNumChildren(), 5) << "round " << round;
    }
}

TEST (StateConcurrency, restoresNeverTouchWhatTheyDoNotNameWhileAutomationChangesIt)
{
    VornikAudioProcessor p;
    const auto onlyInput = frame (R"(<PARAMETERS><PARAM id="input" value="3.0"/></PARAMETERS>)");
    std::atomic<bool> running { true };
    std::atomic<int> restores { 0 };
    std::thread restorer ([&] {
        while (running)
        {
            restore (p, onlyInput);
            ++restores;
        }
    });

    // Only this thread writes "attack" and "ratio": whatever it reads back must be what it wrote.
    auto& attack = test::param (p, "attack");
    auto& ratio = test::param (p, "ratio");
    // Mismatches are counted instead of asserted, so the loop runs on to the point where the other
    // thread is stopped and joined.
    int mismatches = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    // Runs for at least 1.5 seconds and on until 200 restores are done, so a slow machine still
    // gets enough overlap.
    for (int i = 0; juce::Time::getMillisecondCounter() < deadline || restores.load() < 200; ++i)
    {
        // Consecutive rounds write different values, attack switching between 0.1 and 0.9 and
        // ratio stepping through 0 to 4. A restore that put back an older value would therefore be
        // seen.
        const auto attackValue = attack.convertTo0to1 (i % 2 == 0 ? 0.1f : 0.9f);
        const auto ratioValue = ratio.convertTo0to1 ((float) (i % 5));
        attack.setValueNotifyingHost (attackValue);
        ratio.setValueNotifyingHost (ratioValue);
        // Gives the restoring thread a chance to run between the write and the read, which is
        // where an overwrite would show.
        std::this_thread::yield();
        mismatches += attack.getValue() != attackValue || ratio.getValue() != ratioValue ? 1 : 0;
        // The plain value that processing reads must agree with the normalised one just checked.
        mismatches += test::rawParam (p, "attack") != attack.convertFrom0to1 (attackValue) ? 1 : 0;
    }
    running = false;
    restorer.join();
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (test::rawParam (p, "input"), 3.0f);
    std::cout << "[ stats    ] " << restores.load() << " restores during automation\n";
}

TEST (StateConcurrency, savesDuringRestoresSeeOneWholeStateOrTheOther)
{
    VornikAudioProcessor a, b;
    setNonDefaults (b);
    const auto blobA = save (a), blobB = save (b);
    const auto valuesA = values (a), valuesB = values (b);

    // A new processor already holds the same values as a, so even a save made before the first
    // restore has an allowed result.
    VornikAudioProcessor p;
    std::atomic<bool> running { true };
    const auto restoreLoop = [&] (const Bytes& blob) {
        while (running)
            restore (p, blob);
    };
    std::thread restoreA (restoreLoop, std::cref (blobA)), restoreB (restoreLoop, std::cref (blobB));

    int saves = 0, mixed = 0;
    for (const auto deadline = juce::Time::getMillisecondCounter() + 1000;
         juce::Time::getMillisecondCounter() < deadline; ++saves)
    {
        VornikAudioProcessor reader;
        // Each save is loaded into a processor of its own, which turns the blob into five numbers
        // without reading p again while it changes.
        restore (reader, save (p));
        const auto v = values (reader);
        // Any combination, such as the input gain of one state with the ratio of the other, equals
        // neither list and counts as mixed.
        mixed += v != valuesA && v != valuesB ? 1 : 0;
    }
    running = false;
    restoreA.join();
    restoreB.join();
    EXPECT_EQ (mixed, 0) << "of " << saves << " saves";
}
} // namespace
