#pragma once
// Scripts the shell adds to the window's documents before their own.
namespace quillary::scripts {

// Defines window.__SHELL_INTERNALS__.invoke. The web process calls this
// function with the channel's `post` only in the main frame of a document of
// the local origin; every other document has no bridge. Each call is settled
// once; the answer {ok, value} decides resolve or reject. The built-ins are
// captured first so the document cannot bend them.
inline constexpr const char* kBridge = R"JS((function (post) {
  if (Object.prototype.hasOwnProperty.call(window, '__SHELL_INTERNALS__')) return;
  var stringify = JSON.stringify, parse = JSON.parse, P = Promise, S = String;
  function invoke(cmd, args, options) {
    var text;
    try {
      text = stringify({ cmd: S(cmd), args: args === undefined ? {} : args, options: options });
    } catch (e) {
      return P.reject('invalid args for command `' + S(cmd) + '`: ' + S(e));
    }
    return new P(function (resolve, reject) {
      post(text, function (answer) {
        var a = parse(answer);
        if (a.ok) resolve(a.value); else reject(a.value);
      }, function (e) { reject(S(e)); });
    });
  }
  Object.defineProperty(window, '__SHELL_INTERNALS__', {
    value: Object.freeze({ invoke: invoke }), enumerable: false, configurable: false, writable: false
  });
}))JS";

// Sends link clicks that ask for a new browsing context to the system.
inline constexpr const char* kLinkInterception = R"JS((function () {
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = e.composedPath(), a = null;
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (n && typeof n.nodeName === 'string' && n.nodeName.toUpperCase() === 'A') { a = n; break; }
    }
    var shell = window.__SHELL_INTERNALS__;
    if (!a || !shell) return;  // documents without the bridge keep their clicks
    var href = a.href;
    if (href && typeof href === 'object') href = href.animVal;  // SVG anchors
    if (!href) return;
    var target = a.target;
    if (target && typeof target === 'object') target = target.animVal;
    if (!(target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(href, document.baseURI); } catch (err) { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) === -1) return;
    e.preventDefault();
    shell.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
)JS";

}  // namespace quillary::scripts
