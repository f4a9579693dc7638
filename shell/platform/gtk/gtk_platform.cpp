// The platform layer on GTK 3 and WebKitGTK 4.1.
#include "platform/platform.h"

#include "core/window_fit.h"

#include <algorithm>
#include <epoxy/gl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gtk/origin.h"

namespace quillary::platform {

namespace {

struct State {
    const AppDescription* app = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GtkCssProvider* windowStyle = nullptr;  // the window's page colour, behind the menu bar too
    std::string pageColour;                 // the one shown now
    bool fullscreen = false;
    // The texts the shell draws itself, by their English text, in the
    // document's interface language (none until the document tells them).
    std::map<std::string, std::string> texts;
    std::vector<std::pair<GtkWidget*, std::string>> menuLabels;  // each menu item and its English label
};

State* g_state = nullptr;

// Requests to the app's own scheme. Only host "localhost" is answered, its
// letter case ignored as URLs compare hosts.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
    const AppDescription& app = *g_state->app;
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string prefix = app.scheme + "://localhost";
    std::string rest =
        uri.size() >= prefix.size() && g_ascii_strncasecmp(uri.c_str(), prefix.c_str(), prefix.size()) == 0
            ? uri.substr(prefix.size())
            : std::string("!");
    if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not served", uri.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::string path = rest.substr(0, rest.find_first_of("?#"));
    auto answer = app.serve(path);
    if (!answer) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s could not be produced", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::uint8_t* data = answer->data.release();
    GBytes* bytes = g_bytes_new_with_free_func(
        data, answer->size, [](gpointer p) { delete[] static_cast<std::uint8_t*>(p); }, data);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer->size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, answer->contentType.c_str());
    // The same type as a header, so fetch and XHR read it as well as navigation.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", answer->contentType.c_str());
    soup_message_headers_set_content_length(headers, static_cast<goffset>(answer->size));
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// One invocation, sent by the bridge's web process extension with the
// origin of the main frame that sent it; the reply settles its promise.
gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), kInvokeMessage) != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)"))) return FALSE;
    const char* origin = nullptr;
    const char* body = nullptr;
    g_variant_get(params, "(&s&s)", &origin, &body);
    g_object_ref(message);
    auto pending = std::make_shared<WebKitUserMessage*>(message);
    Reply settle = [pending](const std::string& answer) {
        if (!*pending) return;  // settled already
        webkit_user_message_send_reply(
            *pending, webkit_user_message_new("quillary-answer", g_variant_new_string(answer.c_str())));
        g_object_unref(*pending);
        *pending = nullptr;
    };
    g_state->app->onMessage(Message{body, origin, g_state->app->windowLabel}, std::move(settle));
    return TRUE;
}

// The bridge's web process extension: installed beside the executable's
// library folder, or in the build tree next to the executable.
std::optional<std::string> extensionDirectory() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return std::nullopt;
    exe[n] = 0;
    gchar* dir = g_path_get_dirname(exe);
    std::optional<std::string> found;
    for (const char* relative : {"../lib/quillary", "web-extension"}) {
        gchar* candidate = g_build_filename(dir, relative, nullptr);
        gchar* module = g_build_filename(candidate, "libquillary-bridge.so", nullptr);
        if (g_file_test(module, G_FILE_TEST_IS_REGULAR)) found = candidate;
        g_free(module);
        g_free(candidate);
        if (found) break;
    }
    g_free(dir);
    return found;
}

// The page learns the system's languages (navigator.languages) from the
// environment as GLib reads it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), also
// where that locale is not installed: "ru_RU.UTF-8" becomes "ru-RU".
void setSystemLanguages(WebKitWebContext* context) {
    std::vector<std::string> tags;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        std::string tag(*name);
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag.empty() || tag == "C" || tag == "POSIX") continue;
        std::replace(tag.begin(), tag.end(), '_', '-');
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    }
    if (tags.empty()) return;
    std::vector<const gchar*> list;
    for (const auto& tag : tags) list.push_back(tag.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
}

