// The built VST3 and LV2 bundles in a real DAW: headless Ardour (Dummy backend) plays a
// region through the plug-in on a stereo track and exports the master bus; the result
// must match gallivant-render on the same file with the same settings.
//
// Tolerance: 1e-6 absolute (-120 dBFS). The input is a 32-bit float file, so Ardour and
// the tool feed the processor identical samples; Ardour's unity fader, panner and master
// bus and its own block sizes leave them identical too (the engine is block-size
// invariant), and in practice the files match to the bit. The margin only allows for a
// last-bit rounding in the host's mixing; a wrong parameter mapping, layout, offset or a
// glide at the start would be off by orders of magnitude more.

#include "engine/PluginProcessor.h"
#include "support/TemporaryHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <functional>
#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLength = 96000;
constexpr float kTolerance = 1.0e-6f;

const char* const luaTool = "/usr/bin/ardour7-lua";
const char* const exportTool = "/usr/bin/ardour7-export";
const char* const scanner = "/usr/lib/ardour7/ardour-vst3-scanner";

/** Runs a command in its own process group with its output in `log`. While it runs, `done`
    is polled: once the work is there the command gets a few seconds to exit on its own and is
    then ended (Ardour sometimes hangs in teardown after finishing); at `timeoutMs` it is ended
    in any case. Returns whether the work is there. */
bool runOnce (const juce::StringArray& command, int timeoutMs, const std::function<bool()>& done, const juce::File& log)
{
    std::vector<std::string> words;
    for (const auto& word : command)
        words.push_back (word.toStdString());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);
    const auto logPath = log.getFullPathName().toStdString();

    const pid_t pid = fork();
    if (pid == 0)
    {
        setpgid (0, 0);
        const int fd = open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2 (fd, 1);
        dup2 (fd, 2);
        execvp (argv[0], argv.data());
        _exit (127);
    }
    if (pid < 0)
        return false;
    setpgid (pid, pid);

    const auto start = juce::Time::getMillisecondCounter();
    juce::uint32 doneAt = 0;
    for (;;)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            break;
        const auto now = juce::Time::getMillisecondCounter();
        if (doneAt == 0 && done())
            doneAt = now;
        if (now - start > static_cast<juce::uint32> (timeoutMs) || (doneAt != 0 && now - doneAt > 3000))
        {
            kill (-pid, SIGKILL); // the group of the command started above, nothing else
            waitpid (pid, &status, 0);
            break;
        }
        juce::Thread::sleep (200);
    }
    return done();
}

bool runUntil (const juce::StringArray& command, int timeoutMs, const std::function<bool()>& done, const juce::File& log,
               const std::function<void()>& beforeEachAttempt = {})
{
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        if (beforeEachAttempt)
            beforeEachAttempt();
        log.appendText ("--- attempt " + juce::String (attempt) + ": " + command.joinIntoString (" ") + "\n");
        const auto started = juce::Time::getMillisecondCounter();
        const bool succeeded = runOnce (command, timeoutMs, done, log);
        log.appendText ("--- " + juce::String (succeeded ? "done" : "not done") + " after "
                        + juce::String (juce::Time::getMillisecondCounter() - started) + " ms\n");
        if (succeeded)
            return true;
    }
    return false;
}

int runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return -1;
    process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return static_cast<int> (process.getExitCode());
}

juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> buffer (2, kLength);
    juce::Random random (7);
    for (int i = 0; i < kLength; ++i)
    {
        const double t = i / kRate;
        const float level = (i / 12000) % 3 == 2 ? 0.01f : 1.0f; // the gate opens and closes
        buffer.setSample (0, i, level * static_cast<float> (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * t) + 0.1 * (random.nextFloat() - 0.5f)));
        buffer.setSample (1, i, level * static_cast<float> (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 430.0 * t) + 0.1 * (random.nextFloat() - 0.5f)));
    }
    return buffer;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (file.createOutputStream().release(), kRate, 2, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> buffer;
    if (reader != nullptr)
    {
        buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    }
    return buffer;
}

float maximumDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

using Settings = std::vector<std::pair<juce::String, float>>; // identifier, real value

