// Runs inside the test shell's document over the real client build (test
// builds only) and carries out the driver's steps one at a time: every
// document asks the driver's loopback channel (__CHANNEL__, filled in by the
// driver) for a step, performs its actions and posts back what they found
// together with the request for the next step. A reload ends the document;
// the new one starts by saying it has loaded.
(async () => {
  const channel = '__CHANNEL__';
  const exchange = async (message) => {
    const response = await fetch(channel, {
      method: 'POST',
      // A plain text body keeps the request simple: no preflight.
      headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify(message),
    });
    return response.json();
  };

  const text = (element) => (element ? element.textContent.replace(/\s+/g, ' ').trim() : null);
  // The first element matching `selector` (and `content`, its whole text), or
  // the `nth` of them.
  const find = ({ sel, content, nth = 0 }) => {
    const all = [...document.querySelectorAll(sel)].filter((e) => content === undefined || text(e) === content);
    return all[nth] ?? null;
  };

  // Resolves with test()'s first truthy value, re-tested on every change of
  // the document; fails naming `what` after `ms` milliseconds.
  const until = (test, what, ms = 30_000) =>
    new Promise((resolve, reject) => {
      const check = () => {
        const value = test();
        if (!value) return false;
        observer.disconnect();
        clearTimeout(timer);
        resolve(value);
        return true;
      };
      const observer = new MutationObserver(check);
      const timer = setTimeout(() => {
        observer.disconnect();
        reject(new Error(`timed out waiting for ${what}`));
      }, ms);
      if (!check())
        observer.observe(document.documentElement, {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
        });
    });
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const describe = (a) => `${a.sel}${a.content !== undefined ? ` "${a.content}"` : ''}${a.nth ? ` #${a.nth}` : ''}`;

  // Sets a controlled field the way typing does: the native setter, then the input event.
  const fill = (element, value) => {
    const prototype =
      element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, 'value').set.call(element, value);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  };

  const actions = {
    // Waits for the element, with `pattern` matching its text when given, or for it to be gone.
    wait: async (a) => {
      if (a.gone) {
        await until(() => !find(a), `${describe(a)} to go`, a.ms);
        return null;
      }
      const pattern = a.pattern ? new RegExp(a.pattern) : null;
      const found = await until(
        () => {
          const element = find(a);
          return element && (!pattern || pattern.test(text(element))) ? element : null;
        },
        `${describe(a)}${pattern ? ` matching /${a.pattern}/` : ''}`,
        a.ms,
      );
      return text(found);
    },
    // Clicks the element once it is there and enabled. A click that loads
    // the document anew (`reloads`) reports nothing: the new document speaks.
    click: async (a) => {
      const element = await until(
        () => {
          const e = find(a);
          return e && !e.disabled ? e : null;
        },
        `${describe(a)} to be enabled`,
        a.ms,
      );
      element.click();
      if (a.reloads) return new Promise(() => {});
      return text(element);
    },
    fill: async (a) => {
      fill(await until(() => find(a), describe(a), a.ms), a.value);
      return null;
    },
    // Texts (or an attribute, or a property) of the named elements; null for
    // a missing one, every match with `all`.
    read: async (a) => {
      const out = {};
      for (const [name, spec] of Object.entries(a.fields)) {
        const pick = (e) => (spec.attr ? e.getAttribute(spec.attr) : spec.prop ? e[spec.prop] : text(e));
        if (spec.all) out[name] = [...document.querySelectorAll(spec.sel)].map(pick);
        else {
          const element = find(spec);
          out[name] = element ? pick(element) : null;
        }
      }
      return out;
    },
    // Where the element's centre is in the document area, after scrolling it
    // into view (to the middle, or to `block`).
    locate: async (a) => {
      const element = await until(() => find(a), describe(a), a.ms);
      element.scrollIntoView({ block: a.block ?? 'center' });
      await painted();
      const box = element.getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    },
    // The document area, its language and theme once it has the given size.
    view: async (a) => {
      if (a.width && (innerWidth !== a.width || innerHeight !== a.height))
        await new Promise((resolve, reject) => {
          const timer = setTimeout(() => {
            removeEventListener('resize', check);
            reject(
              new Error(`timed out waiting for a ${a.width}x${a.height} document area (${innerWidth}x${innerHeight})`),
            );
          }, a.ms ?? 30_000);
          function check() {
            if (innerWidth !== a.width || innerHeight !== a.height) return;
            removeEventListener('resize', check);
            clearTimeout(timer);
            resolve();
          }
          addEventListener('resize', check);
        });
      await painted();
      return {
        size: [innerWidth, innerHeight],
        lang: document.documentElement.lang,
        theme: document.documentElement.dataset.theme ?? null,
      };
    },
    // Stores the preferences and loads the document anew.
    reload: async (a) => {
      for (const [key, value] of Object.entries(a.storage ?? {})) localStorage.setItem(key, value);
      location.reload();
      return new Promise(() => {});
    },
  };

  let message = { loaded: location.href };
  for (;;) {
    const step = await exchange(message);
    try {
      const results = [];
      for (const action of step.actions) results.push(await actions[action.do](action));
      message = { results };
    } catch (failure) {
      // What the window showed, to tell why.
      const lines = [...document.querySelectorAll('.form-message')].map(text);
      message = { error: String(failure.message ?? failure), messages: lines, view: location.href };
    }
  }
})();