void onInitializeWebExtensions(WebKitWebContext* context, gpointer directory) {
    const AppDescription& app = *g_state->app;
    webkit_web_context_set_web_extensions_directory(context, static_cast<const char*>(directory));
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new("(ss)", app.localOrigin.c_str(), app.bridgeScript.c_str()));
}

// The document's theme (html[data-theme]), so native dialogs and the menu
// bar follow the application's dark or light look. The observer lives in a
// world of its own: the page can neither see nor reach its channel.
constexpr const char* kThemeWorld = "quillary-theme";
constexpr const char* kThemeChannel = "quillaryTheme";
constexpr const char* kThemeObserver = R"JS((function () {
  var root = document.documentElement, last = null;
  function send() {
    var theme = root && root.getAttribute('data-theme') === 'light' ? 'light' : 'dark';
    if (theme === last) return;
    last = theme;
    window.webkit.messageHandlers.quillaryTheme.postMessage(theme);
  }
  if (!root) return;
  new MutationObserver(send).observe(root, { attributes: true, attributeFilter: ['data-theme'] });
  send();
})();
)JS";

// The document's interface language (html[lang]) and, beside it, the texts
// the shell draws itself in that language (meta quillary-shell-texts, written
// by the document from its catalog), for the menu bar and the dialog buttons.
constexpr const char* kTextsChannel = "quillaryTexts";
constexpr const char* kTextsObserver = R"JS((function () {
  var root = document.documentElement, last = null;
  function send() {
    var meta = document.querySelector('meta[name="quillary-shell-texts"]');
    var content = meta ? meta.getAttribute('content') : null;
    if (!content || content === last) return;
    last = content;
    var texts;
    try { texts = JSON.parse(content); } catch (e) { return; }
    if (texts && typeof texts === 'object') window.webkit.messageHandlers.quillaryTexts.postMessage(texts);
  }
  if (!root) return;
  new MutationObserver(send).observe(root, { attributes: true, attributeFilter: ['lang'] });
  send();
})();
)JS";

// Runs `observer` in the shell's own world of every document, its messages
// on `channel` going to `handler`: the page can neither see nor reach it.
void observeInShellWorld(WebKitUserContentManager* content, const char* observer, const char* channel,
                         GCallback handler) {
    WebKitUserScript* script =
        webkit_user_script_new_for_world(observer, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kThemeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    std::string signal = std::string("script-message-received::") + channel;
    g_signal_connect(content, signal.c_str(), handler, nullptr);
    webkit_user_content_manager_register_script_message_handler_in_world(content, channel, kThemeWorld);
}

// A text the shell draws, in the interface language; the English text until
// the document has told it.
const char* shownText(const std::string& english) {
    auto found = g_state->texts.find(english);
    return found == g_state->texts.end() ? english.c_str() : found->second.c_str();
}

// A dialog button: the document's text for it, else the toolkit's own translation.
const char* buttonText(const char* english) {
    auto found = g_state->texts.find(english);
    return found == g_state->texts.end() ? g_dgettext("gtk30", english) : found->second.c_str();
}

// The labels of the menu bar and the dialog buttons the shell knows, looked
// up in the document's message (an object of English text to shown text).
void onTextsMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* texts = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(texts)) return;
    std::vector<std::string> known;
    for (const auto& [widget, english] : g_state->menuLabels) known.push_back(english);
    for (const char* button : {"_OK", "_Cancel", "_Save"}) known.emplace_back(button);
    for (const std::string& english : known) {
        JSCValue* value = jsc_value_object_get_property(texts, english.c_str());
        if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            // A label, not a document: anything empty or long keeps the English one.
            if (text && *text && std::strlen(text) <= 80)
                g_state->texts[english] = text;
            else
                g_state->texts.erase(english);
            g_free(text);
        }
        g_object_unref(value);
    }
    std::vector<std::string> shown;
    for (const auto& [widget, english] : g_state->menuLabels) {
        gtk_menu_item_set_label(GTK_MENU_ITEM(widget), shownText(english));
        shown.emplace_back(shownText(english));
    }
    if (g_state->app->onMenuShown) g_state->app->onMenuShown(shown);
}

