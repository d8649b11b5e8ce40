// The device page of both device page sets. The set's own index.html says which it is through
// window.DEVICE_PAGE: {keysFromButtons: true} for profiles that define key buttons, else the
// M key alone; {readsToken: true} where the page shows the cloud link from web storage.
"use strict";
(function () {
  const P = window.Pages, t = P.t, el = P.el;
  const variant = window.DEVICE_PAGE || {};
  const content = document.getElementById("content");
  const menu = document.getElementById("menuItems");
  const more = document.getElementById("menuMore");

  // Function codes a key press may carry, by press. A key's current code outside these lists is
  // still offered, under its number.
  const longFunctions = [7, 8, 16, 23, 9];
  const shortFunctions = [9, 11, 12, 14, 17, 18, 19, 21, 24, 25, 27, 31, 33];
  const mShortFunctions = [7, 8, 16].concat(shortFunctions);
  const keyNames = {
    voice_key: { label: "k_voice_key", short: "voiceKeyShort_function", long: "voiceKeyLong_function", readLong: "voiceKeyLong_function" },
    ai_key: { label: "k_ai_key", short: "aiKeyShort_function", long: "aiKeyLong_function", readLong: "aiKeyLong_function" },
    translate_key: { label: "k_translate_key", short: "trKeyShort_function", long: "trKeyLong_function", readLong: "trKeyLong_funtion" },
    m_key: { label: "k_m_key", short: "mKeyShort_function", long: "mKeyLong_function", readLong: "mKeyLong_function" }
  };
  const sections = {
    my_device: { icon: "mouse", label: "m_my_device", build: deviceSection },
    voice_typing: { icon: "mic", label: "m_voice_typing", build: voiceTypingSection },
    voice_search: { icon: "search", label: "m_voice_search", build: voiceSearchSection },
    text_translation: { icon: "translate", label: "m_text_translation", build: translationSection },
    mkey_set: { icon: "key", label: variant.keysFromButtons ? "m_keys" : "m_mkey_set", build: keysSection }
  };
  const settingLinks = { settings: ["gear", "settings", "#/settings"], service: ["support", "service", "#/service"],
                         feedback: ["chat", "feedback", "#/feedback"] };

  let info = {}, config = {}, hardware = {}, serial = {}, lists = {};
  let current = null;
  const built = {};

  // ---- small builders ----------------------------------------------------------------------
  function row(labelKey, control, hintKey, id) {
    const label = el("span", { class: "label" }, [el("span", { dataset: { t: labelKey } })]);
    if (hintKey) label.appendChild(el("span", { class: "hint", dataset: { t: hintKey } }));
    return el("div", { class: "row", id: id }, [label].concat(control ? [control] : []));
  }
  function panel(children) { return el("div", { class: "panel" }, children); }
  function title(key) { return el("h1", { dataset: { t: key } }); }

  // Saves pairs through the device settings route; a refused save puts the control back.
  function saveSetting(pairs, undo) {
    return P.request("device/setDeviceSetting", pairs).then(function (r) {
      if (P.ok(r) === undefined) { undo(); return false; }
      return true;
    });
  }
  // A select that stores its value under key (Base64 where the route wants it).
  function settingSelect(id, key, entries, currentValue, encode) {
    const select = el("select", { id: id });
    let found = false;
    entries.forEach(function (e) {
      const selected = String(e[0]) === String(currentValue);
      found = found || selected;
      select.appendChild(P.option(e[0], e[1], selected));
    });
    if (!found && currentValue !== undefined && currentValue !== null && currentValue !== "")
      select.insertBefore(P.option(currentValue, currentValue, true), select.firstChild);
    let shown = select.value;
    select.addEventListener("change", function () {
      const chosen = select.value;
      saveSetting([[key, encode ? P.base64(chosen) : chosen]], function () { select.value = shown; })
        .then(function (saved) { if (saved) shown = chosen; });
    });
    return select;
  }
  function settingSwitch(id, key, on) {
    const box = el("input", { type: "checkbox", class: "switch", role: "switch", id: id });
    box.checked = P.truthy(on);
    box.addEventListener("change", function () {
      const value = box.checked;
      saveSetting([[key, value ? "true" : "false"]], function () { box.checked = !value; });
    });
    return box;
  }
  // Language lists arrive as [{text, value}] in the interface language: shown as given.
  function languageEntries(list) {
    return (Array.isArray(list) ? list : []).filter(function (e) { return e && e.value !== undefined; })
      .map(function (e) { return [e.value, e.text !== undefined ? e.text : e.value]; });
  }
  // Engines arrive as [{name, url}]; one without an address is not offered.
  function engineEntries(list) {
    return (Array.isArray(list) ? list : []).filter(function (e) { return e && typeof e.url === "string" && e.url; })
      .map(function (e) { return [e.url, e.name !== undefined ? e.name : e.url]; });
  }
  function functionLabel(code) {
    return PAGE_TEXTS["f" + code] ? t("f" + code) : t("fcode", code);
  }
  function functionSelect(id, key, codes, currentValue) {
    const select = el("select", { id: id, dataset: { functions: "1" } });
    const all = codes.slice();
    const now = Number(currentValue);
    if (currentValue !== undefined && currentValue !== "" && !isNaN(now) && all.indexOf(now) < 0) all.unshift(now);
    all.forEach(function (code) { select.appendChild(P.option(code, functionLabel(code), code === now)); });
    let shown = select.value;
    select.addEventListener("change", function () {
      const chosen = select.value;
      saveSetting([[key, chosen]], function () { select.value = shown; }).then(function (saved) { if (saved) shown = chosen; });
    });
    return select;
  }

  // ---- my device ---------------------------------------------------------------------------
  function deviceSection() {
    const picture = lists.deviceImage ? el("img", { src: lists.deviceImage, alt: "" }) : P.iconNode("mouse", "art");
    const facts = el("div", { class: "facts" });
    if (serial.serialNum) facts.append(el("span", { dataset: { t: "serial" } }), el("b", { id: "serialNum", text: String(serial.serialNum) }));
    if (serial.firmwareVer) facts.append(el("span", { dataset: { t: "firmware" } }), el("b", { id: "firmwareVer", text: String(serial.firmwareVer) }));
    facts.append(el("span", { dataset: { t: "battery" } }),
                 el("b", { id: "battery", text: Math.round(Number(hardware.battery) || 0) + "%" }));

    const hero = el("div", { class: "hero" }, [picture, el("div", {}, [
      el("h1", { text: String(info.appName || "MivoraAI") }),
      info.productDesc1 ? el("p", { id: "description", text: String(info.productDesc1) }) : null,
      facts,
      // Only a web address: the host opens it in the browser; nothing else runs from here.
      /^https?:\/\//i.test(String(info.userManual || ""))
        ? el("p", {}, [el("a", { href: String(info.userManual), id: "manual", dataset: { t: "manual" } })]) : null
    ])]);

    const dpi = el("select", { id: "dpi" });
    (Array.isArray(lists.dpi) ? lists.dpi : []).forEach(function (label) {
      dpi.appendChild(P.option(label, label, String(label) === String(hardware.dpi)));
    });
    let shownDpi = dpi.value;
    dpi.addEventListener("change", function () {
      const chosen = dpi.value;
      P.request("device/mouse/setHardwareSetting", [["dpi", chosen]]).then(function (r) {
        if (P.ok(r) === undefined) { dpi.value = shownDpi; return; }
        shownDpi = chosen;
      });
    });
    const url = el("input", { type: "checkbox", class: "switch", role: "switch", id: "enableOpenUrl" });
    url.checked = P.truthy(hardware.enableOpenUrl);
    url.addEventListener("change", function () {
      const on = url.checked;
      P.request("device/mouse/setHardwareSetting", [["enableOpenUrl", on ? "true" : "false"]]).then(function (r) {
        if (P.ok(r) === undefined) url.checked = !on;
      });
    });
    const upgrade = el("button", { type: "button", id: "upgrade", dataset: { t: "fw_upgrade_btn" }, onclick: function () {
      P.request("operation/upgradeFirmware").then(P.ok);
    } });

    const result = el("div", { id: "testResult", role: "status" });
    const statusList = el("ul", { class: "list status-list", id: "statusList" });
    const run = el("button", { type: "button", id: "selfTest", class: "primary", dataset: { t: "run_test" } });
    run.addEventListener("click", function () {
      run.disabled = true;
      P.request("operation/oneKeyDetect").then(function (r) {
        const data = P.ok(r);
        if (data === undefined) { run.disabled = false; return; }
        showTestResult(P.jsonData(data));
        return P.request("operation/checkStatusList").then(function (s) {
          run.disabled = false;
          const items = P.ok(s);
          statusList.replaceChildren();
          (Array.isArray(items) ? items : []).forEach(function (item) {
            if (!item || typeof item !== "object") return;
            const good = item.status === true || Number(item.status) === 1;
            statusList.appendChild(el("li", {}, [P.iconNode(good ? "check" : "cross", good ? "ok" : "fail"),
                                                 el("span", { text: String(item.item) })]));
          });
          P.ready("selfTest");
        });
      });
    });

    const cloud = [];
    if (variant.readsToken) {
      const state = el("span", { class: "state off", id: "cloudState", dataset: { t: "not_linked" } });
      cloud.push(row("cloud", state));
      let tries = 0;
      (function look() {
        let token = null;
        try { token = window.localStorage.getItem("PENDRA_TOKEN"); } catch (e) { token = null; }
        const linked = !!token;
        state.className = "state " + (linked ? "on" : "off");
        state.dataset.t = linked ? "linked" : "not_linked";
        state.textContent = t(state.dataset.t);
        // The host writes the token once the page has loaded.
        if (!linked && ++tries < 10) setTimeout(look, 1000);
      })();
    }

    return [hero,
      panel([row("dpi", dpi), row("url_switch", url, "url_switch_hint"),
             row("fw_upgrade", upgrade, null, "firmwareRow")].concat(cloud)),
      panel([row("self_test", run, "self_test_hint"), result, statusList])];
  }

  function testMessage(code) {
    if (code === 0) return ["t_ok", "good"];
    if ([1, 3, 6, 7, 9].indexOf(code) >= 0) return ["t_err" + code, "bad"];
    return ["t_errx", "bad"];
  }
  function showTestResult(data) {
    const result = document.getElementById("testResult");
    if (!result || !data || typeof data !== "object" || Array.isArray(data)) return;
    const code = Number(data.deviceError);
    if (data.deviceError === null || data.deviceError === "" || !isFinite(code)) return;
    const m = testMessage(code);
    const node = el("div", { class: "message " + m[1], dataset: { t: m[0] } });
    node.textContent = t(m[0], code);
    if (m[0] === "t_errx") { node.removeAttribute("data-t"); }
    result.replaceChildren(node);
  }

  // ---- voice typing ------------------------------------------------------------------------
  function voiceTypingSection() {
    const modes = (Array.isArray(lists.outputModes) ? lists.outputModes : [])
      .filter(function (m) { return m && m.value !== undefined; })
      .map(function (m) { return [m.value, m.label !== undefined ? m.label : m.value]; });
    return [title("m_voice_typing"), panel([
      row("dict_lang", settingSelect("asrLanguage", "asr_languageAndAccent", languageEntries(lists.asr), config.asr_languageAndAccent)),
      row("out_mode", settingSelect("outputMode", "asr_typingOutputMode", modes, config.asr_typingOutputMode)),
      row("enter_after", settingSwitch("typingEnter", "typing_enableEnter", config.typing_enableEnter)),
      row("ptt", settingSwitch("enablePtt", "asr_enablePtt", config.asr_enablePtt))
    ])];
  }

  // ---- voice search ------------------------------------------------------------------------
  function voiceSearchSection() {
    const engines = engineEntries(lists.engines);
    const list = el("div", { class: "kw-list", id: "keywords" });
    const keyword = el("input", { type: "text", id: "kwWord", "data-t-placeholder": "keyword" });
    const kind = el("select", { id: "kwType" }, [P.option("2", t("kw_web")), P.option("1", t("kw_file"))]);
    kind.options[0].dataset.t = "kw_web";
    kind.options[1].dataset.t = "kw_file";
    const target = el("input", { type: "text", id: "kwContent", "data-t-placeholder": "kw_target" });
    const choose = el("button", { type: "button", id: "kwChoose", dataset: { t: "choose" } });
    const submit = el("button", { type: "button", id: "kwSave", class: "primary", dataset: { t: "add" } });
    const cancel = el("button", { type: "button", id: "kwCancel", hidden: true, dataset: { t: "cancel" } });
    let editing = null;

    function syncKind() { choose.hidden = kind.value !== "1"; }
    kind.addEventListener("change", syncKind);
    syncKind();
    // A cancelled dialog sends no reply: nothing here waits for one.
    choose.addEventListener("click", function () {
      P.request("operation/openDialog").then(function (r) {
        const data = P.ok(r);
        const chosen = P.jsonData(data);
        if (chosen && typeof chosen.path === "string") target.value = chosen.path;
      });
    });
    function reset() {
      editing = null;
      keyword.value = ""; target.value = ""; kind.value = "2"; syncKind();
      submit.dataset.t = "add"; submit.textContent = t("add"); cancel.hidden = true;
    }
    cancel.addEventListener("click", reset);
    submit.addEventListener("click", function () {
      const word = keyword.value.trim(), what = target.value.trim();
      if (!word || !what) { P.toast(t("kw_incomplete"), true); return; }
      const pairs = [["cmdType", kind.value === "2" ? "url" : "file"], ["customCmd", word], ["customName", word],
                     ["cmdWord", word], ["keyword", word], ["keywordType", kind.value],
                     ["keywordTypeDesc", kind.value === "2" ? "网址" : "文件"], ["content", what]];
      const path = editing ? "voiceSearch/editKeyWord" : "voiceSearch/addKeyWord";
      if (editing) pairs.unshift(["id", editing]);
      submit.disabled = true;
      P.request(path, pairs).then(function (r) {
        submit.disabled = false;
        if (P.ok(r) === undefined) return;
        reset();
        loadKeywords();
      });
    });

    function loadKeywords() {
      return P.request("voiceSearch/getKeyWords").then(function (r) {
        const data = P.ok(r);
        if (data === undefined) return;
        const rows = data && Array.isArray(data.array) ? data.array : [];
        list.replaceChildren();
        if (!rows.length) list.appendChild(el("p", { class: "hint", style: "margin:10px 0", dataset: { t: "no_keywords" } }));
        rows.forEach(function (k) {
          if (!k || typeof k !== "object") return;
          const edit = el("button", { type: "button", class: "link", dataset: { t: "edit" }, onclick: function () {
            editing = String(k.id);
            keyword.value = k.keyword || ""; target.value = k.content || "";
            kind.value = String(k.keywordType) === "2" ? "2" : "1"; syncKind();
            submit.dataset.t = "save"; submit.textContent = t("save"); cancel.hidden = false;
            keyword.focus();
          } });
          const remove = el("button", { type: "button", class: "link", dataset: { t: "delete" }, onclick: function () {
            // The native side asks first; a cancelled question sends no reply.
            P.request("voiceSearch/deleteKeyWord", [["id", k.id]]).then(function (answer) {
              if (P.ok(answer) !== undefined) loadKeywords();
            });
          } });
          list.appendChild(el("div", { class: "row", dataset: { id: String(k.id) } }, [
            el("span", { class: "label" }, [el("span", { class: "kw", text: String(k.keyword || "") }),
                                            el("span", { class: "hint", text: String(k.content || "") })]),
            edit, remove]));
        });
        P.applyTexts(list);
        P.ready("keywords");
      });
    }
    loadKeywords();

    return [title("m_voice_search"),
      panel([row("engine", settingSelect("searchEngine", "search_engine", engines, config.search_engine, true))]),
      el("h2", { dataset: { t: "keywords" } }), el("p", { class: "hint", dataset: { t: "keywords_hint" } }),
      panel([list, el("div", { class: "kw-form" }, [keyword, kind,
        el("div", { class: "wide" }, [target, choose]), el("div", { class: "wide" }, [submit, cancel])])])];
  }

  // ---- translation ---------------------------------------------------------------------------
  function translationSection() {
    const targets = languageEntries(lists.trans);
    return [title("m_text_translation"), panel([
      row("sel_trans", settingSwitch("wordEnable", "getword_enable", config.getword_enable), "sel_trans_hint"),
      row("sel_target", settingSelect("wordTarget", "getword_tranToLanguage", targets, config.getword_tranToLanguage)),
      row("voice_target", settingSelect("voiceTarget", "translation_toLanguage", targets, config.translation_toLanguage)),
      row("dialog_mode", settingSwitch("dialogMode", "translation_dialogMode", config.translation_dialogMode), "dialog_mode_hint")
    ]), panel([
      row("ocr_from", settingSelect("ocrFrom", "snapshot_ocrLanguage", languageEntries(lists.ocr), config.snapshot_ocrLanguage)),
      row("ocr_to", settingSelect("ocrTo", "snapshot_tranToLanguage", targets, config.snapshot_tranToLanguage))
    ])];
  }

  // ---- keys ------------------------------------------------------------------------------------
  function keysSection() {
    const rows = [];
    let names = ["m_key"];
    if (variant.keysFromButtons) {
      names = (Array.isArray(info.buttons) ? info.buttons : []).map(function (b) { return b && b.name; })
        .filter(function (n, i, all) { return keyNames[n] && all.indexOf(n) === i; });
    }
    names.forEach(function (name) {
      const k = keyNames[name];
      const shortCodes = name === "m_key" ? mShortFunctions : shortFunctions;
      rows.push(el("div", { class: "row", id: "key-" + name }, [
        el("span", { class: "label", dataset: { t: k.label } }),
        el("div", { class: "pair" }, [
          el("label", {}, [el("span", { dataset: { t: "short_press" } }), functionSelect(name + "-short", k.short, shortCodes, config[k.short])]),
          el("label", {}, [el("span", { dataset: { t: "long_press" } }), functionSelect(name + "-long", k.long, longFunctions, config[k.readLong])])
        ])
      ]));
    });

    const extras = [];
    if (names.indexOf("m_key") >= 0) {
      if (variant.keysFromButtons) {
        const engines = engineEntries(lists.mEngines);
        extras.push(row("m_engine", settingSelect("mEngine", "mKey_searchEngine", engines, config.mKey_searchEngine, true)));
      } else {
        const address = el("input", { type: "url", id: "mUrl", value: String(config.mKey_url || ""), "data-t-label": "m_url" });
        let shown = address.value;
        address.addEventListener("change", function () {
          const chosen = address.value.trim();
          saveSetting([["mKey_url", chosen]], function () { address.value = shown; })
            .then(function (saved) { if (saved) shown = chosen; });
        });
        extras.push(row("m_url", address));
      }
      const file = el("span", { class: "value", id: "mFile", text: config.fileLocation ? String(config.fileLocation) : t("no_file") });
      if (!config.fileLocation) file.dataset.t = "no_file";
      const choose = el("button", { type: "button", id: "mChoose", dataset: { t: "choose" }, onclick: function () {
        // The file dialog answers only when a file was chosen.
        P.request("device/setDeviceSetting", [["fileLocation", "undefined"]]).then(function (r) {
          const chosen = P.jsonData(P.ok(r));
          if (chosen && typeof chosen.path === "string") {
            file.removeAttribute("data-t");
            file.textContent = chosen.path;
          }
        });
      } });
      extras.push(el("div", { class: "row" }, [el("span", { class: "label" }, [el("span", { dataset: { t: "m_file" } })]), file, choose]));
    }
    return [title(variant.keysFromButtons ? "m_keys" : "m_mkey_set"), el("div", { class: "panel keys" }, rows.concat(extras))];
  }

  // ---- the page ------------------------------------------------------------------------------
  function show(name) {
    if (!sections[name]) return;
    current = name;
    if (!built[name]) {
      built[name] = el("div", { class: "page", dataset: { section: name } }, sections[name].build());
      P.applyTexts(built[name]);
    }
    content.replaceChildren(built[name]);
    menu.querySelectorAll("button").forEach(function (b) {
      b.setAttribute("aria-current", b.dataset.section === name ? "true" : "false");
    });
    content.scrollTop = 0;
  }

  function themeColour(text) {
    const hex = String(text || "").replace(/^#/, "");
    if (!/^[0-9a-fA-F]{6}$/.test(hex)) return;
    const r = parseInt(hex.slice(0, 2), 16), g = parseInt(hex.slice(2, 4), 16), b = parseInt(hex.slice(4, 6), 16);
    document.documentElement.style.setProperty("--accent", "#" + hex);
    document.documentElement.style.setProperty("--accent-text", (0.299 * r + 0.587 * g + 0.114 * b) > 170 ? "#1f2328" : "#ffffff");
  }

  function menuNames() {
    const hidden = String(info.hiddenMenu || "").split(",").map(function (s) { return s.trim(); });
    const names = String(info.customMenu || "").split(",").map(function (s) { return s.trim(); })
      .filter(function (n, i, all) { return sections[n] && hidden.indexOf(n) < 0 && all.indexOf(n) === i; });
    return names.length ? names : ["my_device"];
  }

  function guide() {
    const close = el("button", { type: "button", class: "primary", id: "guideDone", dataset: { t: "got_it" } });
    const box = el("div", { class: "guide", id: "guide", role: "dialog", "aria-modal": "true" }, [el("div", {}, [
      el("h1", { dataset: { t: "guide_title" } }),
      el("ol", {}, [el("li", { dataset: { t: "guide1" } }), el("li", { dataset: { t: "guide2" } }), el("li", { dataset: { t: "guide3" } })]),
      close])]);
    function done() { box.remove(); document.removeEventListener("keydown", onKey); }
    function onKey(e) { if (e.key === "Escape") done(); }
    close.addEventListener("click", done);
    document.addEventListener("keydown", onKey);
    document.body.appendChild(box);
    P.applyTexts(box);
    close.focus();
  }

  function start() {
    const asks = [
      P.request("app/appSetting"), P.request("device/productInfo"), P.request("device/deviceSetting"),
      P.request("device/mouse/hardwareSetting"), P.request("device/mouse/dpiConfig"), P.request("device/serialNum"),
      P.request("device/getImage", [["imageListName", "device.png"]]), P.request("app/langList", [["type", "asr"]]),
      P.request("app/langList", [["type", "trans"]]), P.request("app/baiduOcrList"), P.request("app/searchEngineList"),
      P.request("app/mkeySearchEngineList"), P.request("app/outputMode")
    ];
    Promise.all(asks).then(function (r) {
      const value = function (i, fallback) {
        const d = r[i] && r[i].code === 0 ? r[i].data : undefined;
        return d === undefined || d === "" ? fallback : d;
      };
      const app = value(0, {});
      if (app && app.language) P.setLanguage(app.language);
      info = value(1, {}); config = value(2, {}); hardware = value(3, {}); serial = value(5, {});
      const images = value(6, {});
      const picture = images && Array.isArray(images.imageArray) && images.imageArray[0];
      lists = {
        dpi: value(4, []), asr: value(7, []), trans: value(8, []), ocr: value(9, []), engines: value(10, []),
        mEngines: value(11, []), outputModes: value(12, []),
        deviceImage: picture && picture.imageData ? "data:image/png;base64," + String(picture.imageData).replace(/\s+/g, "") : ""
      };
      if (r.some(function (x) { return !x || x.code !== 0; })) P.toast(t("err"), true);
      themeColour(info.backgroundColor);
      document.getElementById("brandName").textContent = String(info.appName || "MivoraAI");

      menu.replaceChildren();
      menuNames().forEach(function (name) {
        const s = sections[name];
        menu.appendChild(el("button", { type: "button", dataset: { section: name }, onclick: function () { show(name); } },
                            [P.iconNode(s.icon), el("span", { dataset: { t: s.label } })]));
      });
      more.replaceChildren();
      String(info.settingMenu || "").split(",").map(function (s) { return s.trim(); }).forEach(function (name) {
        const link = settingLinks[name];
        if (!link) return;
        more.appendChild(el("a", { href: "../common/index.html" + link[2], id: "more-" + name },
                            [P.iconNode(link[0]), el("span", { dataset: { t: link[1] } })]));
      });
      P.applyTexts(document);
      show(menuNames()[0]);
      if (P.truthy(info.isFirstOpened) && P.truthy(info.hasGuidePage)) guide();
      P.ready("device");
    });
  }

  // The native side reports a failed clock check (device error 3) through this function; the
  // self-test's answer shows where the self-test shows its own.
  const reportClock = window.onDeviceCallback;
  window.onDeviceCallback = function (envelope) {
    const data = P.jsonData(envelope && envelope.data);
    if (!data || typeof data !== "object" || Array.isArray(data)) return;
    reportClock(envelope);
    if (!document.getElementById("testResult")) show("my_device");
    showTestResult(data);
  };

  P.onLanguage(function () {
    // Function names and placeholders are drawn by code: draw the built sections again.
    Object.keys(built).forEach(function (name) {
      built[name].querySelectorAll("select[data-functions]").forEach(function (select) {
        Array.prototype.forEach.call(select.options, function (o) { o.textContent = functionLabel(Number(o.value)); });
      });
      P.applyTexts(built[name]);
    });
  });

  window.DevicePage = { show: show };
  start();
})();