class Ardour : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI init;
    testsupport::TemporaryFolder temporary { "gallivant-ardour-" };
    juce::File root = temporary.folder;
    // Ardour keeps its configuration, caches and plug-in lists under HOME: a private one.
    testsupport::TemporaryHome privateHome;
    juce::File home = privateHome.getFolder();
    juce::File input = root.getChildFile ("input.wav");
    juce::File log = root.getChildFile ("ardour.log"); // everything Ardour said, shown on failure

    void SetUp() override
    {
        for (const char* tool : { luaTool, exportTool, scanner })
            ASSERT_TRUE (juce::File (tool).existsAsFile()) << tool << " is missing: install the Debian package ardour";

        for (const char* variable : { "LV2_PATH", "VST3_PATH" })
            unsetenv (variable);

        ASSERT_TRUE (juce::File (GALLIVANT_VST3_BUNDLE).copyDirectoryTo (home.getChildFile (".vst3/QuillwortGallivant2.vst3")));
        ASSERT_TRUE (juce::File (GALLIVANT_LV2_BUNDLE).copyDirectoryTo (home.getChildFile (".lv2/QuillwortGallivant2.lv2")));
        // The factory presets where the install puts them for LV2 hosts' menus.
        ASSERT_TRUE (juce::File (GALLIVANT_LV2_PRESET_BUNDLE).copyDirectoryTo (home.getChildFile (".lv2/QuillwortGallivant2Presets.lv2")));
        ASSERT_TRUE (writeFloatWav (input, makeInput()));

        // Ardour takes a scanner cache entry as stale unless it is newer than the module to
        // the sub-second, while the scanner stamps it with whole seconds: date the copies back.
        const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
            entry.getFile().setLastModificationTime (anHourAgo);
    }

    void TearDown() override
    {
        if (const char* show = std::getenv ("GALLIVANT_SHOW_ARDOUR_LOG"); show != nullptr || HasFailure())
            std::cout << log.loadFileAsString() << std::endl;
    }

    /** A session with a stereo track carrying the plug-in, the region added to its file,
        exported through Ardour. Returns the exported file. */
    juce::File renderInArdour (const juce::String& name, const juce::String& pluginId, const juce::String& pluginType,
                               const Settings& settings, const juce::String& preset = {})
    {
        const auto folder = root.getChildFile (name);
        const auto sessionFile = folder.getChildFile (name + ".ardour");

        juce::String lua;
        lua << "local backend = AudioEngine:set_backend('None (Dummy)', '', '')\n"
            << "backend:set_sample_rate(" << juce::String (kRate) << ")\n"
            << "local s = create_session('" << folder.getFullPathName() << "', '" << name << "', " << juce::String (kRate) << ")\n"
            << "assert(s, 'session not created')\n"
            << "local tracks = s:new_audio_track(2, 2, nil, 1, 'Track', ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)\n"
            << "local p = ARDOUR.LuaAPI.new_plugin(s, '" << pluginId << "', ARDOUR.PluginType." << pluginType << ", '" << preset << "')\n"
            << "assert(not p:isnil(), 'plug-in not found')\n"
            << "assert(tracks:front():add_processor_by_index(p, 0, nil, true), 'plug-in not added')\n";

        // Ardour addresses VST3 parameters by index with normalised values.
        QuillwortTemplateAudioProcessor processor;
        const auto& parameters = processor.getParameters();
        for (const auto& [id, value] : settings)
        {
            auto* parameter = processor.parameters.getParameter (id);
            char normalised[32];
            std::snprintf (normalised, sizeof normalised, "%.9g", static_cast<double> (parameter->convertTo0to1 (value)));
            lua << "assert(ARDOUR.LuaAPI.set_processor_param(p, " << parameters.indexOf (parameter) << ", " << normalised
                << "), 'parameter " << id << "')\n";
        }
        lua << "s:save_state('', false, false, false, false, false)\n"
            << "close_session()\n"
            << "quit()\n";
        const auto script = root.getChildFile (name + ".lua");
        script.replaceWithText (lua);

        const bool created = runUntil ({ luaTool, script.getFullPathName() }, 40000, [&] {
            return sessionFile.loadFileAsString().contains ("type=\"" + pluginType.toLowerCase() + "\"");
        }, log, [&] { folder.deleteRecursively(); });
        if (! created)
        {
            folder.deleteRecursively();
            return {};
        }

        // Ardour 7.3's Lua cannot import: the region goes into the saved session file.
        const auto audioFolder = folder.getChildFile ("interchange/" + name + "/audiofiles");
        audioFolder.createDirectory();
        input.copyFileTo (audioFolder.getChildFile ("input.wav"));

        auto session = sessionFile.loadFileAsString();
        const auto length = juce::String (static_cast<juce::int64> (kLength) * (282240000 / static_cast<juce::int64> (kRate))); // superclock ticks
        const juce::String sources = "<Sources>\n"
                                     "<Source name=\"input.wav\" type=\"audio\" flags=\"\" id=\"900001\" channel=\"0\" origin=\"\"/>\n"
                                     "<Source name=\"input.wav\" type=\"audio\" flags=\"\" id=\"900002\" channel=\"1\" origin=\"\"/>\n"
                                     "</Sources>";
        const juce::String locations = "<Locations>\n<Location id=\"900003\" name=\"session\" start=\"a0\" end=\"a" + length
                                       + "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/>\n</Locations>";
        const juce::String region = "<Region name=\"input\" id=\"900004\" type=\"audio\" position=\"a0\" length=\"a" + length
                                    + "@a0\" start=\"a0\" sync-position=\"a0\" muted=\"0\" opaque=\"1\" locked=\"0\" hidden=\"0\""
                                      " whole-file=\"0\" layering-index=\"0\" envelope-active=\"0\" fade-in-active=\"0\""
                                      " fade-out-active=\"0\" scale-amplitude=\"1\" source-0=\"900001\" source-1=\"900002\""
                                      " master-source-0=\"900001\" master-source-1=\"900002\" channels=\"2\"/>";
        const int playlist = session.indexOf ("<Playlist ");
        const int playlistEnd = session.indexOf (playlist, "/>");
        EXPECT_TRUE (session.contains ("<Sources/>") && session.contains ("<Locations/>") && playlist > 0 && playlistEnd > playlist)
            << "unexpected session file layout";
        session = session.substring (0, playlistEnd) + ">\n" + region + "\n</Playlist>" + session.substring (playlistEnd + 2);
        session = session.replace ("<Sources/>", sources).replace ("<Locations/>", locations);
        sessionFile.replaceWithText (session);

        const auto exported = root.getChildFile (name + "-export.wav");
        // An export stopped part-way may leave its file and what it saved of the session behind:
        // every attempt starts from the session as written here.
        runUntil ({ exportTool, "-b", "float", "-o", exported.getFullPathName(), folder.getFullPathName(), name }, 50000, [&] {
            return readAudio (exported).getNumSamples() == kLength;
        }, log, [&] {
            exported.deleteFile();
            for (const auto& leftover : folder.findChildFiles (juce::File::findFiles, false, "*.pending;*.bak;instant.xml"))
                leftover.deleteFile();
            sessionFile.replaceWithText (session);
        });
        return exported;
    }

    /** Ardour's VST3 scanner run as Ardour runs it, so that a session finds the VST3. */
    bool scanVst3()
    {
        const auto vst3 = home.getChildFile (".vst3/QuillwortGallivant2.vst3");
        const auto cache = home.getChildFile (".cache/ardour7/vst");
        return runUntil ({ "env", "LD_LIBRARY_PATH=/usr/lib/ardour7", scanner, "-f", "-q", vst3.getFullPathName() }, 30000,
                         [&] {
                             const auto entries = cache.findChildFiles (juce::File::findFiles, false, "*.v3i");
                             return entries.size() == 1 && entries[0].loadFileAsString().contains ("</VST3Cache>");
                         }, log);
    }

    juce::AudioBuffer<float> renderWithTool (const Settings& settings, const juce::File& preset = {})
    {
        juce::StringArray command { GALLIVANT_RENDER_PATH, "--quiet" };
        if (preset != juce::File())
            command.addArray ({ "--preset", preset.getFullPathName() });
        for (const auto& [id, value] : settings)
            command.addArray ({ "--set", id + "=" + juce::String (value) });
        const auto output = root.getChildFile ("tool-" + juce::String (settings.size()) + preset.getFileNameWithoutExtension() + ".wav");
        command.addArray ({ input.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (runTool (command), 0);
        return readAudio (output);
    }
};
} // namespace