void preferDark(bool dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

// The page colour of the document's theme behind the document (until it
// paints, and during a reload) and behind the menu bar, whose labels the
// toolkit draws light or dark with the theme preference: a dark bar under a
// light preference would leave them unreadable.
void showPageColour(bool dark) {
    const AppDescription& app = *g_state->app;
    const std::string& colour =
        dark || app.lightBackgroundColor.empty() ? app.backgroundColor : app.lightBackgroundColor;
    GdkRGBA background{0, 0, 0, 1};
    // The document tells its theme on every load: restyle only on a change.
    if (colour.empty() || colour == g_state->pageColour || !gdk_rgba_parse(&background, colour.c_str())) return;
    g_state->pageColour = colour;
    webkit_web_view_set_background_color(g_state->view, &background);
    if (!g_state->windowStyle) {
        g_state->windowStyle = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(g_state->windowStyle),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    std::string rule = "#" + app.windowLabel + " { background-color: " + colour + "; }";
    gtk_css_provider_load_from_data(g_state->windowStyle, rule.c_str(), -1, nullptr);
}

void onThemeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* theme = jsc_value_to_string(value);
    bool dark = g_strcmp0(theme, "light") != 0;
    g_free(theme);
    preferDark(dark);
    showPageColour(dark);
}

// The document's alert, confirm and prompt as native dialogs titled with the
// product name, giving the document the same results as the built-in ones:
// prompt yields the text or null, confirm true or false.
struct PendingDialog {
    WebKitScriptDialog* dialog;
    GtkWidget* entry;  // prompt only
};

// Calls `then` each time `widget` is mapped (on screen); the call goes with the widget.
void callWhenShown(GtkWidget* widget, std::function<void()> then) {
    g_signal_connect_data(
        widget, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer f) -> gboolean {
            (*static_cast<std::function<void()>*>(f))();
            return FALSE;
        }),
        new std::function<void()>(std::move(then)),
        [](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); }, GConnectFlags(0));
}

void onDialogResponse(GtkDialog* widget, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    const bool accepted = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(pending->dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(pending->dialog, accepted); break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // Left unset, the prompt answers null, as a cancelled one does.
            if (accepted)
                webkit_script_dialog_prompt_set_text(pending->dialog, gtk_entry_get_text(GTK_ENTRY(pending->entry)));
            break;
        default: break;
    }
    webkit_script_dialog_close(pending->dialog);
    webkit_script_dialog_unref(pending->dialog);
    delete pending;
    gtk_widget_destroy(GTK_WIDGET(widget));
}

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const char* kind = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? "alert"
                       : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? "confirm"
                       : type == WEBKIT_SCRIPT_DIALOG_PROMPT  ? "prompt"
                                                              : nullptr;
    if (!kind) return FALSE;  // leaving the page: the web view's own question
    const AppDescription& app = *g_state->app;
    const char* message = webkit_script_dialog_get_message(dialog);
    GtkWidget* widget =
        gtk_message_dialog_new(GTK_WINDOW(g_state->window), GTK_DIALOG_MODAL,
                               type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_NONE, "%s", message ? message : "");
    gtk_window_set_title(GTK_WINDOW(widget), app.title.c_str());
    gtk_window_set_role(GTK_WINDOW(widget), "quillary-dialog");
    // The buttons in the interface language. A confirmation (the document asks
    // one before deleting) answers Cancel to Enter: nothing is lost by a
    // keystroke meant for something else.
    std::vector<std::string> buttons;
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
        buttons.emplace_back(buttonText("_Cancel"));
        gtk_dialog_add_button(GTK_DIALOG(widget), buttons.back().c_str(), GTK_RESPONSE_CANCEL);
    }
    buttons.emplace_back(buttonText("_OK"));
    gtk_dialog_add_button(GTK_DIALOG(widget), buttons.back().c_str(), GTK_RESPONSE_OK);
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    gtk_dialog_set_default_response(GTK_DIALOG(widget), confirm ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
    auto* pending = new PendingDialog{webkit_script_dialog_ref(dialog), nullptr};
    std::string defaultText;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        if (const char* text = webkit_script_dialog_prompt_get_default_text(dialog)) defaultText = text;
        pending->entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(pending->entry), defaultText.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
        gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))), pending->entry,
                         FALSE, FALSE, 0);
        gtk_widget_show(pending->entry);
    }
    g_signal_connect(widget, "response", G_CALLBACK(onDialogResponse), pending);
    if (app.onDialogShown) {
        // Told once the dialog is on screen.
        callWhenShown(widget, [&app, kind, text = std::string(message ? message : ""), defaultText, buttons] {
            app.onDialogShown(kind, app.title, text, defaultText, buttons);
        });
    }
    gtk_window_present(GTK_WINDOW(widget));
    if (pending->entry) gtk_widget_grab_focus(pending->entry);
    if (confirm) gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL));
    return TRUE;
}

