// Pagehoard's browser extension: the context-menu entries, the toolbar popup's and the keyboard
// commands' captures. A capture serialises the page as the browser has it (the document's outer
// HTML after its scripts ran, or the selection's HTML) inside the tab, and sends it with the
// page's address and title to the native host "org.pagehoard.bridge", which hands it to the
// import-article dialog.
//
// One source for Chromium (a service worker) and Firefox (an event page).
"use strict";

const api = globalThis.browser ?? globalThis.chrome;
const HOST = "org.pagehoard.bridge";

// The suite's own menu texts.
const MENU_PAGE = "保存全部内容到Pagehoard(&A)";
const MENU_SELECTION = "保存选中部分到Pagehoard(&P)";

function createMenus() {
  api.contextMenus.removeAll(() => {
    api.contextMenus.create({
      id: "capture-page",
      title: MENU_PAGE,
      contexts: ["page", "frame", "selection", "link", "editable", "image", "video", "audio"],
    });
    api.contextMenus.create({ id: "capture-selection", title: MENU_SELECTION, contexts: ["selection"] });
  });
}

api.runtime.onInstalled.addListener(createMenus);
api.runtime.onStartup.addListener(createMenus);

// Runs inside the page: the page (or the selection, falling back to the whole page when nothing
// is selected) as HTML, with its address and title. With inline set, pictures and style sheets
// that the browser can hand over from its cache (same-origin or open to other origins) are put
// into the HTML itself, so that pages behind a login keep their files.
async function serialisePage(selectionOnly, inline) {
  const absolute = (url, base) => {
    try {
      return new URL(url, base).href;
    } catch {
      return url;
    }
  };
  const fetchHeld = async (url) => {
    const response = await fetch(url, { credentials: "include", cache: "force-cache" });
    if (!response.ok) throw new Error(String(response.status));
    return response;
  };
  const asDataUrl = async (url) => {
    const blob = await (await fetchHeld(url)).blob();
    return await new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });
  };
  const inlineFiles = async (root) => {
    const jobs = [];
    for (const img of root.querySelectorAll("img[src]")) {
      const url = absolute(img.getAttribute("src"), document.baseURI);
      if (url.startsWith("data:")) continue;
      jobs.push(asDataUrl(url).then((data) => img.setAttribute("src", data), () => {}));
    }
    for (const link of root.querySelectorAll('link[rel~="stylesheet" i][href]')) {
      const url = absolute(link.getAttribute("href"), document.baseURI);
      jobs.push(
        fetchHeld(url)
          .then((r) => r.text())
          .then((css) => {
            // Addresses inside the sheet are relative to the sheet, not to the page.
            const fixed = css.replace(/url\(\s*(['"]?)([^'")]+)\1\s*\)/g, (m, q, ref) =>
              ref.startsWith("data:") ? m : `url(${q}${absolute(ref, url)}${q})`);
            const style = document.createElement("style");
            if (link.media) style.media = link.media;
            style.textContent = fixed;
            link.replaceWith(style);
          }, () => {}),
      );
    }
    await Promise.all(jobs);
  };

  // A page still loading is taken once it is parsed to its end (and its deferred scripts ran).
  if (document.readyState === "loading") {
    await new Promise((resolve) => {
      document.addEventListener("DOMContentLoaded", resolve, { once: true });
      setTimeout(resolve, 10000);
    });
  }

  let html = "";
  const selection = selectionOnly ? window.getSelection() : null;
  if (selection && selection.rangeCount > 0 && !selection.isCollapsed) {
    const holder = document.createElement("div");
    for (let i = 0; i < selection.rangeCount; ++i) holder.appendChild(selection.getRangeAt(i).cloneContents());
    if (inline) await inlineFiles(holder);
    html = holder.innerHTML;
  } else {
    const root = document.documentElement.cloneNode(true);
    if (inline) await inlineFiles(root);
    const doctype = document.doctype ? new XMLSerializer().serializeToString(document.doctype) + "\n" : "";
    html = doctype + root.outerHTML;
  }
  return { url: document.URL, title: document.title, html };
}

async function showOutcome(tabId, ok, text) {
  try {
    await api.action.setBadgeBackgroundColor({ tabId, color: ok ? "#2e7d32" : "#c62828" });
    await api.action.setBadgeText({ tabId, text: ok ? "" : "!" });
    await api.action.setTitle({ tabId, title: ok ? "Pagehoard" : `Pagehoard: ${text}` });
  } catch {
    // the tab went away
  }
}

// Captures the tab's page ("page") or its selection ("selection"). Resolves to {ok, error}.
async function capture(tab, what) {
  try {
    if (!tab || tab.id === undefined) throw new Error("no page to capture");
    const { inline = false } = await api.storage.local.get("inline");
    const [result] = await api.scripting.executeScript({
      target: { tabId: tab.id },
      func: serialisePage,
      args: [what === "selection", inline],
    });
    const page = result && result.result;
    if (!page) throw new Error("the page could not be read");
    const reply = await api.runtime.sendNativeMessage(HOST, { action: "capture", ...page });
    if (!reply || !reply.ok) throw new Error((reply && reply.error) || "Pagehoard did not answer");
    await showOutcome(tab.id, true, "");
    return { ok: true };
  } catch (e) {
    const error = String((e && e.message) || e);
    console.error(`Pagehoard: the capture failed: ${error}`);
    if (tab && tab.id !== undefined) await showOutcome(tab.id, false, error);
    return { ok: false, error };
  }
}

api.contextMenus.onClicked.addListener((info, tab) => {
  capture(tab, info.menuItemId === "capture-selection" ? "selection" : "page");
});

api.commands.onCommand.addListener((command, tab) => {
  const run = (t) => capture(t, command === "capture-selection" ? "selection" : "page");
  if (tab) run(tab);
  else api.tabs.query({ active: true, currentWindow: true }).then(([t]) => run(t));
});

// The toolbar popup asks for a capture of the active tab.
api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (sender.id !== api.runtime.id || !message || message.type !== "capture") return false;
  api.tabs.query({ active: true, currentWindow: true }).then(([tab]) =>
    capture(tab, message.what === "selection" ? "selection" : "page").then(sendResponse));
  return true;
});
