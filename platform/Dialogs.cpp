#include "platform/Dialogs.h"

#include "resources/Resources.h"

#include <SDL2/SDL.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace talq {
namespace {

// The file chooser keeps its own settings (size, sorting) in the desktop's settings store, which
// takes writes only over a session bus; without one it warns on the terminal at every dialog. The
// settings then stay in memory for this process, unless the user chose a store. Without a bus the
// accessibility bridge is left off too: looking for its bus would fork a bus launcher from this
// threaded process and wait on it.
void keepSettingsWithoutSessionBusInMemory()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime && runtime[0] == '/' && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error))
        return;
    ::setenv("GSETTINGS_BACKEND", "memory", 0);
    ::setenv("NO_AT_BRIDGE", "1", 0);
}

// GTK comes up on first use; without a display no dialog can be shown.
bool gtkReady()
{
    static const bool ready = [] {
        keepSettingsWithoutSessionBusInMemory();
        gtk_disable_setlocale(); // number and date formatting stay in the C locale
        if (gtk_init_check(nullptr, nullptr) == FALSE)
            return false;
        // The only files chosen here are private keys: none may enter the desktop's shared list
        // of recent files.
        g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
        return true;
    }();
    return ready;
}

// Lets GTK finish hiding a dialog before control returns to the caller.
void drainEvents()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

// A request to end the program (a termination signal, the session closing) cancels the dialog.
gboolean cancelOnQuit(gpointer dialog)
{
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

int runDialog(GtkWidget* dialog)
{
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    const guint watch = g_timeout_add(100, cancelOnQuit, dialog);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (GSource* source = g_main_context_find_source_by_id(nullptr, watch))
        g_source_destroy(source);
    return response;
}

int runAndDestroy(GtkWidget* dialog)
{
    const int response = runDialog(dialog);
    gtk_widget_destroy(dialog);
    drainEvents();
    return response;
}

GtkMessageType messageType(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::Warning: return GTK_MESSAGE_WARNING;
    case DialogIcon::Question: return GTK_MESSAGE_QUESTION;
    case DialogIcon::Error: return GTK_MESSAGE_ERROR;
    default: return GTK_MESSAGE_INFO;
    }
}

void setIconFromResource(GtkWidget* dialog, int resource)
{
    std::span<const std::uint8_t> bytes = findResource(resource);
    if (bytes.empty())
        return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
            gtk_window_set_icon(GTK_WINDOW(dialog), icon);
            GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon, 48, 48, GDK_INTERP_BILINEAR);
            if (scaled) {
                GtkWidget* image = gtk_image_new_from_pixbuf(scaled);
                gtk_widget_show(image);
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
                G_GNUC_END_IGNORE_DEPRECATIONS
                g_object_unref(scaled);
            }
        }
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

} // namespace

int showMessageBox(NativeWindow*, const MessageBoxRequest& request)
{
    if (!gtkReady())
        return 0;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageType(request.icon), GTK_BUTTONS_NONE,
                                               "%s", request.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
    int cancel = dialogCancel;
    if (request.buttons == DialogButtons::YesNo) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_No", dialogNo, "_Yes", dialogYes, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), dialogYes);
        cancel = dialogNo;
    } else if (request.buttons == DialogButtons::Ok) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", dialogOk);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), dialogOk);
        cancel = dialogOk;
    } else {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", dialogCancel, "_OK", dialogOk, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), dialogOk);
    }
    int response = runAndDestroy(dialog);
    if (response == dialogOk || response == dialogCancel || response == dialogYes || response == dialogNo)
        return response;
    return cancel; // closed or Escape
}

int showTaskDialog(NativeWindow*, const TaskDialogRequest& request)
{
    if (!gtkReady())
        return -1;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                               request.mainInstruction.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.content.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.windowTitle.c_str());
    if (request.iconResource != 0)
        setIconFromResource(dialog, request.iconResource);
    for (const CommandLink& link : request.links) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), link.text.c_str(), link.id);
        if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(button)); label && GTK_IS_LABEL(label))
            gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
    }
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", dialogCancel);
    if (request.defaultButton != 0)
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), request.defaultButton);
    int response = runAndDestroy(dialog);
    for (const CommandLink& link : request.links)
        if (response == link.id)
            return response;
    return dialogCancel; // Cancel, Escape or closed
}

std::filesystem::path showFileDialog(NativeWindow*, const FileDialogRequest& request)
{
    if (!gtkReady())
        return {};
    GtkFileChooserAction action = request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(request.title.c_str(), nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filterName.c_str());
    gtk_file_filter_add_pattern(filter, request.filterPattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the filter
    if (request.save) {
        // The key writer refuses an existing file itself.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
        gtk_file_chooser_set_current_name(chooser, request.proposedName.c_str());
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    std::filesystem::path chosen;
    if (runDialog(dialog) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = name;
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    drainEvents();
    if (request.save && !chosen.empty() && !chosen.has_extension() && !request.defaultExtension.empty())
        chosen += "." + request.defaultExtension;
    return chosen;
}

bool unprotectUserData(std::span<const std::uint8_t>, std::string& plain)
{
    plain.clear();
    return false;
}

} // namespace talq
