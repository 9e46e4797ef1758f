// The audio worklet's scope has no URL class, which the engine's loader uses to name its
// .wasm file beside itself. The worklet hands the loader the compiled module, so the name is
// never fetched: a URL that only keeps its text is enough.
if (typeof globalThis.URL === 'undefined') {
  globalThis.URL = class {
    constructor(path, base) {
      this.href = base === undefined ? String(path) : `${base}`.replace(/[^/]*$/, '') + path;
    }
    toString() {
      return this.href;
    }
  };
}