TEST_F (Ardour, Vst3WithNonDefaultSettingsMatchesTheRenderTool)
{
    ASSERT_TRUE (scanVst3()) << log.loadFileAsString();

    const Settings settings { { "Threshold", -40.0f }, { "Attack", 5.0f }, { "Release", 200.0f }, { "Type", 5.0f },
                              { "Gain", 15.0f },       { "Spectrum", 3000.0f }, { "StereoTilt", -10.0f }, { "Distortion", 70.0f },
                              { "HighPass", 60.0f },   { "DryWet", 80.0f } };
    const auto exported = readAudio (renderInArdour ("vst3session", "Gallivant v2", "VST3", settings));
    ASSERT_EQ (exported.getNumChannels(), 2) << log.loadFileAsString();
    ASSERT_EQ (exported.getNumSamples(), kLength) << log.loadFileAsString();

    const auto expected = renderWithTool (settings);
    const float difference = maximumDifference (exported, expected);
    std::cout << "VST3 in Ardour vs gallivant-render: largest difference " << difference << std::endl;
    EXPECT_LE (difference, kTolerance);
    // The settings really arrived: the defaults sound clearly different.
    EXPECT_GT (maximumDifference (exported, renderWithTool ({})), 0.05f);
}

TEST_F (Ardour, Lv2AtDefaultsMatchesTheRenderTool)
{
    const auto exported = readAudio (renderInArdour ("lv2session", GALLIVANT_LV2_URI, "LV2", {}));
    ASSERT_EQ (exported.getNumChannels(), 2) << log.loadFileAsString();
    ASSERT_EQ (exported.getNumSamples(), kLength) << log.loadFileAsString();

    const float difference = maximumDifference (exported, renderWithTool ({}));
    std::cout << "LV2 in Ardour vs gallivant-render: largest difference " << difference << std::endl;
    EXPECT_LE (difference, kTolerance);
    EXPECT_GT (maximumDifference (exported, readAudio (input)), 0.05f); // the plug-in did process
}