// Downloads. The document saves a file the browser way (a blob: address of
// its own origin and an anchor's download name); the user picks where in the
// system's save dialog. Any other download is refused before it writes: a
// page that navigates to an outside address answering with a file saves
// nothing.
constexpr const char* kDownloadKey = "quillary-download";

struct DownloadState {
    std::string uri;
    bool accepted = false;
    bool failed = false;
    bool cancelled = false;
    std::string created;  // the file the web view created for it
};

DownloadState& downloadState(WebKitDownload* download) {
    return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

// blob: addresses the local origin made, and the local origin's own.
bool ofLocalOrigin(const char* uri) {
    if (!uri || !*uri) return false;
    const std::string& local = g_state->app->localOrigin;
    if (g_ascii_strncasecmp(uri, "blob:", 5) == 0) return originOf(uri + 5) == local;
    return originOf(uri) == local;
}

std::string downloadsFolder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
    return g_get_home_dir();
}

void onSaveResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* download = static_cast<WebKitDownload*>(data);
    gchar* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
    if (path) {
        // The dialog has asked before replacing an existing file.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, path);
        g_free(path);
    } else {
        // Cancelled, or a place that is no local file.
        webkit_download_cancel(download);
    }
    g_object_unref(download);
    g_object_unref(dialog);
}

// Test builds: the save dialog's own window is told once it is on screen.
void tellWhenSaveDialogShown(const std::string& folder, const std::string& name) {
    const AppDescription& app = *g_state->app;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWidget* widget = GTK_WIDGET(w->data);
        if (!GTK_IS_FILE_CHOOSER_DIALOG(widget) || g_object_get_data(G_OBJECT(widget), kDownloadKey)) continue;
        g_object_set_data(G_OBJECT(widget), kDownloadKey, GINT_TO_POINTER(1));
        callWhenShown(widget, [&app, folder, name] { app.onDialogShown("save", app.title, folder, name, {}); });
    }
    g_list_free(windows);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
    DownloadState& state = downloadState(download);
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!state.accepted || (response && !ofLocalOrigin(webkit_uri_response_get_uri(response)))) {
        // Handled without a destination: the web view's default of the
        // Downloads folder never applies.
        state.accepted = false;
        webkit_download_cancel(download);
        return TRUE;
    }
    const AppDescription& app = *g_state->app;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(app.title.c_str(), GTK_WINDOW(g_state->window), GTK_FILE_CHOOSER_ACTION_SAVE,
                                    buttonText("_Save"), buttonText("_Cancel"));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    const std::string folder = downloadsFolder();
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    std::string name;
    if (suggested && *suggested) {
        gchar* base = g_path_get_basename(suggested);
        if (g_strcmp0(base, ".") != 0 && g_strcmp0(base, "..") != 0 && g_strcmp0(base, G_DIR_SEPARATOR_S) != 0)
            name = base;
        g_free(base);
    }
    gtk_file_chooser_set_current_name(chooser, name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(onSaveResponse), g_object_ref(download));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    if (app.onDialogShown) tellWhenSaveDialogShown(folder, name);
    return TRUE;  // the destination follows the dialog's answer
}

