// The search page's script: asks the search service's JSON API (relative
// to this page, whose path carries the token) and shows the hits. Texts
// from documents are set as text, never as markup.
"use strict";

const TEXTS = {
  en: {
    title: "Trevalo Search", search: "Search", advanced: "Advanced", rank: "Rank by",
    queryHint: "Words, +required, -excluded, \"a phrase\", title:word",
    advancedHint: "a & b, a | b, !a, (...), \"a phrase\"",
    from: "From", to: "To", source: "Source", all: "All", docs: "Documents", mail: "Mail",
    cache: "Cache", size: "Per page", prev: "Previous", next: "Next",
    nothing: "No documents found.", searching: "Searching\u2026", noTitle: "(no title)",
    opening: "Opening\u2026", opened: "The document was opened.", words: "Words",
    notInIndex: "not in the index", failed: "The search failed: ",
    count: (total, first, last) =>
      (total === 1 ? "1 document" : total + " documents") + ", showing " + first + " to " + last + ".",
    page: (n, m) => "Page " + n + " of " + m,
  },
  de: {
    title: "Trevalo-Suche", search: "Suchen", advanced: "Erweitert", rank: "Ordnen nach",
    queryHint: "W\u00f6rter, +erforderlich, -ausgeschlossen, \"ein Satz\", title:Wort",
    advancedHint: "a & b, a | b, !a, (...), \"ein Satz\"",
    from: "Von", to: "Bis", source: "Quelle", all: "Alle", docs: "Dokumente", mail: "E-Mail",
    cache: "Zwischenspeicher", size: "Pro Seite", prev: "Zur\u00fcck", next: "Weiter",
    nothing: "Keine Dokumente gefunden.", searching: "Suche l\u00e4uft\u2026", noTitle: "(ohne Titel)",
    opening: "Wird ge\u00f6ffnet\u2026", opened: "Das Dokument wurde ge\u00f6ffnet.", words: "W\u00f6rter",
    notInIndex: "nicht im Index", failed: "Die Suche ist fehlgeschlagen: ",
    count: (total, first, last) =>
      (total === 1 ? "1 Dokument" : total + " Dokumente") + ", angezeigt " + first + " bis " + last + ".",
    page: (n, m) => "Seite " + n + " von " + m,
  },
};
const NOTHING_FOUND = -536608232;
const MAX_HITS = 200;

let texts = TEXTS.en;
let session = null;
let page = 1;
let hits = [];
let selected = -1;

const $ = (id) => document.getElementById(id);

function applyLanguage(code) {
  texts = (code || "").toUpperCase() === "DE" ? TEXTS.de : TEXTS.en;
  document.documentElement.lang = texts === TEXTS.de ? "de" : "en";
  for (const element of document.querySelectorAll("[data-text]")) element.textContent = texts[element.dataset.text];
  for (const element of document.querySelectorAll("[data-placeholder]")) element.placeholder = texts[element.dataset.placeholder];
  document.title = texts.title;
}

async function openSession() {
  const reply = await fetch("api/session", { method: "POST" });
  const body = await reply.json();
  if (!reply.ok) throw new Error(body.error ? body.error.text : reply.statusText);
  session = body.session;
  applyLanguage(body.language);
}