// A factory preset chosen by name from Ardour's LV2 preset menu sounds as the preset bar's load
// of the same file. Not to the bit: when Ardour opens the session it runs the plug-in for one
// block at its defaults before it restores the saved state, so the smoothers glide from the
// defaults to the preset, where the tool starts on it. A single-precision one-pole glide comes to
// rest where a step rounds to nothing, about 1e-4 of the value short of its target (drive
// 39.8071 for 39.8107 here), which leaves the export up to 1.2e-4 (-78 dBFS) off the tool's all
// through. 1e-3 allows that, while a wrong or missing preset is off by more than 0.05.
// (Ardour 7.3 hangs loading a VST3 preset file: its restartComponent, which JUCE's wrapper calls
// from setComponentState, waits on a lock Ardour's load_preset holds; so no VST3 case here.)
TEST_F (Ardour, Lv2FactoryPresetFromItsPresetMenuMatchesTheRenderToolLoadingIt)
{
    const juce::String preset = "Hard Clip Crunch";
    const auto exported = readAudio (renderInArdour ("lv2preset", GALLIVANT_LV2_URI, "LV2", {}, preset));
    ASSERT_EQ (exported.getNumSamples(), kLength) << log.loadFileAsString();

    const auto expected = renderWithTool ({}, juce::File (GALLIVANT_FACTORY_PRESETS).getChildFile (preset + ".qw"));
    const float difference = maximumDifference (exported, expected);
    std::cout << preset << " from Ardour's LV2 preset menu vs gallivant-render: largest difference " << difference << std::endl;
    EXPECT_LE (difference, 1.0e-3f);
    EXPECT_GT (maximumDifference (exported, renderWithTool ({})), 0.05f) << "the preset was not recalled";
}