void onCreatedDestination(WebKitDownload* download, gchar* destination, gpointer) {
    if (!destination) return;
    DownloadState& state = downloadState(download);
    if (g_str_has_prefix(destination, "file:")) {
        gchar* path = g_filename_from_uri(destination, nullptr, nullptr);
        if (path) state.created = path;
        g_free(path);
    } else {
        state.created = destination;
    }
}

// A failed or cancelled download leaves no partial file behind: the web view
// removes what it wrote, and this makes sure of it (the file was created
// for this download, so nothing else is lost).
gboolean onDownloadFailed(WebKitDownload* download, GError* error, gpointer) {
    DownloadState& state = downloadState(download);
    state.failed = true;
    state.cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    if (!state.created.empty()) g_remove(state.created.c_str());
    return TRUE;  // nothing shown: the user sees no file, as with a cancelled save
}

void onDownloadFinished(WebKitDownload* download, gpointer) {
    const AppDescription& app = *g_state->app;
    DownloadState& state = downloadState(download);
    if (!app.onDownloadEnded) return;
    if (!state.accepted)
        app.onDownloadEnded("refused", state.uri);
    else if (state.cancelled)
        app.onDownloadEnded("cancelled", state.uri);
    else if (state.failed)
        app.onDownloadEnded("failed", state.uri);
    else {
        const char* destination = webkit_download_get_destination(download);
        app.onDownloadEnded("saved", destination ? destination : "");
    }
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    auto* state = new DownloadState;
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    state->uri = uri ? uri : "";
    // Only what the window's own local-origin document started.
    WebKitWebView* view = webkit_download_get_web_view(download);
    state->accepted =
        view && view == g_state->view && ofLocalOrigin(uri) && ofLocalOrigin(webkit_web_view_get_uri(view));
    g_object_set_data_full(G_OBJECT(download), kDownloadKey, state,
                           [](gpointer p) { delete static_cast<DownloadState*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
    g_signal_connect(download, "created-destination", G_CALLBACK(onCreatedDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), nullptr);
    if (!state->accepted) webkit_download_cancel(download);
}

// True when the window's OpenGL is drawn by the processor (no GPU, as in many
// virtual machines and remote desktops) or there is none: then every
// composited layer, the blurred ones above all, is redrawn in software on
// each frame, and painting without compositing is several times faster.
bool softwareGl(GtkWidget* window) {
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::string(forced) != "0" && std::string(forced) != "false") return true;
    // No render node: no GPU the web process could draw with. Decided
    // without loading a GL driver into this process.
    bool renderNode = false;
    if (GDir* dri = g_dir_open("/dev/dri", 0, nullptr)) {
        while (const char* name = g_dir_read_name(dri)) {
            if (g_str_has_prefix(name, "renderD")) {
                gchar* path = g_build_filename("/dev/dri", name, nullptr);
                renderNode = renderNode || access(path, R_OK | W_OK) == 0;
                g_free(path);
            }
        }
        g_dir_close(dri);
    }
    if (!renderNode) return true;
    GError* error = nullptr;
    GdkGLContext* gl = gdk_window_create_gl_context(gtk_widget_get_window(window), &error);
    if (gl && !gdk_gl_context_realize(gl, &error)) g_clear_object(&gl);
    g_clear_error(&error);
    if (!gl) return true;
    gdk_gl_context_make_current(gl);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string name = renderer ? renderer : "";
    gdk_gl_context_clear_current();
    g_object_unref(gl);
    for (const char* software : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer", "swrast"})
        if (name.find(software) != std::string::npos) return true;
    return name.empty();
}

void onTestMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_string(value);
    g_state->app->onTestMessage(text);
    g_free(text);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const AppDescription& app = *g_state->app;
    if (uri && app.handOff && app.handOff(uri)) {
        webkit_policy_decision_ignore(decision);
        std::thread([u = std::string(uri)] { openWithSystem(u, std::nullopt); }).detach();
        return TRUE;
    }
    // One window only: requests for a new browsing context that the link
    // interception did not take are dropped.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer) {
    g_state->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

void showAbout() {
    const AppDescription& app = *g_state->app;
    GtkWidget* about = gtk_about_dialog_new();
    gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(g_state->window));
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), app.productName.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), app.version.c_str());
    gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(about), app.description.c_str());
    if (!app.website.empty()) gtk_about_dialog_set_website(GTK_ABOUT_DIALOG(about), app.website.c_str());
    gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about), nullptr);
    gtk_dialog_run(GTK_DIALOG(about));
    gtk_widget_destroy(about);
}

