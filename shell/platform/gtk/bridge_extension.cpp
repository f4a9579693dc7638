// Runs inside the web process. Gives the bridge's channel to the main frame
// of documents of the local origin only: no other frame or document gets a
// way to reach the shell. Each invocation is sent with the origin of the
// frame that sent it, judged when it is sent.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "platform/gtk/origin.h"

namespace {

std::string g_localOrigin;   // lower case
std::string g_bridgeScript;  // a function expression taking post(text, onAnswer, onError)

struct Channel {
    WebKitWebPage* page;  // weak: cleared when the page goes
    WebKitFrame* frame;   // owned reference
};

void dropChannel(gpointer data) {
    auto* channel = static_cast<Channel*>(data);
    if (channel->page)
        g_object_remove_weak_pointer(G_OBJECT(channel->page), reinterpret_cast<gpointer*>(&channel->page));
    g_object_unref(channel->frame);
    delete channel;
}

// The origin the frame shows now when it is the main frame, else empty.
std::string senderOrigin(const Channel& channel) {
    if (!channel.page || !webkit_frame_is_main_frame(channel.frame)) return {};
    return quillary::platform::originOf(webkit_frame_get_uri(channel.frame));
}

void callBack(JSCValue* fn, const char* text) {
    JSCValue* result = jsc_value_function_call(fn, G_TYPE_STRING, text, G_TYPE_NONE);
    if (result) g_object_unref(result);
}

struct Pending {
    JSCValue* onAnswer;
    JSCValue* onError;
};

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    GVariant* params = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) {
        callBack(pending->onAnswer, g_variant_get_string(params, nullptr));
    } else {
        callBack(pending->onError, error ? error->message : "the shell gave no answer");
    }
    if (error) g_error_free(error);
    if (reply) g_object_unref(reply);
    g_object_unref(pending->onAnswer);
    g_object_unref(pending->onError);
    delete pending;
}

void post(const char* text, JSCValue* onAnswer, JSCValue* onError, gpointer data) {
    auto* channel = static_cast<Channel*>(data);
    std::string origin = senderOrigin(*channel);
    if (origin.empty() || origin != g_localOrigin) {
        callBack(onError, "not allowed: the channel answers the local origin's top document only");
        return;
    }
    auto* pending = new Pending{JSC_VALUE(g_object_ref(onAnswer)), JSC_VALUE(g_object_ref(onError))};
    WebKitUserMessage* message = webkit_user_message_new(quillary::platform::kInvokeMessage,
                                                         g_variant_new("(ss)", origin.c_str(), text ? text : ""));
    webkit_web_page_send_message_to_view(channel->page, message, nullptr, onReply, pending);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    if (quillary::platform::originOf(webkit_frame_get_uri(frame)) != g_localOrigin) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* channel = new Channel{page, WEBKIT_FRAME(g_object_ref(frame))};
    g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&channel->page));
    JSCValue* postFn = jsc_value_new_function(context, nullptr, G_CALLBACK(post), channel, dropChannel, G_TYPE_NONE, 3,
                                              G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* install = jsc_context_evaluate(context, g_bridgeScript.c_str(), -1);
    if (install && jsc_value_is_function(install)) {
        JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, postFn, G_TYPE_NONE);
        if (done) g_object_unref(done);
    }
    if (install) g_object_unref(install);
    g_object_unref(postFn);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                               const GVariant* data) {
    auto* variant = const_cast<GVariant*>(data);
    if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(ss)"))) return;  // no channel at all
    const char* origin = nullptr;
    const char* script = nullptr;
    g_variant_get(variant, "(&s&s)", &origin, &script);
    g_localOrigin = origin;
    g_bridgeScript = script;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
}
