/*
 * Runs vornik-render as a child process and judges it from the outside: by its exit status, the
 * text it prints and the files it leaves. A test that needs files makes them in a TempDir, starts
 * the program through runRender, or through runWith when it needs a size limit or another user,
 * and reads the results back with readAudio and readReport. The sound is compared with the
 * processor run inside the test, or with a second run of the program. The tests share no state,
 * but the order of runs inside one matters: a file left by one run is what a later run refuses, or
 * replaces with --force. Status 1 stands for a file or a target that failed, 2 for a usage mistake
 * or a refused output.
 */
#include "FactoryPresets.h"
#include "RenderTestSupport.h"

#include "Demo.h"
#include "ToolOptions.h"

namespace
{
using namespace rendertest;

// Compares the rendered file with the processor driven directly at the same settings, rate and
// block size. A change to the options of the run has to be made in the setParam calls and the
// block loop too, or the two sides differ for a reason that has nothing to do with the program.
TEST (RenderTool, outputIsBitForBitTheProcessorsOwn)
{
    TempDir tmp;
    // 96077 samples are 375 blocks of 256 and a last one of 77, so the run has to handle a final
    // block shorter than the others. The two channels are seeded 21 and 22.
    const auto input = noiseBuffer (2, 48000 * 2 + 77, 21);
    // At 32 bits JUCE writes the WAV as float, so the program starts from exactly the samples in
    // `input`, with no rounding that the expected side would lack.
    writeWav (tmp["in.wav"], input, 48000.0, 32);

    const auto r =
        runRender ({ tmp["in.wav"].getFullPathName(), tmp["out.wav"].getFullPathName(), "--input", "10", "--attack",
                     "0.1", "--release", "80", "--ratio", "All", "--output", "-3", "--block", "256", "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto out = readAudio (tmp["out.wav"]);
    ASSERT_EQ (out.audio.getNumChannels(), 2);
    // The comparison below pairs sample i with sample i up to this length, so a different length
    // has to end the test here.
    ASSERT_EQ (out.audio.getNumSamples(), input.getNumSamples());
    EXPECT_EQ (out.rate, 48000.0);
    EXPECT_EQ (out.bits, 32);

    // The expected side follows the order a host uses: parameters first, then prepareToPlay with
    // the rate and largest block, then the blocks from first to last.
    auto p = test::makeProcessor();
    test::setParam (*p, "input", 10.0f);
    test::setParam (*p, "attack", 0.1f);
    test::setParam (*p, "release", 80.0f);
    // The ratio parameter is set by position, not by the number in its name: 4 is the fifth
    // choice, All, which the command line above gives as text.
    test::setParam (*p, "ratio", 4.0f);
    test::setParam (*p, "output", -3.0f);
    p->prepareToPlay (48000.0, 256);
    auto expected = input;
    for (int start = 0; start < expected.getNumSamples(); start += 256)
    {
        // At the last start, 96000, this gives 77 instead of 256, which keeps the block inside the
        // buffer.
        const auto n = std::min (256, expected.getNumSamples() - start);
        // This buffer owns no samples: it points into `expected`, so processing the block changes
        // `expected` in place.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, n);
        test::process (*p, block);
    }
    // Equality is exact because both sides are float from input to output. The first sample that
    // differs ends the test, which avoids a message for each of some 190000 samples.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (out.audio.getSample (ch, i), expected.getSample (ch, i)) << "ch " << ch << " sample " << i;
}

// No --bits is given and the output name asks for AIFF, so the 24 bits, the rate and the single
// channel have to be carried over from the WAV input while the container changes.
TEST (RenderTool, keepsRateChannelsAndBitDepthOfMonoInput)
{
    TempDir tmp;
    // 22050 samples at 44100 Hz are half a second. The rate differs from the 48000 Hz used in most
    // of these tests, so a fixed rate would show in the output.
    writeWav (tmp["mono.wav"], noiseBuffer (1, 22050, 4), 44100.0, 24);
    const auto r = runRender ({ tmp["mono.wav"].getFullPathName(), tmp["mono-out.aiff"].getFullPathName(), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto out = readAudio (tmp["mono-out.aiff"]);
    EXPECT_EQ (out.audio.getNumChannels(), 1);
    EXPECT_EQ (out.audio.getNumSamples(), 22050);
    EXPECT_EQ (out.rate, 44100.0);
    EXPECT_EQ (out.bits, 24);
}

// One row of the table of mistakes: the arguments to try, and the status and text they have to
// lead to.
struct BadCommand
{
    // Shown through SCOPED_TRACE, so a failed check tells which row it belongs to.
    const char* name;
    juce::StringArray args; // upper-case words stand for the prepared files and folders
    // 2 when the command line or an output path it names is at fault, 1 when an input cannot be
    // read or processed.
    int exitCode;
    // A part of the expected output, not the whole of it: the paths in front differ with each
    // temporary folder.
    const char* message;
};

// Every mistake a user makes, on the command line or in the files it names, is one line that
// names the cause (and, for a usage error, where the help is), an exit status scripts can rely
// on, and nothing written: every path the run would write is checked before any work.
TEST (RenderTool, badCommandLinesFailWithAClearMessageAndWriteNothing)
{
    // All rows share these prepared files, so each run has to leave them as they were for the next
    // one to mean anything. The checks at the end of the loop hold it to that.
    TempDir tmp;
    writeWav (tmp["in.wav"], noiseBuffer (2, 4800, 1), 48000.0, 16);
    // The 44100 Hz input serves the Opus row, whose rate has to be one that Opus does not store,
    // and the row with several inputs.
    writeWav (tmp["in44.wav"], noiseBuffer (2, 4410, 1), 44100.0, 16);
    writeWav (tmp["three.wav"], noiseBuffer (3, 4800, 2), 48000.0, 16);
    // The text is compared after each row, so even a run that replaced this file with a valid WAV
    // would be caught.
    tmp["existing.wav"].replaceWithText ("keep me");
    tmp["notes.txt"].replaceWithText ("not audio");
    tmp["folder"].createDirectory();

    // To add a row, write file arguments with the upper-case words that the loop replaces; other
    // arguments reach the program as they stand. The ratio rows guard the reading of bare numbers:
    // 2 is refused even though a list position 2 exists, and 4.0 is refused although 4 is
    // accepted. The folder row passes --force to show that forcing does not extend to folders.
    const BadCommand cases[] {
        { "no files", {}, 2, "expected an input file and an output file" },
        { "no output", { "IN" }, 2, "expected an output file after" },
        { "unknown option", { "IN", "OUT", "--bogus" }, 2, "unknown option '--bogus'" },
        { "unknown short option", { "IN", "OUT", "-x" }, 2, "unknown option '-x'" },
        { "a stray word", { "IN", "OUT", "--input", "12", "dB" }, 2, "unexpected argument 'dB'" },
        { "several inputs without a folder",
          { "IN", "IN44", "OUT" },
          2,
          "several inputs go into a folder: add --out-dir DIR" },
        { "malformed number", { "IN", "OUT", "--input", "abc" }, 2, "--input expects a number, got 'abc'" },
        { "not a finite number", { "IN", "OUT", "--output", "nan" }, 2, "--output expects a number, got 'nan'" },
        { "missing value", { "IN", "OUT", "--release" }, 2, "option --release needs a value" },
        { "unknown ratio",
          { "IN", "OUT", "--ratio", "3:1" },
          2,
          "--ratio expects 4:1, 8:1, 12:1, 20:1 or All (or 4, 8, 12 or 20" },
        { "a number that names no ratio", { "IN", "OUT", "--ratio", "2" }, 2, "got '2'" },
        { "a ratio number with decimals", { "IN", "OUT", "--ratio", "4.0" }, 2, "got '4.0'" },
        { "bad block size", { "IN", "OUT", "--block", "0" }, 2, "--block must be a whole number from 1 to 65536" },
        { "bad bit depth", { "IN", "OUT", "--bits", "12" }, 2, "--bits must be 16, 24 or 32" },
        { "a depth FLAC cannot write", { "IN", "OUT.flac", "--bits", "32" }, 2, "--bits 32 is not possible for FLAC" },
        { "a depth for a lossy format", { "IN", "OUT.ogg", "--bits", "16" }, 2, "--bits does not apply to Ogg Vorbis" },
        { "a rate Opus cannot store",
          { "IN44", "OUT.opus" },
          2,
          "Opus stores audio at 8000, 12000, 16000, 24000 or 48000 Hz, not 44100 Hz" },
        { "a target and an Output",
          { "IN", "OUT", "--target-lufs", "-14", "--output", "3" },
          2,
          "--target-lufs sets Output itself" },
        { "a ceiling without a target",
          { "IN", "OUT", "--true-peak-max", "-1" },
          2,
          "--true-peak-max goes with --target-lufs" },
        { "a target beyond loudness",
          { "IN", "OUT", "--target-lufs", "5" },
          2,
          "--target-lufs must be a loudness from -70 to 0 LUFS" },
        { "a report that is no JSON file", { "IN", "OUT", "--report", "r.txt" }, 2, "--report must name a .json file" },
        { "a report in no folder", { "IN", "OUT", "--report", "NOWHERE/r.json" }, 2, "cannot write the report" },
        { "a preset in no folder",
          { "IN", "OUT", "--save-preset", "NOWHERE/x.aupreset" },
          2,
          "cannot write the preset" },
        { "a plot in no folder", { "IN", "OUT", "--plot", "NOWHERE/p.png" }, 2, "cannot write the plot" },
        { "an output in no folder", { "IN", "NOWHERE/out.wav" }, 2, "cannot write the output" },
        { "plot not png", { "IN", "OUT", "--plot", "x.txt" }, 2, "--plot must name a .png file" },
        { "output is the input", { "IN", "IN" }, 2, "the output would overwrite the input" },
        { "existing output", { "IN", "EXISTING" }, 2, "exists; pass --force to overwrite it" },
        { "a folder as output", { "IN", "FOLDER", "--force" }, 2, "is a folder; name an output file" },
        { "unknown output format",
          { "IN", "OUT.xyz" },
          2,
          "cannot tell the output format from 'out.xyz': use wav, aif, aiff, flac, ogg, opus or mp3" },
        { "missing input", { "MISSING", "OUT" }, 1, "missing.wav: No such file or directory" },
        { "a folder as input", { "FOLDER", "OUT" }, 1, "folder: Is a directory" },
        { "input not audio", { "TEXT", "OUT" }, 1, "notes.txt: not an audio file" },
        { "three channels", { "THREE", "OUT" }, 1, "has 3 channels; Vornik processes mono or stereo files only" },
    };

    // Taken before the first row, so that the row naming the input as its own output cannot alter
    // the file unnoticed.
    const auto inHash = tmp["in.wav"].hashCode64();
    for (const auto& c : cases)
    {
        // Lives until the end of this round, so it labels the checks of this row and no others.
        SCOPED_TRACE (c.name);
        juce::StringArray args;
        for (const auto& a : c.args)
        {
            // clang-format off
            const std::map<juce::String, juce::String> files {
                { "IN", tmp.path ("in.wav") }, { "IN44", tmp.path ("in44.wav") }, { "OUT", tmp.path ("out") },
                { "EXISTING", tmp.path ("existing.wav") }, { "MISSING", tmp.path ("missing.wav") }, { "TEXT", tmp.path ("notes.txt") },
                { "THREE", tmp.path ("three.wav") }, { "FOLDER", tmp.path ("folder") }, { "NOWHERE", tmp.path ("nowhere") },
            };
            // clang-format on
            // OUT is out.wav, OUT.flac out.flac; NOWHERE/x a file in a folder that does not exist.
            const auto word = a.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("/", false, false);
            // Two examples: "OUT.flac" is cut to OUT, found, and becomes the path of "out" plus
            // ".flac"; "NOWHERE/x.aupreset" is cut at the dot, then at the slash, and gets
            // "/x.aupreset" back. The argument "4.0" is cut to "4", which is no key, so the whole
            // "4.0" is passed on.
            const auto it = files.find (word);
            if (it == files.end())
                args.add (a);
            else
                args.add (it->second + (a == "OUT" ? juce::String (".wav") : a.substring (word.length())));
        }
        // The rows run without --force unless they say so themselves; the row for an existing
        // output depends on that.
        const auto r = runRender (args);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE (contains (r.output, c.message)) << r.output;
        // One line for the cause, and for a usage error where the help is, never the help itself.
        EXPECT_FALSE (contains (r.output, "Options:")) << r.output;
        // Compares two truths, so it works both ways: the hint has to be there at status 2 and has
        // to be absent at status 1.
        EXPECT_EQ (contains (r.output, "Try 'vornik-render --help'."), c.exitCode == 2) << r.output;

        // These are the extensions the rows attach to OUT. A row with a new one needs its name
        // added here, or a file it leaves would go unseen.
        for (const auto* name : { "out.wav", "out.flac", "out.ogg", "out.opus", "out.xyz" })
            EXPECT_FALSE (tmp[name].exists()) << name;
        EXPECT_EQ (tmp["in.wav"].hashCode64(), inHash);
        EXPECT_EQ (tmp["existing.wav"].loadFileAsString(), "keep me");
        // The folder starts empty, so anything in it was put there by a run that took it for an
        // output.
        EXPECT_EQ (tmp["folder"].getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (tmp.partialFiles(), 0);
    }
}

// What the system says when it refuses a file: the renderer, run as a user the file is closed
// to (setpriv, when the tests run as root), passes it on.
TEST (RenderTool, anInputThatCannotBeReadSaysWhyInTheSystemsWords)
{
    // The folder is opened to everyone because the program may run as another user, who must be
    // able to enter it. What is left to refuse the read is the mode of the file itself.
    TempDir tmp;
    ASSERT_EQ (::chmod (tmp.dir.getFullPathName().toRawUTF8(), 0777), 0);
    writeWav (tmp["closed.wav"], noiseBuffer (2, 480, 1), 48000.0, 16);
    // With mode 0 even the owner may not read the file, so the test also works without root and
    // without setpriv.
    ASSERT_EQ (::chmod (tmp["closed.wav"].getFullPathName().toRawUTF8(), 0), 0);

    Launch launch;
    // Root reads a file whatever its mode says, so the refusal can only be provoked from an
    // ordinary user id.
    if (::geteuid() == 0)
    {
        // Skipping leaves the test at once, and the TempDir destructor still removes the folder.
        if (::access ("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root without setpriv: every file is readable";
        // runWith puts these words in front of the program, so setpriv is what starts, changes the
        // user and group ids and then runs the renderer in its place. The test process stays root
        // and can remove the folder afterwards. A change of group also needs a decision on the
        // supplementary groups, which --clear-groups makes.
        launch.prefix = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
    }
    // runRender takes no Launch, so the prefix has to go through runWith, with the arguments as
    // std::string.
    const auto r = runWith (launch, { tmp.path ("closed.wav").toStdString(), tmp.path ("out.wav").toStdString() });
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (contains (r.output, "closed.wav: Permission denied")) << r.output;
    EXPECT_FALSE (tmp["out.wav"].exists());
    EXPECT_EQ (tmp.partialFiles(), 0);
}

// Neither flag comes with an input or an output, so this also shows that the demand for two files
// does not apply to them.
TEST (RenderTool, helpAndVersionAnswerWithoutWork)
{
    for (const auto* flag : { "--help", "-h" })
    {
        const auto r = runRender ({ flag });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (contains (r.output, "Usage: vornik-render IN OUT [options]")) << r.output;
    }
    // Only the name and the space after it are matched, so a new version number does not break the
    // test.
    const auto version = runRender ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_TRUE (contains (version.output, "vornik-render ")) << version.output;
}

// The editor's buttons read 4, 8, 12, 20 and ALL: a bare number on the command line means the
// ratio it reads as, never a position in the list.
TEST (RenderTool, aRatioIsNamedByItsTextOrItsButtonsNumber)
{
    // The telling case is "4": as a position it would be All, the fifth choice, but it has to give
    // 4:1. The three spellings of All show that case does not matter.
    TempDir tmp;
    writeWav (tmp["in.wav"], noiseBuffer (2, 480, 1), 48000.0, 16);
    // clang-format off
    const std::pair<const char*, const char*> cases[] {
        { "4", "Ratio 4:1" },  { "8", "Ratio 8:1" },     { "12", "Ratio 12:1" }, { "20", "Ratio 20:1" },
        { "All", "Ratio All" }, { "all", "Ratio All" }, { "ALL", "Ratio All" },   { "12:1", "Ratio 12:1" },
    };
    // clang-format on
    for (const auto& [given, described] : cases)
    {
        // Each round writes the same out.wav, so from the second one on --force is required. There
        // is no --quiet, because the line describing the settings is what the test reads.
        const auto r = runRender (
            { tmp["in.wav"].getFullPathName(), tmp["out.wav"].getFullPathName(), "--ratio", given, "--force" });
        ASSERT_EQ (r.exitCode, 0) << given << ": " << r.output;
        EXPECT_NE (r.output.find (described), std::string::npos) << given << ": " << r.output;
    }
}

// A value beyond its range does not fail the run: it succeeds with the nearest allowed value and
// says so, naming both the number given and the one used.
TEST (RenderTool, outOfRangeValuesAreClampedAndReported)
{
    TempDir tmp;
    writeWav (tmp["in.wav"], noiseBuffer (2, 4800, 1), 48000.0, 16);
    const auto r = runRender (
        { tmp["in.wav"].getFullPathName(), tmp["out.wav"].getFullPathName(), "--output", "30", "--release", "250.4" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NE (r.output.find ("--output 30 is set to 20.0 dB"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("--release 250.4 is set to 250 ms"), std::string::npos) << r.output;
    // The description of the settings has to show the value in use, 20.0, and not the 30 that was
    // asked for.
    EXPECT_NE (r.output.find ("Output 20.0 dB"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("reduction: max"), std::string::npos) << r.output;
}

TEST (RenderTool, forceOverwritesAndPlotIsAPngOfTheExpectedSize)
{
    TempDir tmp;
    writeWav (tmp["in.wav"], noiseBuffer (2, 48000, 1), 48000.0, 16);
    // Plain text, which no WAV reader opens: finding 48000 samples in the file afterwards proves
    // that it was replaced.
    tmp["out.wav"].replaceWithText ("old");
    const auto r = runRender ({ tmp["in.wav"].getFullPathName(), tmp["out.wav"].getFullPathName(), "--force", "--plot",
                                tmp["run.png"].getFullPathName(), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (readAudio (tmp["out.wav"]).audio.getNumSamples(), 48000);

    // Decoding the picture shows that the file is a whole image and not just a name ending in
    // .png; the size is meaningful only once it is valid.
    const auto picture = juce::ImageFileFormat::loadFrom (tmp["run.png"]);
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 1200);
    EXPECT_EQ (picture.getHeight(), 600);
}

// A disk that fills up, at any byte of the output (the header, the middle, inside the last buffer
// the writer holds until it closes, the very last byte), or while the plot is written: never a
// success with a short file, never a partial output or temporary file left, and an existing
// output that --force would replace is kept as it was.
TEST (RenderTool, aWriteThatFailsAtAnyByteIsAFailureThatLeavesNothingBehind)
{
    // A first run without a limit tells how long the whole output is, the limits are derived from
    // that length, and a run with exactly that much room closes the circle.
    TempDir tmp;
    writeWav (tmp["in.wav"], noiseBuffer (2, 24000, 9), 48000.0, 16);
    const auto in = tmp["in.wav"].getFullPathName().toStdString();
    const auto out = tmp["out.wav"].getFullPathName().toStdString();
    const auto plot = tmp["run.png"].getFullPathName().toStdString();
    const auto full = runRender ({ in, out, "--quiet" });
    ASSERT_EQ (full.exitCode, 0) << full.output;
    const auto size = (rlim_t) tmp["out.wav"].getSize();
    // 24000 stereo frames of 16 bits take 4 bytes each, 96000 in all, and the header comes on top.
    // An output that is not longer than that would make the limits below meaningless.
    ASSERT_GT (size, 24000u * 4u);
    // The rounds without an existing output have to start from an empty place.
    tmp["out.wav"].deleteFile();

    // The limits depend on the measured size. For an output of 96044 bytes they would be 20,
    // 48022, 93044 and 96043; the first falls inside the header, as a WAV header takes at least 44
    // bytes.
    const struct
    {
        const char* where;
        rlim_t limit;
    } cases[] {
        { "before the header is whole", 20 },
        { "halfway through the audio", size / 2 },
        { "inside the last buffer, written only at the close", size - 3000 },
        { "at the very last byte", size - 1 },
    };
    // The order of the two passes matters. The second leaves "keep me" in out.wav, which would
    // make the check for a missing output fail if that pass came first.
    for (const auto withExisting : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.where) + (withExisting ? ", replacing an existing output" : ""));
            // Written again before each run, so that every limit is tried against the same known
            // content.
            if (withExisting)
                tmp["out.wav"].replaceWithText ("keep me");
            // The limit makes the write return an error, and the ignored signal stays ignored
            // across exec. A renderer ended by a signal would give 128 plus its number, so status
            // 1 shows that it noticed the failed write itself. --force is passed in both passes to
            // keep the runs alike.
            const auto r = runWith (withFileSizeLimit (c.limit), { in, out, "--quiet", "--force" });
            EXPECT_EQ (r.exitCode, 1) << r.output;
            EXPECT_NE (r.output.find ("failed"), std::string::npos) << r.output;
            if (withExisting)
                EXPECT_EQ (tmp["out.wav"].loadFileAsString(), "keep me");
            else
                EXPECT_FALSE (tmp["out.wav"].exists());
            EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, true, "*partial*").size(), 0);
        }

    // With room for every byte, the same run succeeds.
    const auto r = runWith (withFileSizeLimit (size), { in, out, "--quiet", "--force" });
    // One byte more than the last failing limit is enough, so the failures above came from the
    // limit and not from something else in the command. --force is needed here because out.wav
    // still holds the text of the last round.
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (readAudio (tmp["out.wav"]).audio.getNumSamples(), 24000);

    // Room for a short file's audio but not for its plot (a bigger file): the plot fails after
    // the audio is written, and the audio is not put in place either.
    writeWav (tmp["short.wav"], noiseBuffer (2, 2400, 3), 48000.0, 16);
    // 2400 stereo frames of 16 bits are 9600 bytes and a header, well under the limit of 16384.
    const auto shortOut = tmp["short-out.wav"].getFullPathName().toStdString();
    // The limit counts for each file separately and not for their sum, so the audio can be written
    // in full and the plot alone runs into it.
    const auto plotted = runWith (withFileSizeLimit (16 * 1024), { tmp["short.wav"].getFullPathName().toStdString(),
                                                                   shortOut, "--quiet", "--plot", plot });
    EXPECT_EQ (plotted.exitCode, 1) << plotted.output;
    // The message has to name the plot, as the file that failed, so that the user is not sent
    // looking at the audio.
    EXPECT_NE (plotted.output.find ("run.png"), std::string::npos) << plotted.output;
    EXPECT_FALSE (tmp["short-out.wav"].exists());
    EXPECT_FALSE (tmp["run.png"].exists());
    EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, true, "*partial*").size(), 0);
}

namespace
{
// Reads the integrated loudness of one output, in LUFS, from a parsed report. `file` counts in the
// order of the report's list and has to lie inside it.
double outputLoudness (const juce::var& report, int file = 0)
{
    return (double) report["files"][file]["measurements"]["output"]["integratedLufs"];
}

} // namespace

// The Output setting is found from one measured pass and lands the output on the target: on a
// sine and on the demo's drum loop (at a loudness its true-peak ceiling allows).
TEST (RenderTool, aLoudnessTargetLandsWithinATenthOfAnLu)
{
    // The program's claim is checked twice: the report's loudness against the target, and the
    // report itself against its schema.
    TempDir tmp;
    writeWav (tmp["sine.wav"], sine (-20.0, 10.0), 48000.0, 24);
    // This run is here for the drum loop it writes, demo-in.wav, which is the input of the second
    // case.
    ASSERT_EQ (runRender ({ "--demo", tmp["demo"].getFullPathName(), "--quiet" }).exitCode, 0);

    // The sine has the same level in both channels, which makes it about -20 LUFS, so -14 asks for
    // some 6 LU more than the input has. The loop is driven with settings of its own, so there the
    // Output has to be found behind real compression.
    const struct
    {
        const char* what;
        juce::StringArray args;
        double target;
    } cases[] {
        { "a sine",
          { tmp["sine.wav"].getFullPathName(), tmp["sine-out.wav"].getFullPathName(), "--target-lufs", "-14" },
          -14.0 },
        { "the demo loop",
          { tmp["demo"].getChildFile ("demo-in.wav").getFullPathName(), tmp["loop-out.wav"].getFullPathName(),
            "--input", "8", "--attack", "0.8", "--release", "150", "--ratio", "8", "--target-lufs", "-24" },
          -24.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The row is const, so the shared arguments are added to a copy. Both cases write the same
        // report.json.
        auto args = c.args;
        args.addArray ({ "--report", tmp["report.json"].getFullPathName(), "--force" });
        const auto r = runRender (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_NE (r.output.find ("reached with Output"), std::string::npos) << r.output;
        const auto report = readReport (tmp["report.json"]);
        // The tolerance is in LU: for a target of -14 the output may lie between -14.1 and -13.9
        // LUFS.
        EXPECT_NEAR (outputLoudness (report), c.target, 0.1);
        EXPECT_TRUE ((bool) report["files"][0]["target"]["reached"]);
        // Neither case gives --true-peak-max, so this expects a ceiling of -1 dBTP to hold by
        // default.
        EXPECT_LE ((double) report["files"][0]["measurements"]["output"]["truePeakDbtp"], -1.0);
        const auto check = checkReport (tmp["report.json"]);
        EXPECT_EQ (check.exitCode, 0) << check.output;
    }
}

// Short of the target: the Output range (a very quiet file) or the true-peak ceiling stops it.
// The run says by how much and succeeds; with --strict it fails, and the file is still written.
TEST (RenderTool, aTargetTheOutputCannotReachIsANoteOrWithStrictAFailure)
{
    // From a sine near -60 LUFS to -14 LUFS is a way of about 46 dB, far more than the 20 dB at
    // which Output ends.
    TempDir tmp;
    writeWav (tmp["quiet.wav"], sine (-60.0, 6.0), 48000.0, 24);
    // A sine in both channels is about as loud in LUFS as its peak is high in dB, so a ceiling of
    // -18 dBTP holds the output near -18 LUFS, some 4 LU short of -14.
    writeWav (tmp["sine.wav"], sine (-20.0, 6.0), 48000.0, 24);

    // Each limit is described twice: `heldBy` as the printed text words it and `keyword` as the
    // report does, where scripts can rely on it.
    const struct
    {
        const char* what;
        const char* input;
        juce::StringArray extra;
        const char* heldBy;
        const char* keyword;
        // NaN marks a row whose Output value is not known beforehand; that row is judged by its
        // true peak instead.
        double outputDb;
    } cases[] {
        { "the Output range", "quiet.wav", {}, "the Output range", "output-range", 20.0 },
        { "the true-peak ceiling",
          "sine.wav",
          { "--true-peak-max", "-18" },
          "the true-peak ceiling",
          "true-peak-ceiling",
          std::nan ("") },
    };
    for (const auto& c : cases)
        for (const auto strict : { false, true })
        {
            SCOPED_TRACE (std::string (c.what) + (strict ? " with --strict" : ""));
            juce::StringArray args { tmp[c.input].getFullPathName(),
                                     tmp["out.wav"].getFullPathName(),
                                     "--target-lufs",
                                     "-14",
                                     "--report",
                                     tmp["report.json"].getFullPathName(),
                                     "--force" };
            args.addArray (c.extra);
            if (strict)
                args.add ("--strict");
            // Both runs of a row differ in --strict alone, so any difference between them is the
            // doing of that option.
            const auto r = runRender (args);
            EXPECT_EQ (r.exitCode, strict ? 1 : 0) << r.output;
            EXPECT_NE (r.output.find (std::string ("held back by ") + c.heldBy), std::string::npos) << r.output;
            EXPECT_TRUE (contains (r.output, "short by")) << r.output;
            EXPECT_TRUE (tmp["out.wav"].existsAsFile());

            const auto report = readReport (tmp["report.json"]);
            // A reference into `report`, which has to outlive it.
            const auto& target = report["files"][0]["target"];
            EXPECT_FALSE ((bool) target["reached"]);
            EXPECT_EQ (target["limitedBy"].toString(), c.keyword);
            const auto truePeak = (double) report["files"][0]["measurements"]["output"]["truePeakDbtp"];
            // NaN equals nothing, not even itself, so the marker can only be recognised with
            // isnan.
            if (std::isnan (
                    c.outputDb)) // on the Output step that leaves the true peak just under the ceiling (to 0.01 dB)
                EXPECT_TRUE (truePeak <= -18.0 && truePeak >= -18.1) << truePeak;
            else
                EXPECT_NEAR ((double) target["outputDb"], c.outputDb, 0.05);
            // The shortfall is target minus result, so it is positive when the output is too
            // quiet: an output at -18 LUFS misses -14 by 4. The tight tolerance means that the
            // report may not round this number for display.
            EXPECT_NEAR ((double) target["missedByLu"], -14.0 - outputLoudness (report), 1.0e-6);
            // The rows are built to miss by a wide margin, so a value near zero would mean that
            // the limit was not what stopped them.
            EXPECT_GT ((double) target["missedByLu"], 0.5);
            // The report has to carry the same status as the process, for a script that reads only
            // the file.
            EXPECT_EQ ((int) report["status"], strict ? 1 : 0);
            const auto check = checkReport (tmp["report.json"]);
            EXPECT_EQ (check.exitCode, 0) << check.output;
        }
}

// A folder run reports every file, the refused ones with their reason, and the summary lines
// carry each output's loudness and true peak.
TEST (RenderTool, aFolderRunReportsEveryFileAndTheirLoudness)
{
    // The text placed in out/b.wav makes the second of the two files a refused one, as no --force
    // is given.
    TempDir tmp;
    tmp["stems"].createDirectory();
    writeWav (tmp["stems"].getChildFile ("a.wav"), sine (-20.0, 4.0), 48000.0, 16);
    writeWav (tmp["stems"].getChildFile ("b.wav"), sine (-30.0, 4.0), 48000.0, 16);
    tmp["out"].createDirectory();
    tmp["out"].getChildFile ("b.wav").replaceWithText ("keep me");

    const auto r =
        runRender ({ tmp["stems"].getChildFile ("a.wav").getFullPathName(),
                     tmp["stems"].getChildFile ("b.wav").getFullPathName(), "--out-dir", tmp["out"].getFullPathName(),
                     "--target-lufs", "-18", "--report", tmp["report.json"].getFullPathName(), "--quiet" });
    // One file succeeds and one is refused, and the process returns the worse of the two statuses.
    EXPECT_EQ (r.exitCode, 2) << r.output;
    // The run is given --quiet, so this also shows that the summary lines survive it.
    EXPECT_NE (r.output.find ("LUFS"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("dBTP"), std::string::npos) << r.output;

    const auto report = readReport (tmp["report.json"]);
    // Both entries are read by index below, so the test cannot go on with fewer.
    ASSERT_EQ (report["files"].size(), 2);
    EXPECT_EQ ((int) report["status"], 2);
    EXPECT_EQ ((int) report["files"][0]["status"], 0);
    EXPECT_NEAR (outputLoudness (report, 0), -18.0, 0.1);
    EXPECT_EQ ((int) report["files"][1]["status"], 2);
    EXPECT_TRUE (report["files"][1]["message"].toString().contains ("exists"));
    // The refused file was not rendered, so its entry has no measurements at all instead of zeros
    // that could be taken for silence.
    EXPECT_TRUE (report["files"][1]["measurements"].isVoid());
    const auto check = checkReport (tmp["report.json"]);
    EXPECT_EQ (check.exitCode, 0) << check.output;
}

// The demo shows compression: the loop's hits come out flatter (peak to loudness) at about the
// loudness they went in with, through the very settings it announces; a second run does not
// overwrite the first unless forced.
TEST (RenderTool, demoRunsEndToEndAndShowsCompression)
{
    // The demo has to prove itself in three ways: its files exist and fit together, its output can
    // be reproduced from the settings it prints, and the report's numbers show the compression.
    TempDir tmp;
    const auto folder = tmp["demo"];
    const auto r = runRender ({ "--demo", folder.getFullPathName(), "--report", tmp.path ("demo.json") });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (contains (r.output, "demo-out.wav")) << r.output;
    EXPECT_TRUE (contains (r.output, "dB flatter (peak to loudness")) << r.output;

    const auto in = readAudio (folder.getChildFile ("demo-in.wav"));
    const auto out = readAudio (folder.getChildFile ("demo-out.wav"));
    ASSERT_EQ (in.audio.getNumChannels(), 2);
    ASSERT_EQ (out.audio.getNumSamples(), in.audio.getNumSamples());
    EXPECT_EQ (out.rate, 48000.0);
    // More than 192000 samples, that is, more than four seconds at 48000 Hz.
    EXPECT_GT (in.audio.getNumSamples(), 48000 * 4);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.getChildFile ("demo.png")).isValid());

    // The output is the loop's file through the compressor at the settings the demo announces.
    auto p = test::makeProcessor();
    // This processor only supplies the description of the settings, to be found word for word in
    // the program's text. A second one does the processing.
    ToolOptions::applyParameters (*p, Demo::settings());
    EXPECT_TRUE (contains (r.output, ToolOptions::describeParameters (*p))) << r.output;
    auto reference = test::makeProcessor();
    ToolOptions::applyParameters (*reference, Demo::settings());
    reference->prepareToPlay (48000.0, 512);
    // A copy of the loop as read from its file, overwritten block by block, so that `in` keeps the
    // original.
    auto through = in.audio;
    for (int start = 0; start < through.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (through.getArrayOfWritePointers(), 2, start,
                                        std::min (512, through.getNumSamples() - start));
        test::process (*reference, block);
    }
    // The tolerance is 2 to the power of -23, one step of a 24-bit sample, which leaves room for
    // the rounding of the stored output but not for a different setting.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < through.getNumSamples(); ++i)
            ASSERT_NEAR (out.audio.getSample (ch, i), through.getSample (ch, i), 1.0f / 8388608.0f)
                << "channel " << ch << " sample " << i;

    // Compressed, not turned down: flatter by a few dB, as loud within half an LU.
    const auto report = readReport (tmp["demo.json"]);
    const auto& m = report["files"][0]["measurements"];
    // Peak minus loudness, in dB: a true peak of -2 dBTP at -14 LUFS gives 12. A plain change of
    // level moves both alike and leaves the difference as it is, so only a change in dynamics
    // shows.
    const auto peakToLoudness = [] (const juce::var& side) {
        return (double) side["truePeakDbtp"] - (double) side["integratedLufs"];
    };
    // If the input had a distance of 15 dB, the output would have to come in under 12.
    EXPECT_LT (peakToLoudness (m["output"]), peakToLoudness (m["input"]) - 3.0);
    EXPECT_NEAR ((double) m["output"]["integratedLufs"], (double) m["input"]["integratedLufs"], 0.5);

    // The files of the first run are still in the folder, which is exactly what this run has to
    // refuse and the next one, with --force, has to replace.
    const auto again = runRender ({ "--demo", folder.getFullPathName() });
    EXPECT_EQ (again.exitCode, 2) << again.output;
    EXPECT_TRUE (contains (again.output, "exists from an earlier demo; pass --force")) << again.output;
    EXPECT_EQ (runRender ({ "--demo", folder.getFullPathName(), "--force", "--quiet" }).exitCode, 0);
}
} // namespace

namespace
{
// The preset is written by one run and read by others, so the first run has to succeed before
// anything after it makes sense. The altered and broken presets are made from it or placed beside
// it.
TEST (RenderTool, savedPresetsReproduceARunAndForeignPresetsAreRefused)
{
    TempDir tmp;
    // Float in and float out, so the two renders can be compared for equality.
    writeWav (tmp["in.wav"], noiseBuffer (2, 24000, 8), 48000.0, 32);
    const auto first =
        runRender ({ tmp["in.wav"].getFullPathName(), tmp["a.wav"].getFullPathName(), "--input", "14", "--ratio",
                     "12:1", "--release", "90", "--save-preset", tmp["mine.aupreset"].getFullPathName(), "--quiet" });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    ASSERT_TRUE (tmp["mine.aupreset"].existsAsFile());

    // No setting is given here apart from the preset, so the input gain, ratio and release of the
    // first run can only come from the file.
    const auto second = runRender ({ tmp["in.wav"].getFullPathName(), tmp["b.wav"].getFullPathName(), "--preset",
                                     tmp["mine.aupreset"].getFullPathName(), "--quiet" });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    const auto a = readAudio (tmp["a.wav"]), b = readAudio (tmp["b.wav"]);
    ASSERT_EQ (a.audio.getNumSamples(), b.audio.getNumSamples());
    for (int i = 0; i < a.audio.getNumSamples(); ++i)
        ASSERT_EQ (a.audio.getSample (0, i), b.audio.getSample (0, i)) << i;

    // Options given with a preset override it.
    const auto third = runRender ({ tmp["in.wav"].getFullPathName(), tmp["c.wav"].getFullPathName(), "--preset",
                                    tmp["mine.aupreset"].getFullPathName(), "--output", "-6" });
    // Run without --quiet, because the settings are read from the text: Input and Ratio have to
    // come from the preset and Output from the option.
    ASSERT_EQ (third.exitCode, 0) << third.output;
    EXPECT_NE (third.output.find ("Input 14.0 dB"), std::string::npos) << third.output;
    EXPECT_NE (third.output.find ("Ratio 12:1"), std::string::npos) << third.output;
    EXPECT_NE (third.output.find ("Output -6.0 dB"), std::string::npos) << third.output;

    const auto foreign = tmp["foreign.aupreset"];
    // The foreign preset is the program's own with one number changed, so that number alone can be
    // the reason for the refusal. If the text to replace is not found, replace returns the string
    // unchanged and the assertion below stops the test, which would otherwise go on with a valid
    // preset.
    foreign.replaceWithText (
        tmp["mine.aupreset"].loadFileAsString().replace ("<integer>1449551220</integer>", "<integer>1</integer>"));
    ASSERT_NE (foreign.loadFileAsString(), tmp["mine.aupreset"].loadFileAsString())
        << "the subtype should have been replaced";
    tmp["junk.aupreset"].replaceWithText ("<plist><dict>");

    struct Case
    {
        const char* file;
        const char* message;
    };
    // The file missing.aupreset is deliberately not created.
    const Case cases[] { { "foreign.aupreset", "is a preset for another plug-in" },
                         { "junk.aupreset", "is not a property-list preset" },
                         { "missing.aupreset", "cannot read the preset" } };
    for (const auto& c : cases)
    {
        const auto r = runRender ({ tmp["in.wav"].getFullPathName(), tmp["d.wav"].getFullPathName(), "--preset",
                                    tmp[c.file].getFullPathName() });
        // A preset that cannot be used counts as a failing file, status 1, and not as a usage
        // mistake.
        EXPECT_EQ (r.exitCode, 1) << c.file << ": " << r.output;
        EXPECT_NE (r.output.find (c.message), std::string::npos) << r.output;
        EXPECT_FALSE (tmp["d.wav"].exists());
    }

    // A preset to be saved is protected like an output: mine.aupreset exists, so without --force
    // the run is refused.
    const auto exists = runRender ({ tmp["in.wav"].getFullPathName(), tmp["e.wav"].getFullPathName(), "--save-preset",
                                     tmp["mine.aupreset"].getFullPathName() });
    EXPECT_EQ (exists.exitCode, 2);
    EXPECT_NE (exists.output.find ("exists; pass --force"), std::string::npos) << exists.output;
}

// A factory preset by name renders what its five values given as options render; the names are
// listed, an unknown one is a usage error that lists them, and a preset file still goes by path.
TEST (RenderTool, factoryPresetsByNameRenderTheirValues)
{
    // Each factory preset is rendered twice, once by name and once with its five values spelled
    // out as options, and the two outputs have to be equal sample for sample.
    TempDir tmp;
    writeWav (tmp["in.wav"], noiseBuffer (2, 24000, 8), 48000.0, 32);

    const auto listing = runRender ({ "--list-presets" });
    ASSERT_EQ (listing.exitCode, 0) << listing.output;
    for (const auto& preset : Parameters::factoryPresets)
        EXPECT_NE (listing.output.find (preset.name), std::string::npos) << preset.name;

    // A preset stores its ratio as a position, which must not be passed on as a number: position 4
    // is All, but "--ratio 4" means 4:1. The choice's name has one meaning only.
    const auto ratioName = [] (int index) { return juce::String (Parameters::ratioChoices[(size_t) index].name); };
    for (const auto& preset : Parameters::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        // The name is given in capitals, so this also shows that case does not matter.
        const auto byName = runRender ({ tmp["in.wav"].getFullPathName(), tmp["named.wav"].getFullPathName(),
                                         "--preset", juce::String (preset.name).toUpperCase(), "--force", "--quiet" });
        ASSERT_EQ (byName.exitCode, 0) << byName.output;
        // The values travel as decimal text here, and have to be read back as the same numbers for
        // the outputs to be equal.
        const auto byValues =
            runRender ({ tmp["in.wav"].getFullPathName(), tmp["values.wav"].getFullPathName(), "--input",
                         juce::String (preset.input), "--attack", juce::String (preset.attack), "--release",
                         juce::String (preset.release), "--ratio", ratioName (preset.ratio), "--output",
                         juce::String (preset.output), "--force", "--quiet" });
        ASSERT_EQ (byValues.exitCode, 0) << byValues.output;
        const auto a = readAudio (tmp["named.wav"]), b = readAudio (tmp["values.wav"]);
        ASSERT_EQ (a.audio.getNumSamples(), b.audio.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.audio.getNumSamples(); ++i)
                ASSERT_EQ (a.audio.getSample (ch, i), b.audio.getSample (ch, i)) << ch << " " << i;
    }

    // Options given with a factory preset override it, as with a file.
    const auto over = runRender ({ tmp["in.wav"].getFullPathName(), tmp["over.wav"].getFullPathName(), "--preset",
                                   "peak-limiter", "--output", "-6", "--force" });
    // "peak-limiter", in lower case and with a hyphen, has to be accepted as a preset's name, and
    // the Ratio in the text shows that its values were loaded.
    ASSERT_EQ (over.exitCode, 0) << over.output;
    EXPECT_NE (over.output.find ("Ratio 20:1"), std::string::npos) << over.output;
    EXPECT_NE (over.output.find ("Output -6.0 dB"), std::string::npos) << over.output;

    const auto unknown =
        runRender ({ tmp["in.wav"].getFullPathName(), tmp["u.wav"].getFullPathName(), "--preset", "Vocal Levler" });
    // The name is misspelled on purpose. It is a usage mistake, status 2, whereas the preset file
    // that cannot be read further down gives 1.
    EXPECT_EQ (unknown.exitCode, 2) << unknown.output;
    EXPECT_NE (unknown.output.find ("no factory preset is named 'Vocal Levler'"), std::string::npos) << unknown.output;
    // The list in the message has to contain the correctly spelled name, so the user can see the
    // slip.
    EXPECT_NE (unknown.output.find ("\"Vocal Leveller\""), std::string::npos) << unknown.output;
    EXPECT_FALSE (tmp["u.wav"].exists());

    // A name with the preset-file extension is a file, never a factory preset.
    const auto asFile = runRender (
        { tmp["in.wav"].getFullPathName(), tmp["f.wav"].getFullPathName(), "--preset", "Mix Glue.aupreset" });
    EXPECT_EQ (asFile.exitCode, 1) << asFile.output;
    EXPECT_NE (asFile.output.find ("cannot read the preset"), std::string::npos) << asFile.output;
}
} // namespace

namespace
{
//==============================================================================
// FLAC and Ogg Vorbis, in and out.

float rmsDb (const juce::AudioBuffer<float>& b)
{
    // Level of the first channel over its whole length. Silence gives the floor of gainToDecibels,
    // -100 dB, and not minus infinity.
    return juce::Decibels::gainToDecibels (b.getRMSLevel (0, 0, b.getNumSamples()));
}

TEST (RenderTool, flacIsLosslessInAndOutAndKeepsItsDepth)
{
    TempDir tmp;
    const auto input = noiseBuffer (2, 30000, 31);
    writeSound (tmp["in.flac"], input, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    // The WAV is made from the decoded FLAC and not from `input`, so both files hold the same
    // 24-bit samples and any difference in the outputs comes from the program.
    writeWav (tmp["in.wav"], readAudio (tmp["in.flac"]).audio, 44100.0, 24);

    // The same audio from FLAC and from WAV, out as FLAC and as WAV: the same samples, to the step
    // of 24 bits.
    for (const auto& [in, out] :
         { std::pair { "in.flac", "a.flac" }, std::pair { "in.wav", "b.wav" }, std::pair { "in.flac", "c.wav" } })
    {
        // Three routes: FLAC to FLAC, WAV to WAV and FLAC to WAV. The input gain of 12 dB makes it
        // a real render and not a mere conversion.
        const auto r =
            runRender ({ tmp[in].getFullPathName(), tmp[out].getFullPathName(), "--input", "12", "--quiet" });
        ASSERT_EQ (r.exitCode, 0) << in << " -> " << out << ": " << r.output;
    }
    const auto a = readAudio (tmp["a.flac"]), b = readAudio (tmp["b.wav"]), c = readAudio (tmp["c.wav"]);
    EXPECT_EQ (a.bits, 24);
    EXPECT_EQ (a.rate, 44100.0);
    ASSERT_EQ (a.audio.getNumSamples(), 30000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 30000; ++i)
        {
            // One 24-bit step is about 1.2e-7, so this allows two steps between files that are
            // stored differently and read by different libraries. The WAV to WAV result is the
            // reference for the other two.
            ASSERT_NEAR (a.audio.getSample (ch, i), b.audio.getSample (ch, i), 2.5e-7f) << i;
            ASSERT_NEAR (c.audio.getSample (ch, i), b.audio.getSample (ch, i), 2.5e-7f) << i;
        }

    // A depth FLAC cannot write is refused when asked for, and chosen for the nearest otherwise.
    const auto refused =
        runRender ({ tmp["in.wav"].getFullPathName(), tmp["d.flac"].getFullPathName(), "--bits", "32" });
    // Asking for 32 bits explicitly is a usage mistake and leaves no file, while the float input
    // below, without --bits, is written at 24.
    EXPECT_EQ (refused.exitCode, 2) << refused.output;
    EXPECT_FALSE (tmp["d.flac"].exists());
    writeWav (tmp["float.wav"], input, 44100.0, 32);
    ASSERT_EQ (runRender ({ tmp["float.wav"].getFullPathName(), tmp["e.flac"].getFullPathName(), "--quiet" }).exitCode,
               0);
    EXPECT_EQ (readAudio (tmp["e.flac"]).bits, 24);
}

// A lossy file does not return the samples that went in, so levels are compared here instead of
// samples, against a WAV rendered from the same input.
TEST (RenderTool, oggVorbisInAndOut)
{
    TempDir tmp;
    const auto input = noiseBuffer (2, 48000, 32);
    writeWav (tmp["in.wav"], input, 48000.0, 24);
    ASSERT_EQ (
        runRender ({ tmp["in.wav"].getFullPathName(), tmp["lossless.wav"].getFullPathName(), "--quiet" }).exitCode, 0);
    const auto r = runRender ({ tmp["in.wav"].getFullPathName(), tmp["out.ogg"].getFullPathName(), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto lossless = readAudio (tmp["lossless.wav"]), ogg = readAudio (tmp["out.ogg"]);
    EXPECT_EQ (ogg.audio.getNumChannels(), 2);
    EXPECT_EQ (ogg.rate, 48000.0);
    // The codec works in blocks and may change the length slightly; 2048 samples are about 43 ms
    // at 48000 Hz.
    EXPECT_NEAR (ogg.audio.getNumSamples(), 48000, 2048);
    EXPECT_NEAR (rmsDb (ogg.audio), rmsDb (lossless.audio), 0.5); // lossy, at its highest quality

    // And read: an Ogg file in gives the compressor's output of what it decodes to.
    writeSound (tmp["in.ogg"], input, 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const auto fromOgg =
        runRender ({ tmp["in.ogg"].getFullPathName(), tmp["from-ogg.wav"].getFullPathName(), "--quiet" });
    ASSERT_EQ (fromOgg.exitCode, 0) << fromOgg.output;
    // This input has been through the codec before it is compressed and the reference has not, so
    // again only the level has to agree, within half a dB.
    EXPECT_NEAR (rmsDb (readAudio (tmp["from-ogg.wav"]).audio), rmsDb (lossless.audio), 0.5);
}

//==============================================================================
// Several inputs into a folder.

TEST (RenderTool, severalInputsIntoAFolderGiveWhatOneByOneGives)
{
    // The inputs differ in rate, length, channels, depth and format, so anything carried over from
    // one file to the next would show against the single runs.
    TempDir tmp;
    writeWav (tmp["drums.wav"], noiseBuffer (2, 24000, 41), 48000.0, 24);
    writeWav (tmp["bass.wav"], noiseBuffer (1, 30000, 42), 44100.0, 16);
    writeSound (tmp["keys.flac"], noiseBuffer (2, 20000, 43), 96000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    writeWav (tmp["vox.wav"], noiseBuffer (2, 10000, 44), 48000.0, 32);
    const char* names[] { "drums.wav", "bass.wav", "keys.flac", "vox.wav" };

    juce::StringArray args;
    for (const auto* name : names)
        args.add (tmp[name].getFullPathName());
    // The folder "stems" does not exist yet, so the program has to create it.
    args.addArray ({ "--out-dir", tmp["stems"].getFullPathName(), "--input", "9", "--ratio", "8:1" });
    const auto r = runRender (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_NE (r.output.find ("4 of 4 files done"), std::string::npos) << r.output;

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        // The state fills a column of eight characters, in which "ok", "failed" and "refused" are
        // padded to the same width; the spaces are part of what is matched.
        EXPECT_NE (r.output.find (std::string ("ok      ") + name + " -> "), std::string::npos) << r.output;
        const auto single = tmp.dir.getChildFile (juce::String ("single-") + name);
        // The same options as in the folder run, apart from --quiet. Any setting added there has
        // to be added here as well.
        ASSERT_EQ (runRender ({ tmp[name].getFullPathName(), single.getFullPathName(), "--input", "9", "--ratio", "8:1",
                                "--quiet" })
                       .exitCode,
                   0);
        // Without --format each output keeps its input's name and extension, so it is found under
        // the same name in the folder.
        const auto together = readAudio (tmp["stems"].getChildFile (name)), alone = readAudio (single);
        ASSERT_EQ (together.audio.getNumSamples(), alone.audio.getNumSamples());
        EXPECT_EQ (together.rate, alone.rate);
        EXPECT_EQ (together.bits, alone.bits);
        for (int ch = 0; ch < alone.audio.getNumChannels(); ++ch)
            for (int i = 0; i < alone.audio.getNumSamples(); ++i)
                ASSERT_EQ (together.audio.getSample (ch, i), alone.audio.getSample (ch, i)) << i;
    }

    // --format writes every output in one format.
    const auto asFlac = runRender ({ tmp["drums.wav"].getFullPathName(), tmp["bass.wav"].getFullPathName(), "--out-dir",
                                     tmp["flac"].getFullPathName(), "--format", "flac", "--quiet" });
    ASSERT_EQ (asFlac.exitCode, 0) << asFlac.output;
    // One format for all does not mean one depth: the 24-bit and the 16-bit input each keep their
    // own.
    EXPECT_EQ (readAudio (tmp["flac"].getChildFile ("drums.flac")).bits, 24);
    EXPECT_EQ (readAudio (tmp["flac"].getChildFile ("bass.flac")).bits, 16);
}

// Five inputs cover one success, two that cannot be read and two whose output is refused. The
// later parts each start a new run and rely on the files made at the top.
TEST (RenderTool, aBadFileInAFolderRunStopsOnlyItselfAndEverySafetyRuleHoldsPerFile)
{
    TempDir tmp;
    writeWav (tmp["good.wav"], noiseBuffer (2, 12000, 51), 48000.0, 24);
    writeWav (tmp["also-good.wav"], noiseBuffer (2, 12000, 52), 48000.0, 24);
    tmp["notes.wav"].replaceWithText ("not audio");
    tmp["other"].createDirectory();
    writeWav (tmp["other"].getChildFile ("good.wav"), noiseBuffer (2, 12000, 53), 48000.0, 24);
    tmp["out"].createDirectory();
    tmp["out"].getChildFile ("also-good.wav").replaceWithText ("keep me");

    // The order counts: the first good.wav claims that name in the folder, so the one from "other"
    // comes too late and is refused. Only good.wav, first in the list, is done.
    const auto r = runRender ({ tmp["good.wav"].getFullPathName(), tmp["notes.wav"].getFullPathName(),
                                tmp["also-good.wav"].getFullPathName(), tmp["missing.wav"].getFullPathName(),
                                tmp["other"].getChildFile ("good.wav").getFullPathName(), "--out-dir",
                                tmp["out"].getFullPathName() });
    EXPECT_EQ (r.exitCode, 2) << r.output; // an output was refused: the worst of the files' statuses
    EXPECT_NE (r.output.find ("ok      good.wav -> "), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("failed  notes.wav: cannot read"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("failed  missing.wav: cannot read"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("refused also-good.wav:"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("exists; pass --force to overwrite it"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("refused good.wav: another input writes"), std::string::npos) << r.output;
    EXPECT_NE (r.output.find ("1 of 5 files done"), std::string::npos) << r.output;

    EXPECT_TRUE (tmp["out"].getChildFile ("good.wav").existsAsFile());
    EXPECT_EQ (tmp["out"].getChildFile ("also-good.wav").loadFileAsString(), "keep me");
    EXPECT_FALSE (tmp["out"].getChildFile ("notes.wav").exists());
    EXPECT_EQ (tmp["out"].findChildFiles (juce::File::findFiles, false, "*partial*").size(), 0);

    // Only files that cannot be read: status 1.
    const auto unreadable =
        runRender ({ tmp["notes.wav"].getFullPathName(), "--out-dir", tmp["out2"].getFullPathName() });
    // The same unreadable file gave way to a refused output above; alone it determines the status.
    EXPECT_EQ (unreadable.exitCode, 1) << unreadable.output;

    // Never an input: into the inputs' own folder every output is refused, and the inputs stay.
    const auto hash = tmp["good.wav"].hashCode64();
    const auto intoItself =
        runRender ({ tmp["good.wav"].getFullPathName(), "--out-dir", tmp.dir.getFullPathName(), "--force" });
    // --force permits replacing an old output, but it does not lift the protection of the inputs.
    EXPECT_EQ (intoItself.exitCode, 2) << intoItself.output;
    EXPECT_NE (intoItself.output.find ("would overwrite the input"), std::string::npos) << intoItself.output;
    EXPECT_EQ (tmp["good.wav"].hashCode64(), hash);
    // Nor another input that a new extension lands on: song.flac as WAV would replace song.wav.
    writeSound (tmp["song.flac"], noiseBuffer (2, 1000, 54), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeWav (tmp["song.wav"], noiseBuffer (2, 1000, 55), 48000.0, 16);
    const auto songHash = tmp["song.wav"].hashCode64();
    const auto ontoAnother =
        runRender ({ tmp["song.flac"].getFullPathName(), tmp["song.wav"].getFullPathName(), "--out-dir",
                     tmp["converted"].getFullPathName(), "--format", "wav", "--force" });
    EXPECT_EQ (ontoAnother.exitCode, 2) << ontoAnother.output; // two inputs, one output name
    // In the inputs' own folder song.flac would become song.wav, which is another input, and
    // song.wav would overwrite itself.
    const auto sameFolder = runRender ({ tmp["song.flac"].getFullPathName(), tmp["song.wav"].getFullPathName(),
                                         "--out-dir", tmp.dir.getFullPathName(), "--format", "wav", "--force" });
    EXPECT_EQ (sameFolder.exitCode, 2) << sameFolder.output;
    EXPECT_NE (sameFolder.output.find ("refused song.flac: the output would overwrite the input"), std::string::npos)
        << sameFolder.output;
    EXPECT_EQ (tmp["song.wav"].hashCode64(), songHash);

    // Usage mistakes stop the run before any file.
    EXPECT_EQ (runRender ({ "--out-dir", tmp["x"].getFullPathName() }).exitCode, 2);
    EXPECT_EQ (
        runRender ({ tmp["good.wav"].getFullPathName(), "--out-dir", tmp["x"].getFullPathName(), "--format", "xyz" })
            .exitCode,
        2);
    // A plot names a single picture, which does not go with a run into a folder.
    EXPECT_EQ (runRender ({ tmp["good.wav"].getFullPathName(), "--out-dir", tmp["x"].getFullPathName(), "--plot",
                            tmp["p.png"].getFullPathName() })
                   .exitCode,
               2);
    // None of the three commands may even create the folder, which shows that the options are
    // judged before any work.
    EXPECT_FALSE (tmp["x"].exists());
}
} // namespace

namespace
{
using namespace rendertest;

// An input named twice (in any spelling) would be rendered twice into one output: refused before
// any work.
TEST (RenderTool, aFolderRunRefusesAnInputGivenTwiceBeforeAnyWork)
{
    // The third argument has "/./" in its path: it differs as text but leads to the same file, so
    // comparing the arguments as typed would not find the repetition.
    TempDir tmp;
    writeWav (tmp["a.wav"], noiseBuffer (2, 4800, 1), 48000.0, 16);
    writeWav (tmp["b.wav"], noiseBuffer (2, 4800, 2), 48000.0, 16);
    const auto r = runRender ({ tmp.path ("a.wav"), tmp.path ("b.wav"), tmp.dir.getFullPathName() + "/./a.wav",
                                "--out-dir", tmp.path ("out") });
    EXPECT_EQ (r.exitCode, 2) << r.output;
    // Two different outputs are not at issue here, so the message has to speak of the input given
    // twice and not of a clash of output names.
    EXPECT_TRUE (contains (r.output, "a.wav is given twice; give each input once")) << r.output;
    // JUCE counts 0 for a folder that does not exist, so this holds whether or not the folder was
    // created.
    EXPECT_EQ (tmp["out"].getNumberOfChildFiles (juce::File::findFiles), 0);
}

// A file with no audio is done (an empty output), and the summary says there was nothing to
// process rather than a speed.
TEST (RenderTool, anInputWithNoAudioSaysSo)
{
    // A valid WAV with two channels and no frames: the file can be opened, there is just nothing
    // in it.
    TempDir tmp;
    writeWav (tmp["empty.wav"], juce::AudioBuffer<float> (2, 0), 48000.0, 16);
    const auto r = runRender ({ tmp.path ("empty.wav"), tmp.path ("out.wav") });
    // An empty input is no error, so a script working through many files is not stopped by it.
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (contains (r.output, "nothing to process: the input holds no audio")) << r.output;
    // A speed is the length of the audio over the time taken, which says nothing when the length
    // is zero.
    EXPECT_FALSE (contains (r.output, "x realtime")) << r.output;
    EXPECT_EQ (readAudio (tmp["out.wav"]).audio.getNumSamples(), 0);
}
} // namespace