// Tells the document a menu command: a "quillary-menu" event on its window
// whose detail is the command, which the page handles as its own button.
void sendToPage(const std::string& command) {
    std::string script = "window.dispatchEvent(new CustomEvent('quillary-menu', {detail: '" + command + "'}));";
    webkit_web_view_evaluate_javascript(g_state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void onMenuItem(GtkMenuItem*, gpointer data) {
    const MenuItem& item = *static_cast<const MenuItem*>(data);
    WebKitWebView* view = g_state->view;
    switch (item.role) {
        case MenuRole::CloseWindow: gtk_window_close(GTK_WINDOW(g_state->window)); break;
        case MenuRole::Quit: quitApplication(); break;
        case MenuRole::Undo: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO); break;
        case MenuRole::Redo: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO); break;
        case MenuRole::Cut: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT); break;
        case MenuRole::Copy: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY); break;
        case MenuRole::Paste: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE); break;
        case MenuRole::SelectAll:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        case MenuRole::FullScreen:
            if (g_state->fullscreen)
                gtk_window_unfullscreen(GTK_WINDOW(g_state->window));
            else
                gtk_window_fullscreen(GTK_WINDOW(g_state->window));
            break;
        case MenuRole::Minimize: gtk_window_iconify(GTK_WINDOW(g_state->window)); break;
        case MenuRole::About: showAbout(); break;
        case MenuRole::Page: sendToPage(item.command); break;
        case MenuRole::Separator: break;
    }
}

GtkWidget* buildMenuBar(const std::vector<Menu>& menus, GtkAccelGroup* accel) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const Menu& menu : menus) {
        GtkWidget* top = gtk_menu_item_new_with_mnemonic(menu.title.c_str());
        g_state->menuLabels.emplace_back(top, menu.title);
        GtkWidget* sub = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(sub), accel);
        for (const MenuItem& item : menu.items) {
            GtkWidget* w;
            if (item.role == MenuRole::Separator) {
                w = gtk_separator_menu_item_new();
            } else {
                w = gtk_menu_item_new_with_mnemonic(item.label.c_str());
                g_state->menuLabels.emplace_back(w, item.label);
                g_signal_connect(w, "activate", G_CALLBACK(onMenuItem), const_cast<MenuItem*>(&item));
                guint key = 0;
                GdkModifierType mods{};
                if (!item.accelerator.empty()) gtk_accelerator_parse(item.accelerator.c_str(), &key, &mods);
                if (key) gtk_widget_add_accelerator(w, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(sub), w);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    return bar;
}

}  // namespace