// One call of the API on the session; a session that has ended (the
// service's idle limit) is opened again once.
async function call(method, path, params = {}, body = undefined) {
  for (let attempt = 0; ; ++attempt) {
    if (!session) await openSession();
    const query = new URLSearchParams({ ...params, session });
    const reply = await fetch("api/" + path + "?" + query, {
      method,
      headers: body ? { "Content-Type": "application/json" } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    if (reply.status === 410 && attempt === 0) {
      session = null;
      continue;
    }
    const json = await reply.json();
    if (!reply.ok && !json.error) throw new Error(reply.statusText);
    return json;
  }
}

function setStatus(text, error = false) {
  $("status").textContent = text;
  $("status").classList.toggle("error", error);
}

function formParams() {
  const params = { q: $("q").value, in: $("in").value, size: $("size").value, page: String(page) };
  if ($("advanced").checked) {
    params.advanced = "1";
    params.rank = $("rank").value;
  }
  if ($("from").value) params.from = $("from").value;
  if ($("to").value) params.to = $("to").value;
  return params;
}

function textPieces(pieces) {
  const fragment = document.createDocumentFragment();
  for (const piece of pieces || []) {
    const node = piece.hit ? document.createElement("mark") : document.createTextNode(piece.t);
    if (piece.hit) node.textContent = piece.t;
    fragment.append(node);
  }
  return fragment;
}

function line(className, content) {
  const div = document.createElement("div");
  div.className = className;
  div.append(content);
  return div;
}

function select(index, focus = true) {
  const items = $("hits").children;
  if (selected >= 0 && selected < items.length) items[selected].classList.remove("selected");
  selected = index;
  if (index < 0) {
    if (focus) $("q").focus();
    return;
  }
  items[index].classList.add("selected");
  if (focus) items[index].focus();
}

function showHits(reply) {
  const list = $("hits");
  list.replaceChildren();
  hits = reply.hits;
  selected = -1;
  hits.forEach((hit, index) => {
    const item = document.createElement("li");
    item.tabIndex = -1;
    item.append(line("title", hit.title || texts.noTitle), line("text", textPieces(hit.text)),
                line("location", hit.location || ""), line("date", hit.date || ""));
    item.addEventListener("click", () => select(index));
    item.addEventListener("dblclick", () => openHit(index));
    list.append(item);
  });
  const words = reply.words.map((w) => w.word + (w.found ? " (" + w.hits + ")" : " (" + texts.notInIndex + ")"));
  $("words").textContent = words.length ? texts.words + ": " + words.join(", ") : "";
  const size = Number($("size").value);
  const pages = Math.max(1, Math.ceil(Math.min(reply.total || 0, MAX_HITS) / size));
  $("pages").hidden = !hits.length;
  $("position").textContent = texts.page(page, pages);
  $("prev").disabled = page <= 1;
  $("next").disabled = page >= pages;
}

async function search() {
  setStatus(texts.searching);
  try {
    const reply = await call("GET", "search", formParams());
    if (reply.error && reply.error.code === NOTHING_FOUND) {
      showHits({ hits: [], words: reply.words || [] });
      setStatus(texts.nothing);
    } else if (reply.error) {
      showHits({ hits: [], words: [] });
      setStatus(texts.failed + reply.error.text, true);
    } else {
      showHits(reply);
      setStatus(texts.count(reply.total, reply.first, reply.last));
    }
  } catch (error) {
    setStatus(texts.failed + error.message, true);
  }
}

async function openHit(index) {
  select(index);
  setStatus(texts.opening);
  try {
    const reply = await call("POST", "open", {}, { object: hits[index].object });
    if (reply.error) setStatus(reply.error.text, true);
    else setStatus(texts.opened);
  } catch (error) {
    setStatus(error.message, true);
  }
}

function onKey(event) {
  const inList = event.target.closest && event.target.closest("#hits");
  if (event.key === "ArrowDown" && hits.length && (inList || event.target === $("q"))) {
    event.preventDefault();
    select(Math.min(selected + 1, hits.length - 1));
  } else if (event.key === "ArrowUp" && inList) {
    event.preventDefault();
    select(selected - 1);
  } else if (event.key === "Enter" && inList && selected >= 0) {
    event.preventDefault();
    openHit(selected);
  }
}

function start() {
  applyLanguage("EN");
  $("search").addEventListener("submit", (event) => {
    event.preventDefault();
    page = 1;
    search();
  });
  $("advanced").addEventListener("change", () => document.body.classList.toggle("advanced", $("advanced").checked));
  $("prev").addEventListener("click", () => { page -= 1; search(); });
  $("next").addEventListener("click", () => { page += 1; search(); });
  document.addEventListener("keydown", onKey);
  // The session is the service's connection: kept while the page is open,
  // given back when it goes.
  setInterval(() => { if (session) call("POST", "session/ping").catch(() => {}); }, 30000);
  window.addEventListener("pagehide", () => {
    if (session) navigator.sendBeacon("api/session/end?session=" + encodeURIComponent(session));
  });
  openSession().catch((error) => setStatus(error.message, true));
}

start();
