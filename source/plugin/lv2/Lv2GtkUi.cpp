// The editor as a GTK 3 widget, for GTK 3 hosts that cannot wrap an X11 UI
// themselves. Such a host (Audacity 3.2 as Debian builds it) asks suil to wrap
// the X11 editor, but points suil's module folder at a place without the
// wrappers, so the editor never opens there. A host embeds a UI of its own
// toolkit without suil's modules, so this UI does the wrapping: a GtkSocket
// holds a GtkPlug (XEmbed, as suil's own X11-in-GTK 3 wrapper does) and the
// X11 editor lives in the plug's window.
//
// GTK is not linked: the functions are taken from the GTK 3 the host has
// already loaded (RTLD_NOLOAD), so the binary stays free of GTK and a host
// without GTK 3 simply gets no instance of this UI.

#if defined(__linux__)

#include "plugin/lv2/Lv2Entry.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace gallivant::lv2
{
namespace
{
using Widget = void;
using Callback = void (*)();

struct Gtk
{
    Widget* (*socketNew)() = nullptr;
    void (*socketAddId)(Widget*, unsigned long) = nullptr;
    Widget* (*plugNew)(unsigned long) = nullptr;
    unsigned long (*plugGetId)(Widget*) = nullptr;
    void (*setSizeRequest)(Widget*, int, int) = nullptr;
    void (*show)(Widget*) = nullptr;
    void (*destroy)(Widget*) = nullptr;
    void (*setCanFocus)(Widget*, int) = nullptr;
    void (*grabFocus)(Widget*) = nullptr;
    void* (*refSink)(void*) = nullptr;
    void (*unref)(void*) = nullptr;
    unsigned long (*connect)(void*, const char*, Callback, void*, void*, int) = nullptr;
    void (*disconnect)(void*, unsigned long) = nullptr;
    int (*isConnected)(void*, unsigned long) = nullptr;
    unsigned (*timeoutAdd)(unsigned, int (*)(void*), void*) = nullptr;
    int (*sourceRemove)(unsigned) = nullptr;

    bool complete() const
    {
        return socketNew && socketAddId && plugNew && plugGetId && setSizeRequest && show && destroy && setCanFocus
            && grabFocus && refSink && unref && connect && disconnect && isConnected && timeoutAdd && sourceRemove;
    }
};

template <typename Fn>
void take (void* library, const char* name, Fn& into)
{
    into = reinterpret_cast<Fn> (dlsym (library, name));
}

// Only a GTK 3 the process already has: never load a toolkit into a host.
const Gtk* loadedGtk()
{
    static const Gtk gtk = []
    {
        Gtk g;
        void* gtk3 = dlopen ("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
        void* gobject = dlopen ("libgobject-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        void* glib = dlopen ("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (gtk3 == nullptr || gobject == nullptr || glib == nullptr)
            return g;
        take (gtk3, "gtk_socket_new", g.socketNew);
        take (gtk3, "gtk_socket_add_id", g.socketAddId);
        take (gtk3, "gtk_plug_new", g.plugNew);
        take (gtk3, "gtk_plug_get_id", g.plugGetId);
        take (gtk3, "gtk_widget_set_size_request", g.setSizeRequest);
        take (gtk3, "gtk_widget_show", g.show);
        take (gtk3, "gtk_widget_destroy", g.destroy);
        take (gtk3, "gtk_widget_set_can_focus", g.setCanFocus);
        take (gtk3, "gtk_widget_grab_focus", g.grabFocus);
        take (gobject, "g_object_ref_sink", g.refSink);
        take (gobject, "g_object_unref", g.unref);
        take (gobject, "g_signal_connect_data", g.connect);
        take (gobject, "g_signal_handler_disconnect", g.disconnect);
        take (gobject, "g_signal_handler_is_connected", g.isConnected);
        take (glib, "g_timeout_add", g.timeoutAdd);
        take (glib, "g_source_remove", g.sourceRemove);
        // The handles stay open: the functions are used for the life of the process.
        return g;
    }();
    return gtk.complete() ? &gtk : nullptr;
}

constexpr int kConnectAfter = 1; // G_CONNECT_AFTER

struct GtkUi
{
    const Gtk* gtk = nullptr;
    const LV2UI_Descriptor* editor = nullptr;
    LV2UI_Handle inner = nullptr;
    Widget* socket = nullptr;
    Widget* plug = nullptr;
    unsigned long realizeHandler = 0;
    unsigned long unrealizeHandler = 0;
    unsigned long plugRemovedHandler = 0;
    unsigned idleTimer = 0;
    const LV2UI_Resize* hostResize = nullptr;
    LV2UI_Resize resize {};
    const LV2UI_Idle_Interface* innerIdle = nullptr;

    // The editor goes while the plug's window still exists, before GTK takes it down.
    void closeEditor()
    {
        if (idleTimer != 0)
        {
            gtk->sourceRemove (idleTimer);
            idleTimer = 0;
        }
        if (inner != nullptr)
        {
            editor->cleanup (inner);
            inner = nullptr;
        }
    }
};

int resizeFromEditor (LV2UI_Feature_Handle handle, int width, int height)
{
    auto* self = static_cast<GtkUi*> (handle);
    if (width <= 0 || height <= 0)
        return 1;
    self->gtk->setSizeRequest (self->socket, width, height);
    self->gtk->setSizeRequest (self->plug, width, height);
    if (self->hostResize != nullptr && self->hostResize->ui_resize != nullptr)
        self->hostResize->ui_resize (self->hostResize->handle, width, height);
    return 0;
}

void onRealize (Widget*, void* data)
{
    auto* self = static_cast<GtkUi*> (data);
    self->gtk->socketAddId (self->socket, self->gtk->plugGetId (self->plug));
    self->gtk->show (self->plug);
    self->gtk->setCanFocus (self->plug, 1);
    self->gtk->grabFocus (self->plug);
}

void onUnrealize (Widget*, void* data)
{
    static_cast<GtkUi*> (data)->closeEditor();
}

// GTK's default here destroys the socket, in the middle of the host taking it down.
int onPlugRemoved (Widget*, void* data)
{
    static_cast<GtkUi*> (data)->closeEditor();
    return 1;
}

// The editor's events are handled when its UI is idled. Hosts idle a UI when
// they see fit (Audacity only when its own event queue runs dry), so the UI
// idles itself, as suil's wrappers do.
int onIdleTimer (void* data)
{
    auto* self = static_cast<GtkUi*> (data);
    if (self->inner != nullptr && self->innerIdle != nullptr)
        self->innerIdle->idle (self->inner);
    return 1; // keep calling
}

void cleanup (LV2UI_Handle handle)
{
    auto* self = static_cast<GtkUi*> (handle);
    self->closeEditor();
    // A widget the host destroyed has lost its handlers already.
    for (const auto handler : { self->realizeHandler, self->unrealizeHandler, self->plugRemovedHandler })
        if (self->gtk->isConnected (self->socket, handler))
            self->gtk->disconnect (self->socket, handler);
    self->gtk->destroy (self->plug);
    self->gtk->unref (self->plug);
    self->gtk->unref (self->socket);
    delete self;
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const Gtk* gtk = loadedGtk();
    const LV2UI_Descriptor* editor = editorDescriptor();
    if (gtk == nullptr || editor == nullptr || widget == nullptr)
        return nullptr;

    auto* self = new (std::nothrow) GtkUi;
    if (self == nullptr)
        return nullptr;
    self->gtk = gtk;
    self->editor = editor;
    self->resize = { self, resizeFromEditor };

    // Both kept until cleanup, so the pointers stay good whatever the host or GTK does with them.
    self->socket = gtk->refSink (gtk->socketNew());
    self->plug = gtk->refSink (gtk->plugNew (0));
    const auto plugWindow = static_cast<uintptr_t> (gtk->plugGetId (self->plug)); // realizes the plug

    // The host's features, with the plug as the editor's parent and this UI taking the editor's size requests.
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (plugWindow) };
    const LV2_Feature resize { LV2_UI__resize, &self->resize };
    std::vector<const LV2_Feature*> passed;
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
    {
        if (std::strcmp ((*f)->URI, LV2_UI__resize) == 0)
            self->hostResize = static_cast<const LV2UI_Resize*> ((*f)->data);
        else if (std::strcmp ((*f)->URI, LV2_UI__parent) != 0)
            passed.push_back (*f);
    }
    passed.push_back (&parent);
    passed.push_back (&resize);
    passed.push_back (nullptr);

    self->inner = editor->instantiate (editor, pluginUri, bundle, write, controller, widget, passed.data());
    if (self->inner == nullptr)
    {
        gtk->destroy (self->plug);
        gtk->unref (self->plug);
        gtk->unref (self->socket);
        delete self;
        return nullptr;
    }
    if (editor->extension_data != nullptr)
        self->innerIdle = static_cast<const LV2UI_Idle_Interface*> (editor->extension_data (LV2_UI__idleInterface));

    self->realizeHandler = gtk->connect (self->socket, "realize", reinterpret_cast<Callback> (onRealize), self, nullptr,
                                         kConnectAfter);
    self->unrealizeHandler = gtk->connect (self->socket, "unrealize", reinterpret_cast<Callback> (onUnrealize), self,
                                           nullptr, 0);
    self->plugRemovedHandler = gtk->connect (self->socket, "plug-removed", reinterpret_cast<Callback> (onPlugRemoved),
                                             self, nullptr, 0);
    self->idleTimer = gtk->timeoutAdd (1000 / 60, onIdleTimer, self);
    gtk->setCanFocus (self->socket, 1);
    *widget = self->socket;
    return self;
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto* self = static_cast<GtkUi*> (handle);
    if (self->inner != nullptr && self->editor->port_event != nullptr)
        self->editor->port_event (self->inner, port, size, protocol, buffer);
}

const void* extensionData (const char*)
{
    return nullptr;
}
} // namespace

// The URI is the X11 editor's with "Gtk3" in front of "UI": hosts list UIs in
// URI order and take the first they can show, so a GTK 3 host finds this one
// first and every other host still takes the X11 editor.
const LV2UI_Descriptor* gtkEditorDescriptor (const char* editorUri)
{
    static const std::string uri = [editorUri]
    {
        const std::string editor (editorUri);
        const std::string suffix (":UI");
        if (editor.size() <= suffix.size() || editor.compare (editor.size() - suffix.size(), suffix.size(), suffix) != 0)
            return std::string();
        return editor.substr (0, editor.size() - 2) + "Gtk3UI";
    }();
    static const LV2UI_Descriptor descriptor { uri.c_str(), instantiate, cleanup, portEvent, extensionData };
    return uri.empty() ? nullptr : &descriptor;
}
} // namespace gallivant::lv2

#endif
