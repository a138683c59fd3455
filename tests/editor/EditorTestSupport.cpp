/*
 * Drives a real editor from a test program without a host. The pump functions run JUCE's message
 * queue on the calling thread, EditorFixture opens and closes the editor in the order a processor
 * expects, and Mouse feeds timed events into the window's peer. The program's main registers an
 * environment that starts JUCE before the first test and shuts it down after the last.
 */
#include "EditorTestSupport.h"
#include "support/MessageLoopStep.h"

#include <X11/Xlib.h>


namespace editortest
{
// Runs for the whole time even when the queue is empty, so messages posted by other messages are
// handled too. The short sleep keeps an idle wait from spinning.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// The condition is tested before any message is dispatched, so one that already holds returns at
// once. It is asked again at the end, so it must bear repeated calls, and a success on the last
// message counts even if the time is up.
bool pumpUntil (std::function<bool()> condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    return condition();
}

EditorFixture::EditorFixture()
    : editor (dynamic_cast<QuillwortTemplateAudioProcessorEditor*> (processor.createEditorIfNeeded()))
{
}

// Only notifies the processor; the editor member is deleted afterwards, and before the processor
// because it is declared later.
EditorFixture::~EditorFixture()
{
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());
}

void EditorFixture::reopen()
{
    // While the processor still has an active editor, createEditorIfNeeded returns that one, so
    // the old editor is signed off and deleted first. References to it, including those in a
    // Mouse, end here.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    editor.reset (dynamic_cast<QuillwortTemplateAudioProcessorEditor*> (processor.createEditorIfNeeded()));
}

juce::Image EditorFixture::render()
{
    // The editor's size already includes its scale, so at 1.5 the 530 by 440 body gives an image
    // of 795 by 660. A software image lets the pixels be read back directly.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);
    return image;
}

Mouse::Mouse (QuillwortTemplateAudioProcessorEditor& e) : editor (e)
{
    editor.setVisible (true);
    editor.addToDesktop (0);
    // The peer exists only once the editor is on the desktop.
    peer = editor.getPeer();
}

Mouse::~Mouse()
{
    // The modifiers are global to JUCE, so a button left down would leak into the next test.
    juce::ModifierKeys::currentModifiers = {};
    editor.removeFromDesktop();
}

void Mouse::send (juce::Point<float> bodyPosition, juce::ModifierKeys mods)
{
    // The X peer records the keys before dispatching; the event then reads them back.
    juce::ModifierKeys::currentModifiers = mods;
    // Time advances by 20 ms per event, so two clicks in a row have presses 40 ms apart and count
    // as a double-click unless pause comes between them.
    now += 20;
    // Callers use unscaled body units; at scale 1.5 the point (10, 10) becomes (15, 15) in the
    // window.
    const auto inPeer = editor.getLocalPoint (&editor.getEditorBody(), bodyPosition);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                            inPeer,
                            mods,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            now);
}

void Mouse::down (juce::Point<float> p, juce::ModifierKeys keys)
{
    send (p, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void Mouse::drag (juce::Point<float> p, juce::ModifierKeys keys)
{
    // The same event as a press: JUCE takes it as a drag because the button is already held, so
    // down has to come first.
    send (p, keys.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void Mouse::up (juce::Point<float> p, juce::ModifierKeys keys) { send (p, keys.withoutMouseButtons()); }

void Mouse::click (juce::Point<float> p, juce::ModifierKeys keys)
{
    down (p, keys);
    up (p, keys);
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    // The channels widen to int before subtracting, so a negative difference does not wrap. The
    // limit is inclusive: with tolerance 2, 100 and 102 match but 100 and 103 do not.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// The right and bottom edges are excluded. Points outside the image read as transparent black, so
// a box that overhangs it can add matches for that colour.
int countNear (const juce::Image& image, juce::Rectangle<int> box, juce::Colour colour, int tolerance)
{
    int count = 0;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (isNear (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}
} // namespace editortest

namespace
{
// Hosts install an X error handler, as JUCE's own apps do. Without one, Xlib
// exits on the first error, and JUCE 7.0.5 asks for WM_PROTOCOLS only if it
// exists, which on a bare Xvfb with no window manager it does not.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

struct JuceEnvironment : testing::Environment
{
    void SetUp() override
    {
        // Set before JUCE opens its display connection, so errors during startup are covered as
        // well.
        XSetErrorHandler (ignoreXError);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // GoogleTest takes ownership of the environment and deletes it.
    testing::AddGlobalTestEnvironment (new JuceEnvironment);
    return RUN_ALL_TESTS();
}
