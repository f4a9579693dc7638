// The yardstick for the desktop window's figures: the smallest WebKitGTK
// window that shows a line of text, a button that opens a small panel with a
// text field, and nothing else. Same window size, menu-less, no asset table,
// no bridge. QUILLARY_TEST_SCRIPT runs in its document as in the bench shell
// and what it posts to `quillaryTest` is printed as "TEST <text>".
// QUILLARY_TEST_COMPOSITING=never turns compositing off, as the shell does
// where OpenGL is drawn in software.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Minimal</title><style>
body { margin: 0; background: #090806; color: #f4efe5; font: 16px sans-serif; }
main { padding: 48px; }
.modal-card { position: fixed; inset: 20% 30%; padding: 24px; background: #1b1916; border: 1px solid #3a342a; }
</style></head><body><main>
<p>Quillary minimal window</p>
<button type="button" class="new-card" onclick="document.getElementById('panel').hidden = false">New</button>
<div id="panel" class="modal-card" hidden>
  <label class="modal-field">Title <input></label>
  <div class="modal-actions"><button type="button" onclick="document.getElementById('panel').hidden = true">Cancel</button></div>
</div>
</main></body></html>)HTML";

void onTestMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("TEST %s\n", text);
  std::fflush(stdout);
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (const char* file = std::getenv("QUILLARY_TEST_SCRIPT")) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    WebKitUserScript* script = webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-received::quillaryTest", G_CALLBACK(onTestMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "quillaryTest");
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  if (const char* c = std::getenv("QUILLARY_TEST_COMPOSITING"); c && std::string(c) == "never")
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://minimal.invalid/");
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
