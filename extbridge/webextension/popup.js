"use strict";
const api = globalThis.browser ?? globalThis.chrome;

for (const what of ["page", "selection"]) {
  document.getElementById(what).addEventListener("click", async () => {
    const reply = await api.runtime.sendMessage({ type: "capture", what });
    if (reply && reply.ok) window.close();
    else document.getElementById("status").textContent = (reply && reply.error) || "";
  });
}
