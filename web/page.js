// The page: collects program files, has the worker pack them, shows what
// prgpack and prgunpack would print, and offers the results for download.
"use strict";

(function () {
  // prgpack reads no more of a program file than a program can fill: the
  // 86-byte header, 65535 data bytes and the checksum; prgunpack no more of
  // an archive than a string file can fill. Longer files read the same.
  const MAX_PROGRAM_FILE = 86 + 65535 + 2;
  const MAX_STRING_FILE = 65532 + 93;
  // prgunpack's words for a file name it had to change.
  const NAME_FIX_TEXT = { 1: "is not safe as a file name", 2: "is already taken" };

  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  // Test hook: ?time=SECONDS stamps archives with that time (UTC, as
  // prgpack_packer_set_time writes it) instead of the local time now.
  const timeParameter = params.has("time") ? Number(params.get("time")) : NaN;
  const fixedTime = Number.isSafeInteger(timeParameter) ? timeParameter : undefined;

  // ---- The worker ----------------------------------------------------------

  // Started from its source (prgpack-worker.js defines prgpackWorker), since
  // a page opened from file:// may not start a worker from a file.
  const worker = new Worker(URL.createObjectURL(
    new Blob(["(" + prgpackWorker.toString() + ")();"], { type: "text/javascript" })));
  const pending = new Map();
  let nextId = 1;

  worker.onmessage = (event) => {
    const answer = event.data;
    const request = pending.get(answer.id);
    if (!request) return;
    if (answer.op === "progress") {
      if (request.onProgress) request.onProgress(answer.perMille);
      return;
    }
    pending.delete(answer.id);
    request.resolve(answer);
  };
  worker.onerror = (event) => {
    for (const request of pending.values()) request.resolve({ ok: false, message: "Internal error: " + event.message });
    pending.clear();
  };

  function ask(message, onProgress) {
    return new Promise((resolve) => {
      const id = nextId++;
      pending.set(id, { resolve, onProgress });
      worker.postMessage(Object.assign({ id }, message));
    });
  }

  // ---- Helpers -------------------------------------------------------------

  async function readFile(file, limit) {
    return new Uint8Array(await file.slice(0, limit).arrayBuffer());
  }

  function setState(name) {
    document.body.dataset.state = name;
  }

  function show(element, visible) {
    element.hidden = !visible;
  }

  function element(tag, properties, children) {
    const node = document.createElement(tag);
    Object.assign(node, properties || {});
    for (const child of children || []) node.append(child);
    return node;
  }

  function urlFor(bytes, type) {
    return URL.createObjectURL(new Blob([bytes], { type: type || "application/octet-stream" }));
  }

  // The last part of a path, as a browser can save it.
  function baseName(path) {
    return path.replace(/^.*[\\/]/, "") || "archive.92s";
  }

  function offerDownload(bytes, name, type) {
    const link = element("a", { href: urlFor(bytes, type), download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // ---- Packing -------------------------------------------------------------

  const programs = [];  // {file, bytes, info}, in the order given
  let packing = false;
  let packUrl = null;

  function packOptions() {
    const options = {};
    for (const box of document.querySelectorAll("#pack-form input[data-option]")) {
      const whenChecked = box.dataset.whenChecked !== "false";
      options[box.dataset.option] = box.checked ? whenChecked : !whenChecked;
    }
    return options;
  }

  function forgetPackResult() {
    show($("pack-result"), false);
    show($("pack-error"), false);
    show($("pack-progress-box"), false);
    if (packUrl) URL.revokeObjectURL(packUrl);
    packUrl = null;
    setState("idle");
  }

  function updatePackButton() {
    const inspected = programs.every((p) => p.info);
    const faulty = programs.filter((p) => p.info && !p.info.ok).length;
    $("pack-button").disabled = packing || programs.length === 0 || !inspected || faulty > 0;
    const note = $("pack-list-note");
    note.textContent = faulty > 0
      ? "prgpack stops at a file it cannot read: remove the file" + (faulty > 1 ? "s" : "") + " marked ERROR to pack the others."
      : "";
    show(note, faulty > 0);
  }

  function renderPrograms() {
    const body = $("pack-list").tBodies[0];
    body.replaceChildren();
    programs.forEach((program, index) => {
      const lines = ["Loading `" + program.file.name + "' ..."];
      if (!program.info) lines.push("  ...");
      else if (program.info.ok) lines.push("  Comment: `" + program.info.comment + "'");
      else lines.push("ERROR: " + program.info.message);
      const said = element("pre", { textContent: lines.join("\n") });
      if (program.info && !program.info.ok) said.className = "error";
      const remove = element("button", { type: "button", textContent: "Remove" });
      remove.setAttribute("aria-label", "Remove " + program.file.name);
      remove.addEventListener("click", () => {
        programs.splice(index, 1);
        forgetPackResult();
        renderPrograms();
        // Keep the keyboard where it was: on the next row's button, else the chooser.
        const buttons = body.querySelectorAll("button");
        (buttons[Math.min(index, buttons.length - 1)] || $("pack-files")).focus();
      });
      const row = element("tr", {}, [
        element("td", { textContent: program.file.name }),
        element("td", {}, [said]),
        element("td", { className: "number", textContent: program.info && program.info.ok ? program.info.size : "" }),
        element("td", {}, [remove]),
      ]);
      if (program.info && !program.info.ok) row.className = "faulty";
      body.append(row);
    });
    show($("pack-list"), programs.length > 0);
    updatePackButton();
  }

  async function addPrograms(files) {
    forgetPackResult();
    const added = await Promise.all(files.map(async (file) =>
      ({ file, bytes: await readFile(file, MAX_PROGRAM_FILE), info: null })));
    programs.push(...added);
    renderPrograms();
    // The worker reads them one after the other; the list is drawn once.
    await Promise.all(added.map(async (program) => {
      program.info = await ask({ op: "inspect", bytes: program.bytes });
    }));
    renderPrograms();
  }

  function renderChart(result) {
    const largest = Math.max(1, ...result.programs.map((p) => p.size));
    const rows = result.programs.map((p) => {
      const bar = (value, kind) => element("span", { className: "bar " + kind, title: value + " bytes" });
      const raw = bar(p.size, "raw");
      raw.style.width = (100 * p.size / largest).toFixed(2) + "%";
      const packed = bar(p.packed, "packed");
      packed.style.width = (100 * p.packed / largest).toFixed(2) + "%";
      const bars = element("td", { className: "bars" }, [raw, packed]);
      bars.setAttribute("aria-hidden", "true");
      return element("tr", {}, [
        element("th", { scope: "row", textContent: p.name }),
        element("td", { className: "number", textContent: p.size }),
        element("td", { className: "number", textContent: p.packed }),
        bars,
      ]);
    });
    const table = element("table", { className: "chart" }, [
      element("thead", {}, [element("tr", {}, [
        element("th", { scope: "col", textContent: "Program" }),
        element("th", { scope: "col", textContent: "Bytes" }),
        element("th", { scope: "col", textContent: "Packed" }),
        element("th", { scope: "col", innerHTML: "<span class=\"key raw\"></span> bytes <span class=\"key packed\"></span> packed" }),
      ])]),
      element("tbody", {}, rows),
    ]);
    $("pack-chart").replaceChildren(table);
  }

  async function pack(event) {
    event.preventDefault();
    if ($("pack-button").disabled) return;
    forgetPackResult();
    packing = true;
    updatePackButton();
    setState("packing");
    const archiveName = $("archive-name").value;
    const plural = programs.length > 1 ? "s" : "";
    const progressLine = (perMille) =>
      "Compressing file" + plural + "... " + (perMille > 999 ? "done" : String(Math.floor(perMille / 10)).padStart(2, "0") + "%");
    const progress = $("pack-progress");
    const progressText = $("pack-progress-text");
    const onProgress = (perMille) => {
      show($("pack-progress-box"), true);
      progress.value = perMille;
      progressText.textContent = progressLine(perMille);
    };
    const result = await ask({
      op: "pack",
      files: programs.map((p) => p.bytes),
      archiveName,
      options: packOptions(),
      time: fixedTime,
    }, onProgress);
    packing = false;
    updatePackButton();
    if (!result.ok) {
      const box = $("pack-error");
      box.textContent = "ERROR: " + result.message;
      show(box, true);
      setState("failed");
      return;
    }
    $("pack-transcript").textContent = progressLine(1000) + "\n" +
      "Creating string variable `" + archiveName + "'...\n" + result.statistics.replace(/\n$/, "");
    renderChart(result);
    packUrl = urlFor(result.bytes);
    const link = $("pack-download");
    link.href = packUrl;
    link.download = baseName(archiveName);
    link.textContent = "Download " + baseName(archiveName) + " (" + result.bytes.length + " bytes)";
    show($("pack-result"), true);
    setState("packed");
  }

  // ---- Unpacking -----------------------------------------------------------

  let unpackUrls = [];
  let unpacked = null;  // {archiveName, programs}

  async function unpack(file) {
    for (const url of unpackUrls) URL.revokeObjectURL(url);
    unpackUrls = [];
    unpacked = null;
    setState("unpacking");
    const answer = await ask({ op: "unpack", bytes: await readFile(file, MAX_STRING_FILE), archiveName: file.name });
    $("unpack-listing").textContent = (answer.listing || "").replace(/\n$/, "");
    $("unpack-report").textContent = (answer.report || "").replace(/\n$/, "");
    show($("unpack-result"), answer.listing !== undefined);
    const error = $("unpack-error");
    error.textContent = answer.ok ? "" : "ERROR: " + answer.message;
    show(error, !answer.ok);
    const list = $("unpack-list");
    list.replaceChildren();
    if (answer.ok) {
      for (const program of answer.programs) {
        const url = urlFor(program.bytes);
        unpackUrls.push(url);
        const item = element("li", {}, [
          element("a", { href: url, download: program.fileName, textContent: program.fileName }),
          " — program `" + program.name + "', " + program.size + " bytes",
        ]);
        if (program.nameFix in NAME_FIX_TEXT) {
          item.append(element("div", {
            className: "note",
            textContent: "Program `" + program.name + "' is saved as `" + program.fileName + "': its name " +
              NAME_FIX_TEXT[program.nameFix],
          }));
        }
        list.append(item);
      }
      unpacked = { archiveName: file.name, programs: answer.programs };
    }
    show($("unpack-files"), answer.ok);
    setState(answer.ok ? "unpacked" : "unpack-failed");
  }

  function downloadZip() {
    if (!unpacked) return;
    const entries = unpacked.programs.map((p) => ({ name: p.fileName, bytes: p.bytes }));
    const name = baseName(unpacked.archiveName).replace(/\.92s$/i, "") + ".zip";
    offerDownload(PrgpackZip.makeZip(entries), name, "application/zip");
  }

  // ---- Wiring --------------------------------------------------------------

  function dropZone(zone, onFiles) {
    zone.addEventListener("dragover", (event) => {
      event.preventDefault();
      zone.classList.add("over");
    });
    zone.addEventListener("dragleave", () => zone.classList.remove("over"));
    zone.addEventListener("drop", (event) => {
      event.preventDefault();
      zone.classList.remove("over");
      if (event.dataTransfer.files.length > 0) onFiles(Array.from(event.dataTransfer.files));
    });
  }

  // A file dropped beside the zones must not replace the page.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());

  dropZone($("pack-drop"), addPrograms);
  dropZone($("unpack-drop"), (files) => unpack(files[0]));
  $("pack-files").addEventListener("change", (event) => {
    addPrograms(Array.from(event.target.files));
    event.target.value = "";
  });
  $("unpack-file").addEventListener("change", (event) => {
    if (event.target.files.length > 0) unpack(event.target.files[0]);
    event.target.value = "";
  });
  $("pack-form").addEventListener("submit", pack);
  $("pack-form").addEventListener("change", (event) => {
    if (event.target.dataset.option !== undefined) forgetPackResult();
  });
  $("archive-name").addEventListener("input", forgetPackResult);
  $("unpack-zip").addEventListener("click", downloadZip);

  ask({ op: "version" }).then((answer) => {
    $("version").textContent = answer.version || "";
    setState("idle");
  });
})();
