// The page: reads the source (typed, opened or dropped), has the worker
// translate it, and shows what the run wrote. Everything from the source
// reaches the page as text nodes, or inside the review, whose every source
// byte the page writer has already escaped.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const sourceBox = $("source");
  const fileInput = $("file");
  const noDataSize = $("nodatasize");
  const warnings = $("warnings");
  const outputBox = $("output");
  const diagnosticsList = $("diagnostics");
  const diagnosticsNone = $("diagnostics-none");
  const consoleBox = $("console");
  const downloadButton = $("download");
  const downloadName = $("download-name");
  const status = $("status");
  const review = $("review");
  const sourceNote = $("source-note");
  const outputNote = $("output-note");

  const kDebounceMs = 200;
  const kRowsPerSlice = 250;        // review rows added to the page at a time
  const kDiagnosticsShown = 200;    // the review lists every faulty line anyway
  const kLinesShown = 2000;         // of a source or output in its box: the rest would freeze the page
  const encoder = new TextEncoder();
  const display = new TextDecoder("utf-8");

  // The source as the program would read it; a typed source is UTF-8.
  let source = { bytes: new Uint8Array(0), name: "source.asm" };
  let output = new Uint8Array(0);

  // "prog.asm" gives "prog.cal"; a name with no extension gets one.
  function outputNameFor(name) {
    const dot = name.lastIndexOf(".");
    return (dot > 0 ? name.slice(0, dot) : name) + ".cal";
  }

  // ---- The worker: one translation at a time, and only the latest waits. ----
  const engineText = $("engine").textContent;
  const worker = new Worker(URL.createObjectURL(new Blob([engineText], { type: "text/javascript" })));
  let busy = false;
  let waiting = null;
  let sequence = 0;

  function setStatus(text, bad) {
    status.textContent = text;
    status.classList.toggle("bad", !!bad);
  }

  function translate() {
    const request = {
      id: ++sequence,
      source: source.bytes.slice().buffer,
      inputName: source.name,
      outputName: outputNameFor(source.name),
      flags: (noDataSize.checked ? 1 : 0) | (warnings.checked ? 0 : 2),
    };
    document.body.dataset.state = "busy";
    if (busy) {
      waiting = request;
      return;
    }
    send(request);
  }

  function send(request) {
    busy = true;
    setStatus("Translating…");
    worker.postMessage(request, [request.source]);
  }

  worker.onmessage = (event) => {
    busy = false;
    const reply = event.data;
    if (waiting) {
      const next = waiting;
      waiting = null;
      send(next);
      return;
    }
    if (reply.failure) {
      setStatus("The translation failed: " + reply.failure, true);
      document.body.dataset.state = "failed";
      return;
    }
    show(reply);
  };
  worker.onerror = (event) => {
    busy = false;
    setStatus("The translator could not start: " + (event.message || "unknown error"), true);
    document.body.dataset.state = "failed";
  };

  // ---- What the run wrote. ----
  // The first kLinesShown lines of text, and whether that was all.
  function firstLines(text) {
    let at = -1;
    for (let n = 0; n < kLinesShown; ++n) {
      at = text.indexOf("\n", at + 1);
      if (at < 0) return { text, whole: true };
    }
    return { text: text.slice(0, at + 1), whole: at + 1 === text.length };
  }

  function show(reply) {
    output = new Uint8Array(reply.output);
    const shownOutput = firstLines(display.decode(output));
    outputBox.textContent = shownOutput.text;
    outputNote.hidden = shownOutput.whole;
    outputNote.textContent = `The first ${kLinesShown} lines are shown; the download holds every line.`;
    consoleBox.textContent = reply.console;
    showDiagnostics(reply.diagnostics, source.name);
    showReview(reply.review);
    const name = outputNameFor(source.name);
    downloadName.textContent = name;
    downloadButton.disabled = false;
    // For scripts and tests: how many translations the page has shown.
    document.body.dataset.translations = String(Number(document.body.dataset.translations || 0) + 1);
    const faulty = reply.errors === 1 ? "1 faulty line" : reply.errors + " faulty lines";
    setStatus(`${reply.lines} lines, ${faulty}; translated in ${Math.max(1, Math.round(reply.milliseconds))} ms.`,
              reply.errors > 0);
  }

  // Each diagnostic as the command writes it, less the file name: a link to
  // its row in the review.
  function showDiagnostics(text, name) {
    const lines = text.split("\n").filter((line) => line !== "");
    const items = document.createDocumentFragment();
    const prefix = name + ":";
    for (const line of lines.slice(0, kDiagnosticsShown)) {
      const shown = line.startsWith(prefix) ? line.slice(prefix.length) : line;
      const match = /^(\d+):(\d+): (error|warning):/.exec(shown);
      const item = document.createElement("li");
      if (match) {
        const link = document.createElement("a");
        link.href = "#L" + match[1];
        const severity = document.createElement("span");
        severity.className = "sev";
        severity.textContent = match[3] + ":";
        link.append(`${match[1]}:${match[2]}: `, severity, shown.slice(match[0].length));
        item.className = match[3];
        item.append(link);
      } else {
        item.textContent = shown;
      }
      items.append(item);
    }
    if (lines.length > kDiagnosticsShown) {
      const more = document.createElement("li");
      more.className = "more";
      more.textContent = `and ${lines.length - kDiagnosticsShown} more: every faulty line is listed in the review.`;
      items.append(more);
    }
    diagnosticsList.replaceChildren(items);
    diagnosticsNone.hidden = lines.length > 0;
  }

  // The review page's body. Its rows are added a slice at a time, as they
  // come near the view or a link asks for one, so that a long source costs
  // the page only the rows that are looked at.
  let slices = [];   // per slice: its rows as HTML (null once added), its first line, its place
  let sliceWatch = null;

  function showReview(page) {
    if (sliceWatch) sliceWatch.disconnect();
    const bodyStart = page.indexOf("<body>\n") + "<body>\n".length;
    const bodyEnd = page.lastIndexOf("</body>");
    const rowsOpen = page.indexOf("<tbody>\n", page.indexOf('<table class="lines" id="rows">')) + "<tbody>\n".length;
    const rowsClose = page.lastIndexOf("</tbody>");
    review.innerHTML = page.slice(bodyStart, rowsOpen - "<tbody>\n".length) + page.slice(rowsClose + "</tbody>".length, bodyEnd);
    const rowsTable = review.querySelector("#rows");
    slices = [];
    sliceWatch = new IntersectionObserver((entries) => {
      for (const entry of entries) if (entry.isIntersecting) addSlice(Number(entry.target.dataset.slice));
    }, { rootMargin: "1500px 0px" });
    for (let start = rowsOpen; start < rowsClose;) {
      let end = start;
      let rows = 0;
      for (; rows < kRowsPerSlice && end < rowsClose; ++rows) {
        const close = page.indexOf("</tr>\n", end);
        end = close < 0 || close >= rowsClose ? rowsClose : close + "</tr>\n".length;
      }
      const html = page.slice(start, end);
      const first = /<tr id="L(\d+)"/.exec(html);
      const body = document.createElement("tbody");
      body.dataset.slice = String(slices.length);
      slices.push({ html, firstLine: first ? Number(first[1]) : 0, body });
      if (slices.length > 1) {
        // Until it is added, a slice is one row as high as its rows would be.
        const stand = document.createElement("tr");
        stand.className = "later";
        const cell = document.createElement("td");
        cell.colSpan = 3;
        cell.textContent = "More lines follow as you scroll…";
        cell.style.height = rows * 1.45 + "em";
        stand.append(cell);
        body.append(stand);
        sliceWatch.observe(body);
      }
      rowsTable.append(body);
      start = end;
    }
    if (slices.length > 0) addSlice(0);
    document.body.dataset.state = "done";
  }

  function addSlice(index) {
    const slice = slices[index];
    if (!slice || slice.html === null) return;
    sliceWatch.unobserve(slice.body);
    slice.body.replaceChildren();
    slice.body.insertAdjacentHTML("beforeend", slice.html);
    slice.html = null;
  }

  // Brings a row into view and gives it the focus, adding its slice to the
  // page first if it is not there yet.
  let currentRow = null;
  function goToLine(line) {
    let index = slices.length - 1;
    while (index > 0 && !(slices[index].firstLine > 0 && slices[index].firstLine <= line)) --index;
    addSlice(index);
    const row = document.getElementById("L" + line);
    if (!row) return;
    if (currentRow) currentRow.classList.remove("at");
    currentRow = row;
    row.classList.add("at");
    row.tabIndex = -1;
    row.scrollIntoView({ block: "center" });
    row.focus({ preventScroll: true });
  }

  document.addEventListener("click", (event) => {
    const link = event.target.closest && event.target.closest('a[href^="#L"]');
    if (!link) return;
    const line = /^#L(\d+)$/.exec(link.getAttribute("href"));
    if (!line) return;
    event.preventDefault();
    goToLine(line[1]);
  });

  // ---- The source. ----
  let debounce = 0;
  sourceBox.addEventListener("input", () => {
    sourceNote.hidden = true;
    source = { bytes: encoder.encode(sourceBox.value), name: source.name };
    clearTimeout(debounce);
    debounce = setTimeout(translate, kDebounceMs);
  });

  async function openFile(file) {
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    source = { bytes, name: file.name || "source.asm" };
    // Shown for reading and translated from the bytes until it is edited;
    // a source too long for the box is translated without being shown.
    const shown = firstLines(display.decode(bytes));
    sourceBox.value = shown.whole ? shown.text : "";
    sourceNote.hidden = shown.whole;
    sourceNote.textContent = shown.whole ? "" :
      `${source.name} is translated as read from the file; it is too long to show here. Typing here replaces it.`;
    clearTimeout(debounce);
    translate();
  }
  fileInput.addEventListener("change", () => openFile(fileInput.files[0]));
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("drop");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("drop"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("drop");
    openFile(event.dataTransfer.files[0]);
  });
  noDataSize.addEventListener("change", translate);
  warnings.addEventListener("change", translate);

  // ---- The download: the output's bytes as they came, never re-encoded. ----
  downloadButton.addEventListener("click", () => {
    const url = URL.createObjectURL(new Blob([output], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = outputNameFor(source.name);
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });

  translate();
})();
