// What every built-in page shares: the interface language, the bridge to the native side,
// small DOM helpers, the toast and the icons. Loaded after texts.js.
"use strict";
(function () {
  const languages = window.PAGE_LANGUAGES;
  const table = window.PAGE_TEXTS;
  let current = "en";
  const languageListeners = [];

  // The interface code as setLang or the settings give it: "zh", "cht", a page code ("jp",
  // "spa", "vie") or a system code with a region ("en-US", "ja_JP", "zh-Hant-TW").
  function pageLanguage(code) {
    const text = String(code || "").trim();
    const lower = text.toLowerCase();
    if (languages.indexOf(lower) >= 0) return lower;
    if (/^zh/.test(lower)) return /hant|tw|hk|mo/.test(lower) ? "cht" : "zh";
    const base = lower.split(/[-_]/)[0];
    const aliases = { ja: "jp", es: "spa", vi: "vie", kr: "ko", in: "id" };
    if (aliases[base]) return aliases[base];
    return languages.indexOf(base) >= 0 ? base : "en";
  }

  function t(key) {
    const entry = table[key];
    if (entry === undefined) return key;
    const parts = entry.split("|");
    let text = parts[languages.indexOf(current)] || parts[0];
    for (let i = 1; i < arguments.length; i++) text = text.split("{" + (i - 1) + "}").join(arguments[i]);
    return text;
  }

  // Elements name their text by data-t (content), data-t-placeholder, data-t-label (aria-label
  // and title).
  function applyTexts(root) {
    (root || document).querySelectorAll("[data-t]").forEach(function (el) { el.textContent = t(el.dataset.t); });
    (root || document).querySelectorAll("[data-t-placeholder]").forEach(function (el) { el.placeholder = t(el.dataset.tPlaceholder); });
    (root || document).querySelectorAll("[data-t-label]").forEach(function (el) {
      el.setAttribute("aria-label", t(el.dataset.tLabel));
      el.title = t(el.dataset.tLabel);
    });
  }

  function setLanguage(code) {
    current = pageLanguage(code);
    document.documentElement.lang = { zh: "zh-Hans", cht: "zh-Hant", jp: "ja", spa: "es", vie: "vi" }[current] || current;
    applyTexts(document);
    languageListeners.forEach(function (f) { f(current); });
  }

  // ---- the bridge -------------------------------------------------------------------------
  let sequence = 0;

  // The query of a request: every key and value encoded, pairs in the order given.
  function query(pairs) {
    if (!pairs || !pairs.length) return "";
    return "?" + pairs.map(function (p) {
      return encodeURIComponent(p[0]) + "=" + encodeURIComponent(p[1] === undefined || p[1] === null ? "" : String(p[1]));
    }).join("&");
  }

  // Sends a request; resolves with the reply envelope. A request that the native side never
  // answers (a cancelled dialog) leaves its promise pending: nothing may wait on it.
  function request(path, pairs) {
    return new Promise(function (resolve) {
      const name = "pageReply" + (++sequence);
      window[name] = function (envelope) {
        delete window[name];
        resolve(envelope && typeof envelope === "object" ? envelope : { code: -1, data: "" });
      };
      try {
        window.webkit.messageHandlers.CefViewQuery.postMessage({ request: path + query(pairs), onSuccess: name });
      } catch (e) {
        delete window[name];
        resolve({ code: -1, data: "", message: String(e) });
      }
    });
  }

  // The reply's data when it succeeded, else undefined after a short error.
  function ok(envelope) {
    if (envelope && envelope.code === 0) return envelope.data;
    toast(t("err"), true);
    return undefined;
  }

  // "data" that arrives as JSON text (the file dialog, onDeviceCallback); never parses "".
  function jsonData(data) {
    if (typeof data !== "string") return data;
    if (data === "") return undefined;
    try { return JSON.parse(data); } catch (e) { return undefined; }
  }

  // UTF-8 bytes, then Base64.
  function base64(text) {
    const bytes = new TextEncoder().encode(String(text));
    let binary = "";
    bytes.forEach(function (b) { binary += String.fromCharCode(b); });
    return btoa(binary);
  }

  function truthy(value) {
    if (typeof value === "string") return /^\s*[yYtT1-9]/.test(value);
    return !!value;
  }

  // ---- DOM ------------------------------------------------------------------------------
  function el(tag, attrs, children) {
    const node = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) {
      const v = attrs[k];
      if (v === undefined || v === null || v === false) return;
      if (k === "text") node.textContent = v;
      else if (k === "html") node.innerHTML = v;
      else if (k.slice(0, 2) === "on") node.addEventListener(k.slice(2), v);
      else if (k === "dataset") Object.keys(v).forEach(function (d) { node.dataset[d] = v[d]; });
      else node.setAttribute(k, v === true ? "" : v);
    });
    (children || []).forEach(function (c) {
      if (c === null || c === undefined || c === false) return;
      node.appendChild(typeof c === "string" ? document.createTextNode(c) : c);
    });
    return node;
  }

  function option(value, text, selected) {
    const o = el("option", { value: String(value), text: String(text) });
    if (selected) o.selected = true;
    return o;
  }

  let toastTimer = null;
  function toast(text, error) {
    let node = document.getElementById("toast");
    if (!node) {
      node = el("div", { id: "toast", role: "status", "aria-live": "polite" });
      document.body.appendChild(node);
    }
    node.className = "toast" + (error ? " error" : "");
    node.textContent = text;
    node.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { node.hidden = true; }, 2500);
  }

  // Icons drawn for these pages, 24 x 24, stroked with the text colour.
  const icons = {
    mouse: '<rect x="6" y="2.5" width="12" height="19" rx="6"/><path d="M12 2.5v6"/><path d="M6 9h12"/>',
    nomouse: '<rect x="6" y="2.5" width="12" height="19" rx="6"/><path d="M12 2.5v6"/><path d="M6 9h12"/><path d="M3 3l18 18"/>',
    mic: '<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0"/><path d="M12 17.5V21"/><path d="M8.5 21h7"/>',
    search: '<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5.5 5.5"/>',
    translate: '<path d="M3 5h9"/><path d="M7.5 3v2"/><path d="M10 5c-1 4-3.5 7-6.5 8.5"/><path d="M5.5 8.5c1.2 2 3 3.6 5 4.5"/><path d="M12.5 21l4-10 4 10"/><path d="M14 17.5h5"/>',
    key: '<rect x="3" y="5" width="18" height="14" rx="3"/><path d="M7.5 15V9l4.5 4 4.5-4v6"/>',
    gear: '<circle cx="12" cy="12" r="3"/><path d="M12 2.8v2.4M12 18.8v2.4M2.8 12h2.4M18.8 12h2.4M5.5 5.5l1.7 1.7M16.8 16.8l1.7 1.7M5.5 18.5l1.7-1.7M16.8 7.2l1.7-1.7"/><circle cx="12" cy="12" r="6.5"/>',
    chat: '<path d="M4 5h16v11H9l-5 4z"/><path d="M8 9.5h8M8 12.5h5"/>',
    support: '<path d="M4 13v-1a8 8 0 0 1 16 0v1"/><rect x="3" y="13" width="4" height="6" rx="1.5"/><rect x="17" y="13" width="4" height="6" rx="1.5"/><path d="M19 19c0 1.5-2 2.5-5 2.5"/>',
    shield: '<path d="M12 2.8l7.5 3v5.7c0 4.6-3.1 8.3-7.5 9.7-4.4-1.4-7.5-5.1-7.5-9.7V5.8z"/><path d="M8.5 12l2.5 2.5 4.5-5"/>',
    refresh: '<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M19.5 4.5v4.5H15"/>',
    tabs: '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 9h18"/><path d="M9 5v4"/>',
    folder: '<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>',
    battery: '<rect x="2.5" y="7" width="17" height="10" rx="2"/><path d="M21.5 10.5v3"/>',
    up: '<path d="M6 15l6-6 6 6"/>',
    down: '<path d="M6 9l6 6 6-6"/>',
    back: '<path d="M15 5l-7 7 7 7"/>',
    check: '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
    cross: '<path d="M6 6l12 12M18 6L6 18"/>'
  };
  function icon(name, cls) {
    return '<svg class="icon' + (cls ? " " + cls : "") + '" viewBox="0 0 24 24" aria-hidden="true">' + (icons[name] || "") + "</svg>";
  }
  function iconNode(name, cls) {
    const holder = document.createElement("span");
    holder.innerHTML = icon(name, cls);
    return holder.firstChild;
  }

  // Tells whoever watches (the tests) that a view has its data and is drawn.
  function ready(view) {
    window.dispatchEvent(new CustomEvent("pageready", { detail: view }));
  }

  // The native side calls these two by name. Every page hears of a failed server clock check
  // (self-test error 3); the device page shows more.
  window.setLang = setLanguage;
  window.onDeviceCallback = function (envelope) {
    const data = jsonData(envelope && envelope.data);
    if (data && typeof data === "object" && Number(data.deviceError) === 3) toast(t("t_err3"), true);
  };

  window.Pages = {
    t: t, applyTexts: applyTexts, setLanguage: setLanguage, pageLanguage: pageLanguage,
    language: function () { return current; },
    onLanguage: function (f) { languageListeners.push(f); },
    request: request, ok: ok, jsonData: jsonData, base64: base64, truthy: truthy,
    el: el, option: option, toast: toast, icon: icon, iconNode: iconNode, ready: ready
  };

  // Until the host says otherwise, the system's language.
  setLanguage(navigator.language || "en");
})();
