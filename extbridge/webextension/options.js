"use strict";
const api = globalThis.browser ?? globalThis.chrome;
const box = document.getElementById("inline");

api.storage.local.get("inline").then(({ inline = false }) => {
  box.checked = inline;
});
box.addEventListener("change", () => api.storage.local.set({ inline: box.checked }));