Answer runApplication(const AppDescription& app) {
    g_set_prgname(app.applicationId.c_str());
    g_set_application_name(app.productName.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return Answer::failure("cannot open the display (is DISPLAY set?)");

    static State state;
    state.app = &app;
    g_state = &state;

    if (app.iconSize > 0 && app.iconRgba.size() == static_cast<std::size_t>(app.iconSize * app.iconSize * 4)) {
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(app.iconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, app.iconSize,
                                                   app.iconSize, app.iconSize * 4, nullptr, nullptr);
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
    }

    // Local storage and the rest of the web data persist per user.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", app.dataDirectory.c_str(), "base-cache-directory", app.cacheDirectory.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    static std::string extensions;
    if (auto directory = extensionDirectory())
        extensions = *directory;
    else
        return Answer::failure("the bridge's web process extension libquillary-bridge.so is missing");
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(onInitializeWebExtensions),
                     const_cast<char*>(extensions.c_str()));
    webkit_web_context_register_uri_scheme(context, app.scheme.c_str(), onSchemeRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app.scheme.c_str());
    g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
    setSystemLanguages(context);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const std::string& source : app.startScripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    for (const std::string& source : app.endScripts) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    observeInShellWorld(content, kThemeObserver, kThemeChannel, G_CALLBACK(onThemeMessage));
    observeInShellWorld(content, kTextsObserver, kTextsChannel, G_CALLBACK(onTextsMessage));
    if (!app.testChannel.empty()) {
        std::string testSignal = "script-message-received::" + app.testChannel;
        g_signal_connect(content, testSignal.c_str(), G_CALLBACK(onTestMessage), nullptr);
        webkit_user_content_manager_register_script_message_handler(content, app.testChannel.c_str());
    }

    GtkWidget* viewWidget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (!viewWidget) return Answer::failure("cannot create the web view");
    state.view = WEBKIT_WEB_VIEW(viewWidget);
    WebKitSettings* settings = webkit_web_view_get_settings(state.view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, app.developerTools);
    g_signal_connect(viewWidget, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
    g_signal_connect(viewWidget, "script-dialog", G_CALLBACK(onScriptDialog), nullptr);
    // The application's look until the document says otherwise; the page
    // colour until it paints: no white flash at start.
    preferDark(true);
    showPageColour(true);
    g_signal_connect(viewWidget, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    g_signal_connect(viewWidget, "permission-request", G_CALLBACK(onPermission), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    state.window = window;
    gtk_window_set_title(GTK_WINDOW(window), app.title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), app.resizable);
    if (app.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_widget_set_name(window, app.windowLabel.c_str());
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), nullptr);

    GtkAccelGroup* accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accel);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* menuBar = buildMenuBar(app.menus, accel);
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), viewWidget, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    // The configured sizes are the document's: the menu bar comes on top of
    // them, as the system's menu bar lies outside the window elsewhere; all
    // within the work area of the screen the window opens on.
    gtk_widget_show_all(box);
    int barHeight = 0;
    gtk_widget_get_preferred_height(menuBar, nullptr, &barHeight);
    GdkRectangle work{};
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &work);
    WindowFit fit =
        fitWindow({app.width, app.height}, {app.minWidth, app.minHeight}, barHeight, {work.width, work.height});
    gtk_widget_set_size_request(viewWidget, fit.minimum.width, fit.minimum.height);
    gtk_window_set_default_size(GTK_WINDOW(window), fit.window.width, fit.window.height);

    gtk_widget_realize(window);
    if (app.compositing == Compositing::Never || (app.compositing == Compositing::Auto && softwareGl(window)))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_load_uri(state.view, app.startUrl.c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(viewWidget);
    gtk_main();
    g_object_unref(context);
    return Answer::success();
}

void postToMainThread(std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void quitApplication() {
    if (g_state && g_state->window)
        gtk_widget_destroy(g_state->window);
    else
        gtk_main_quit();
}

}  // namespace quillary::platform
