// The stand-in for the desktop program's bridge, for tests only: it answers the page's calls
// from a scenario, records them, keeps calls the scenario marks "pending" until the test
// settles them, and sends events when the test says so.

/**
 * Installed in the page before its scripts run (a Playwright init script, so it must not use
 * anything from outside its own body). `scenario.answers` maps a call name to
 * { ok: value } | { err: { message, kind } } | 'pending'; `scenario.dialogs` answers the
 * dialog calls in order.
 */
export function installStandIn(scenario) {
  const calls = [];
  const pending = new Map();
  const listeners = new Map();
  const dialogs = [...(scenario.dialogs ?? [])];

  function settle(reply, resolve, reject) {
    if ('err' in reply) reject(reply.err);
    else resolve(reply.ok);
  }

  const standIn = {
    calls,
    invoke(name, args) {
      calls.push({ name, args: structuredClone(args ?? {}) });
      return new Promise((resolve, reject) => {
        let reply =
          name === 'plugin:dialog|open' && dialogs.length
            ? dialogs.shift()
            : scenario.answers[name];
        if (reply === 'pending') {
          if (!pending.has(name)) pending.set(name, []);
          pending.get(name).push({ resolve, reject });
          return;
        }
        if (reply === undefined)
          reply = { err: { message: `unknown command ${name}`, kind: 'shell' } };
        // Answers come back on a later turn, as the program's do.
        setTimeout(() => settle(reply, resolve, reject), 0);
      });
    },
    listen(event, callback) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(callback);
      return () => listeners.get(event).delete(callback);
    },
    pictureUrl(path) {
      return '/__picture__/' + encodeURIComponent(path);
    },
    /** Settles the oldest pending call of `name`. */
    answer(name, reply) {
      const waiting = pending.get(name);
      if (!waiting || waiting.length === 0) throw new Error(`no pending ${name}`);
      const { resolve, reject } = waiting.shift();
      settle(reply, resolve, reject);
    },
    pendingCount(name) {
      return pending.get(name)?.length ?? 0;
    },
    emit(event, payload) {
      for (const callback of listeners.get(event) ?? []) callback(payload);
    },
  };
  window.__standin = standIn;
  window.__FRAMORA__ = {
    invoke: standIn.invoke,
    listen: standIn.listen,
    pictureUrl: standIn.pictureUrl,
  };
}
