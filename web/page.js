// The page: collects program files, has the worker pack them, shows the
// result in plain words (and what prgpack and prgunpack would print, folded
// away), and offers the results for download.
"use strict";

(function () {
  // prgpack reads no more of a program file than a program can fill: the
  // 86-byte header, 65535 data bytes and the checksum; prgunpack no more of
  // an archive than a string file can fill. Longer files read the same.
  const MAX_PROGRAM_FILE = 86 + 65535 + 2;
  const MAX_STRING_FILE = 65532 + 93;
  // The archive's limits: programs in one archive, and the bytes of the
  // archive image a string variable holds (its 16-bit length word counts the
  // image and a 3-byte tail). A .92s file adds 93 bytes around the image,
  // whose length word stands at offset 86.
  const MAX_PROGRAMS = 256;
  const MAX_IMAGE = 65535 - 3;
  const STRING_LENGTH_OFFSET = 86;
  // The longest archive name the library takes, and its words for longer ones.
  const ARCHIVE_NAME_MAX = 511;
  const MSG_NAME_TOO_LONG = "Output file name too long (at most 511 characters)";
  const MSG_NO_NAME = "No archive name given";
  // Library status codes the page explains further.
  const STATUS_OUTPUT_TOO_BIG = 4;
  const STATUS_ARCHIVE_TOO_BIG = 9;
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
  const workerSource = URL.createObjectURL(
    new Blob(["(" + prgpackWorker.toString() + ")();"], { type: "text/javascript" }));
  // A page that is cross-origin isolated (served with COOP and COEP headers)
  // may share memory with its worker: a pack then gets a flag that the
  // worker's progress callback reads, and stops through the library's
  // cancel. Elsewhere (file://, most hosts) the worker cannot be reached
  // while it packs, and a cancel replaces it.
  const sharedStop = self.crossOriginIsolated === true && typeof SharedArrayBuffer === "function";
  const STATUS_CANCELLED = 14;
  const MSG_CANCELLED = "Packing cancelled";
  const pending = new Map();  // id -> {message, resolve, onProgress, stop}
  let nextId = 1;
  let worker = null;

  function startWorker() {
    const started = new Worker(workerSource);
    started.onmessage = (event) => {
      if (started !== worker) return;  // a replaced worker's last words
      const answer = event.data;
      const request = pending.get(answer.id);
      if (!request) return;  // a cancelled request's
      if (answer.op === "progress") {
        if (request.onProgress) request.onProgress(answer.perMille);
        return;
      }
      pending.delete(answer.id);
      request.resolve(answer);
    };
    started.onerror = (event) => {
      if (started !== worker) return;
      for (const request of pending.values()) request.resolve({ ok: false, message: "Internal error: " + event.message });
      pending.clear();
    };
    worker = started;
  }
  startWorker();

  // Sends a request; the promise it returns carries the request's id, which
  // the answer and its progress messages repeat.
  function ask(message, onProgress) {
    const id = nextId++;
    const request = { message: Object.assign({ id }, message), onProgress, stop: null };
    if (message.op === "pack" && sharedStop) {
      request.stop = new Int32Array(new SharedArrayBuffer(4));
      request.message.stop = request.stop;
    }
    const answer = new Promise((resolve) => {
      request.resolve = resolve;
      pending.set(id, request);
      worker.postMessage(request.message);
    });
    answer.id = id;
    return answer;
  }

  // Stops a pack request: its promise gives the library's answer for a
  // cancelled pack at once, and nothing more comes of it. With a shared flag
  // the worker stops the pack at its next progress value; otherwise the
  // worker is ended, and a new one gets the requests it had not answered.
  function cancelRequest(id) {
    const request = pending.get(id);
    if (!request) return;
    pending.delete(id);
    request.resolve({ id, op: "pack", ok: false, status: STATUS_CANCELLED, message: MSG_CANCELLED });
    if (request.stop) {
      Atomics.store(request.stop, 0, 1);
      return;
    }
    worker.terminate();
    startWorker();
    for (const waiting of pending.values()) worker.postMessage(waiting.message);
  }

  // ---- Helpers -------------------------------------------------------------

  async function readFile(file, limit) {
    return new Uint8Array(await file.slice(0, limit).arrayBuffer());
  }

  function setState(name) {
    document.body.dataset.state = name;
  }

  function show(node, visible) {
    node.hidden = !visible;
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

  function offerDownload(bytes, name, type) {
    const link = element("a", { href: urlFor(bytes, type), download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  const count = (n, one, many) => n + " " + (n === 1 ? one : many);
  const grouped = (n) => n.toLocaleString("en-US");
  const quoted = (text) => "\u2018" + text + "\u2019";

  // Tells screen readers what happens, without moving the focus.
  function announce(text) {
    $("announcer").textContent = text;
  }

  // Brings a result into view and puts the keyboard on it.
  function present(box, focusTarget) {
    box.scrollIntoView({ block: "start" });
    focusTarget.focus({ preventScroll: true });
  }

  // ---- The archive name ------------------------------------------------------

  // The name as the bytes the worker hands to the library: the character
  // codes, which must stay below 256 (the calculator's texts are bytes).
  function unsafeCharacter(name) {
    for (const character of name) if (character.codePointAt(0) > 0xff) return character;
    return null;
  }

  // The calculator variable an archive name gives, by prgpack's rule: the
  // part behind the last `/`, then the last `\`, then the last `:`; its first
  // 8 bytes; the last full stop among them and everything behind it dropped.
  // "" when nothing is left. (The library applies the same rule when it
  // writes the archive; the page shows its outcome as the name is typed.)
  function variableName(archiveName) {
    let rest = archiveName;
    for (const separator of ["/", "\\", ":"]) rest = rest.slice(rest.lastIndexOf(separator) + 1);
    const first8 = rest.slice(0, 8);
    const dot = first8.lastIndexOf(".");
    return dot < 0 ? first8 : first8.slice(0, dot);
  }

  // The name a browser saves the archive under: the name's last part, with
  // `.92s` added when it has no extension.
  function downloadName(archiveName) {
    const base = archiveName.replace(/^.*[\\/:]/, "");
    return /[^.]\.[^.]+$/.test(base) ? base : base.replace(/\.+$/, "") + ".92s";
  }

  // What the archive name gives: {variable, file, problem (refused), warning}.
  function checkArchiveName(archiveName) {
    const result = { variable: variableName(archiveName), file: downloadName(archiveName), problem: null, warning: null };
    const unsafe = unsafeCharacter(archiveName);
    if (archiveName === "") result.problem = MSG_NO_NAME;
    else if (archiveName.length > ARCHIVE_NAME_MAX) result.problem = MSG_NAME_TOO_LONG;
    else if (unsafe) result.problem = "The archive name can hold only Latin-1 characters, and \u201c" + unsafe + "\u201d is not one";
    else if (result.variable === "") result.problem = "Output file name `" + archiveName + "' gives no variable name";
    else if (/\s/.test(result.variable)) {
      result.warning = "The variable name " + quoted(result.variable) + " holds a space: the calculator cannot type such a name.";
    }
    return result;
  }

  function renderArchiveName() {
    const name = checkArchiveName($("archive-name").value);
    const preview = $("archive-variable");
    if (name.problem) {
      preview.textContent = name.problem;
      preview.className = "hint invalid";
    } else {
      preview.replaceChildren("Calculator variable ", element("strong", { textContent: name.variable }),
                              ", saved as ", element("strong", { textContent: name.file }));
      preview.className = "hint";
    }
    $("archive-name").setAttribute("aria-invalid", String(name.problem !== null));
    $("archive-name-warning").textContent = name.warning || "";
    show($("archive-name-warning"), name.warning !== null);
    return name;
  }

  // ---- Packing -------------------------------------------------------------

  const programs = [];  // {serial, file, bytes, info}, in the order given
  let nextSerial = 1;
  let ready = false;  // the worker has answered
  let running = null;  // the pack in progress: {request (its id), inputs}
  // The shown result or refusal, and what it was made from (inputs()).
  let packed = null;  // {inputs, url, outOfDate}
  let refused = null;  // {inputs}
  let cancelled = false;  // the last pack was cancelled (shown until the next)

  function packOptions() {
    const options = {};
    for (const box of document.querySelectorAll("#pack-form input[data-option]")) {
      const whenChecked = box.dataset.whenChecked !== "false";
      options[box.dataset.option] = box.checked ? whenChecked : !whenChecked;
    }
    return options;
  }

  // Everything a pack's result depends on, as the screen shows it now.
  function inputs() {
    return {
      programs: programs.map((p) => p.serial).join(","),
      options: JSON.stringify(packOptions()),
      name: $("archive-name").value,
    };
  }

  // What differs between two inputs(), in words; "" when nothing does.
  function changes(then, now) {
    const changed = [];
    if (then.programs !== now.programs) changed.push("the programs");
    if (then.options !== now.options) changed.push("the options");
    if (then.name !== now.name) changed.push("the archive name");
    return changed.join(" and ").replace(/ and (?=.* and )/, ", ");
  }

  // Why Pack cannot run now, or null.
  function packBlocker(name) {
    const faulty = programs.filter((p) => p.info && !p.info.ok).length;
    if (programs.length === 0) return "Add the programs to pack.";
    if (programs.length > MAX_PROGRAMS) {
      return "Too many files: an archive holds at most " + MAX_PROGRAMS + " programs; remove " +
        (programs.length - MAX_PROGRAMS) + ".";
    }
    if (programs.some((p) => !p.info)) return "Reading the files\u2026";
    if (faulty > 0) {
      return "prgpack stops at a file it cannot read: remove " +
        (faulty > 1 ? "the " + faulty + " files" : "the file") + " marked in red to pack the others.";
    }
    if (name.problem) return name.problem;
    return null;
  }

  // Brings everything on the pack side in line with the inputs on screen:
  // the count, the name, Pack and the reason it is off, and whether the shown
  // result (or refusal) still belongs to them. A change to what the running
  // pack reads cancels it: its archive would belong to inputs no longer on
  // screen.
  function refresh() {
    if (running) {
      const changed = changes(running.inputs, inputs());
      if (changed !== "") stopPack(changed);
    }
    const name = renderArchiveName();
    const faulty = programs.filter((p) => p.info && !p.info.ok).length;

    const countLine = $("pack-count");
    countLine.textContent = programs.length + " of " + MAX_PROGRAMS + " programs" +
      (faulty > 0 ? ", " + faulty + " refused" : "");
    countLine.classList.toggle("over", programs.length > MAX_PROGRAMS);
    show($("pack-list-bar"), programs.length > 0);
    show($("pack-remove-faulty"), faulty > 0);

    // While it packs, Pack itself says so.
    const blocker = running ? null : packBlocker(name);
    const button = $("pack-button");
    button.disabled = blocker !== null;
    $("pack-reason").textContent = blocker || "";
    show($("pack-reason"), blocker !== null);

    const now = inputs();
    if (refused && changes(refused.inputs, now) !== "") {
      refused = null;
      show($("pack-error"), false);
    }
    if (packed) {
      const changed = changes(packed.inputs, now);
      if ((changed !== "") !== packed.outOfDate) {
        packed.outOfDate = changed !== "";
        announce(packed.outOfDate ? "The archive shown is out of date." : "The archive shown is up to date again.");
      }
      const link = $("pack-download");
      $("pack-result").classList.toggle("out-of-date", changed !== "");
      show($("pack-stale"), changed !== "");
      $("pack-stale").textContent = changed === "" ? "" :
        "Out of date: " + changed + " changed after this archive was packed. Press Pack for an archive of what " +
        "is on screen now.";
      $("pack-result-title").textContent = changed === "" ? "Archive ready" : "Archive out of date";
      if (changed === "") link.href = packed.url;
      else link.removeAttribute("href");
      link.setAttribute("aria-disabled", String(changed !== ""));
    }
    if (!ready) return;
    if (running) setState("packing");
    else if (packed && changes(packed.inputs, now) === "") setState("packed");
    else if (refused) setState("failed");
    else if (cancelled) setState("cancelled");
    else setState("idle");
  }

  // While a pack runs, Pack says so (keeping the keyboard, which Enter on it
  // leaves in place), and the progress shows with its Cancel button.
  function showRunning(on) {
    const button = $("pack-button");
    button.setAttribute("aria-disabled", String(on));
    button.textContent = on ? "Packing\u2026" : "Pack";
    show($("pack-progress-box"), on);
  }

  // Cancels the running pack, for a change (`why` names what changed) or by
  // the Cancel button (`why` is ""). Nothing of it is shown or offered; the
  // notice stays until the next pack.
  function stopPack(why) {
    const stopped = running;
    running = null;
    cancelRequest(stopped.request);
    cancelled = true;
    showRunning(false);
    $("pack-cancelled-message").textContent = why === "" ? "Nothing was packed. Press Pack to start again."
      : why.charAt(0).toUpperCase() + why.slice(1) + " changed while it packed, so nothing was packed. Press Pack " +
        "for an archive of what is on screen now.";
    show($("pack-cancelled"), true);
    announce(why === "" ? "Packing cancelled." : "Packing cancelled: " + why + " changed.");
  }

  function discardPackResult() {
    if (packed) URL.revokeObjectURL(packed.url);
    packed = null;
    refused = null;
    cancelled = false;
    show($("pack-result"), false);
    show($("pack-error"), false);
    show($("pack-cancelled"), false);
  }

  function removePrograms(keep, focusAfter) {
    const kept = programs.filter(keep);
    programs.splice(0, programs.length, ...kept);
    renderPrograms();
    focusAfter();
  }

  function programRow(program, index) {
    const info = program.info;
    const bad = info && !info.ok;
    const nameCell = element("th", { scope: "row", className: "c-name" });
    const commentCell = element("td", { className: "c-comment" });
    const sizeCell = element("td", { className: "number c-size" });
    if (!info) {
      nameCell.textContent = program.file.name;
      commentCell.append(element("span", { className: "muted", textContent: "Reading\u2026" }));
    } else if (bad) {
      nameCell.textContent = program.file.name;
      commentCell.append(element("span", { className: "error" }, [
        "Refused: ", element("span", { className: "reader-error", textContent: info.message })]));
    } else {
      nameCell.textContent = info.name;
      if (info.comment === "") commentCell.append(element("span", { className: "muted", textContent: "no comment" }));
      else commentCell.append(element("span", { className: "comment", textContent: info.comment }));
      sizeCell.append(element("span", { className: "size", textContent: String(info.size) }),
                      element("span", { className: "unit", textContent: " bytes" }));
    }
    const remove = element("button", { type: "button", className: "quiet", textContent: "Remove" });
    remove.setAttribute("aria-label", "Remove " + program.file.name);
    remove.addEventListener("click", () => removePrograms((p) => p !== program, () => {
      // Keep the keyboard where it was: on the next row's button, else the chooser.
      const buttons = $("pack-list").tBodies[0].querySelectorAll("button");
      (buttons[Math.min(index, buttons.length - 1)] || $("pack-files")).focus();
    }));
    const row = element("tr", { className: bad ? "faulty" : info ? "" : "reading" }, [
      nameCell, commentCell, sizeCell,
      element("td", { className: "c-file", textContent: info && !bad ? program.file.name : "" }),
      element("td", { className: "c-action" }, [remove]),
    ]);
    return row;
  }

  function renderPrograms() {
    $("pack-list").tBodies[0].replaceChildren(...programs.map(programRow));
    const box = $("pack-list-box");
    show(box, programs.length > 0);
    // A long list scrolls in its own box, which the keyboard can then reach.
    if (box.scrollHeight > box.clientHeight) {
      box.tabIndex = 0;
      box.setAttribute("role", "region");
      box.setAttribute("aria-label", "Programs to pack");
    } else {
      box.removeAttribute("tabindex");
      box.removeAttribute("role");
      box.removeAttribute("aria-label");
    }
    refresh();
  }

  async function addPrograms(files) {
    const added = await Promise.all(files.map(async (file) =>
      ({ serial: nextSerial++, file, bytes: await readFile(file, MAX_PROGRAM_FILE), info: null })));
    programs.push(...added);
    renderPrograms();
    // The worker reads them one after the other; the list is drawn once.
    await Promise.all(added.map(async (program) => {
      program.info = await ask({ op: "inspect", bytes: program.bytes });
    }));
    renderPrograms();
    const faulty = added.filter((p) => !p.info.ok).length;
    announce(count(added.length, "file", "files") + " read" + (faulty > 0 ? ", " + faulty + " refused" : "") +
             ": " + count(programs.length, "program", "programs") + " in the list.");
  }

  function renderChart(result) {
    const largest = Math.max(1, ...result.programs.map((p) => p.size));
    const rows = result.programs.map((p) => {
      const bar = (value, kind) => element("span", { className: "bar " + kind, title: value + " bytes" });
      const raw = bar(p.size, "raw");
      raw.style.width = (100 * p.size / largest).toFixed(2) + "%";
      const packedBar = bar(p.packed, "packed");
      packedBar.style.width = (100 * p.packed / largest).toFixed(2) + "%";
      const bars = element("td", { className: "bars" }, [raw, packedBar]);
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
        element("th", { scope: "col", className: "number", textContent: "Bytes" }),
        element("th", { scope: "col", className: "number", textContent: "Packed" }),
        element("th", { scope: "col", innerHTML: "<span class=\"key raw\"></span> bytes <span class=\"key packed\"></span> packed" }),
      ])]),
      element("tbody", {}, rows),
    ]);
    $("pack-chart").replaceChildren(table);
  }

  // What prgpack prints below its banner for this pack, its progress line
  // at its last value.
  function packTranscript(files, archiveName, statistics) {
    const lines = [];
    for (const program of files) lines.push("Loading `" + program.file.name + "' ...", "  Comment: `" + program.info.comment + "'");
    lines.push("Compressing file" + (files.length > 1 ? "s" : "") + "... done");
    lines.push("Creating string variable `" + archiveName + "'...");
    lines.push(statistics.replace(/\n$/, ""));
    return lines.join("\n");
  }

  function showPacked(result, made, name, files) {
    const bytes = result.bytes;
    const image = ((bytes[STRING_LENGTH_OFFSET] << 8) | bytes[STRING_LENGTH_OFFSET + 1]) - 3;
    const total = result.programs.reduce((sum, p) => sum + p.size, 0);
    packed = { inputs: made, url: urlFor(bytes), outOfDate: false };
    $("pack-summary").replaceChildren(
      count(result.programs.length, "program", "programs") + " of " + grouped(total) + " bytes packed into the " +
      "string variable ", element("strong", { textContent: name.variable }), ", a file of " + grouped(bytes.length) +
      " bytes.");
    $("pack-gauge").value = image;
    $("pack-gauge-text").textContent = "The archive takes " + grouped(image) + " of the " + grouped(MAX_IMAGE) +
      " bytes a string variable holds (" + (100 * image / MAX_IMAGE).toFixed(1) + " %).";
    const link = $("pack-download");
    link.download = name.file;
    link.textContent = "Download " + name.file + " (" + bytes.length + " bytes)";
    renderChart(result);
    $("pack-transcript").textContent = packTranscript(files, made.name, result.statistics);
    show($("pack-result"), true);
  }

  function showRefused(result, made) {
    refused = { inputs: made };
    $("pack-error-message").textContent = result.message;
    const hint = $("pack-error-hint");
    const tooBig = result.status === STATUS_OUTPUT_TOO_BIG || result.status === STATUS_ARCHIVE_TOO_BIG;
    hint.textContent = tooBig ? "A string variable holds at most " + grouped(MAX_IMAGE) + " bytes of archive: " +
      "pack fewer programs into this one, or leave out the comments." : "";
    show(hint, tooBig);
    show($("pack-error"), true);
  }

  async function pack(event) {
    event.preventDefault();
    if (running || packBlocker(checkArchiveName($("archive-name").value)) !== null) {
      refresh();
      return;
    }
    const made = inputs();
    const name = checkArchiveName(made.name);
    discardPackResult();

    const files = programs.slice();
    const progress = $("pack-progress");
    const progressText = $("pack-progress-text");
    let announced = -1;
    const onProgress = (perMille) => {
      progress.value = perMille;
      progressText.textContent = perMille > 999 ? "Packing " + count(files.length, "program", "programs") + ": done"
        : "Packing " + count(files.length, "program", "programs") + ": " + Math.floor(perMille / 10) + " %";
      // Screen readers hear the start, each quarter and the end.
      const step = perMille > 999 ? 4 : Math.floor(perMille / 250);
      if (step > announced) {
        announced = step;
        announce(step === 0 ? "Packing " + count(files.length, "program", "programs") + "\u2026"
          : step < 4 ? "Packing: " + step * 25 + " %" : "Packing: checking the archive");
      }
    };
    progressText.textContent = "Packing " + count(files.length, "program", "programs") + "\u2026";
    progress.value = 0;
    const request = ask({
      op: "pack",
      files: files.map((p) => p.bytes),
      archiveName: made.name,
      options: packOptions(),
      time: fixedTime,
    }, onProgress);
    running = { request: request.id, inputs: made };
    showRunning(true);
    refresh();
    const result = await request;
    // A cancelled pack was dealt with when it was cancelled (stopPack).
    if (!running || running.request !== request.id) return;
    running = null;
    showRunning(false);
    if (result.ok) showPacked(result, made, name, files);
    else showRefused(result, made);
    refresh();
    if (result.ok) {
      announce("Packed " + count(files.length, "program", "programs") + " into " + name.file + ", " +
               grouped(result.bytes.length) + " bytes.");
      present($("pack-result"), $("pack-download"));
    } else {
      announce("Not packed: " + result.message);
      present($("pack-error"), $("pack-error"));
    }
  }

  // The Cancel button gives the keyboard to Pack, which takes its place.
  function cancelByButton() {
    if (!running) return;
    stopPack("");
    refresh();
    $("pack-button").focus();
  }

  // The download looks like a button, so it answers Space as buttons do.
  function spaceClicks(event) {
    if (event.key === " " && !event.repeat) {
      event.preventDefault();
      event.currentTarget.click();
    }
  }

  // ---- Unpacking -----------------------------------------------------------

  let unpackUrls = [];
  let unpacked = null;  // {archiveName, programs}
  let unpackRequest = 0;  // the latest archive's; earlier answers are dropped

  function programLine(program, url) {
    const size = element("td", { className: "number c-size" }, [
      element("span", { className: "size", textContent: String(program.size) }),
      element("span", { className: "unit", textContent: " bytes" })]);
    const packedSize = element("td", { className: "number c-packed" }, program.packed === null
      ? [element("span", { className: "muted", textContent: "\u2014" })]
      : [element("span", { className: "unit", textContent: "packed " }), String(program.packed)]);
    const comment = element("td", { className: "c-comment" }, [program.commentStored
      ? (program.comment === "" ? element("span", { className: "muted", textContent: "no comment" })
        : element("span", { className: "comment", textContent: program.comment }))
      : element("span", { className: "muted", textContent: "comment not stored" })]);
    const link = element("a", { href: url, download: program.fileName, className: "file-link" }, [
      "Download ", element("span", { className: "file-name", textContent: program.fileName }),
      " ", element("span", { className: "muted", textContent: "(" + program.bytes.length + " bytes)" })]);
    const file = element("td", { className: "c-file" }, [link]);
    if (program.nameFix in NAME_FIX_TEXT) {
      file.append(element("div", {
        className: "note",
        textContent: "Program `" + program.name + "' is saved as `" + program.fileName + "': its name " +
          NAME_FIX_TEXT[program.nameFix],
      }));
    }
    return element("tr", {}, [element("th", { scope: "row", className: "c-name", textContent: program.name }),
                              comment, size, packedSize, file]);
  }

  // The transcripts, folded away; a part with no line of its own is left out.
  function showTranscripts(answer) {
    const listing = (answer.listing || "").replace(/\n$/, "");
    const report = (answer.report || "").replace(/\n$/, "");
    $("unpack-listing").textContent = listing;
    $("unpack-report").textContent = report;
    const listed = listing.includes("\n");
    show($("unpack-listing"), listed);
    show($("unpack-listing-title"), listed);
    show($("unpack-details"), listing !== "" || report !== "");
  }

  async function unpack(file) {
    for (const url of unpackUrls) URL.revokeObjectURL(url);
    unpackUrls = [];
    unpacked = null;
    const request = ++unpackRequest;
    setState("unpacking");
    announce("Reading " + file.name + "\u2026");
    show($("unpack-files"), false);
    show($("unpack-error"), false);
    show($("unpack-details"), false);
    const answer = await ask({ op: "unpack", bytes: await readFile(file, MAX_STRING_FILE), archiveName: file.name });
    if (request !== unpackRequest) return;
    showTranscripts(answer);
    $("unpack-list").replaceChildren();
    if (!answer.ok) {
      $("unpack-error-title").textContent = file.name + " cannot be unpacked";
      $("unpack-error-message").textContent = answer.message;
      show($("unpack-error"), true);
      setState("unpack-failed");
      announce(file.name + " cannot be unpacked: " + answer.message);
      present($("unpack-error"), $("unpack-error"));
      return;
    }
    for (const program of answer.programs) {
      const url = urlFor(program.bytes);
      unpackUrls.push(url);
      $("unpack-list").append(programLine(program, url));
    }
    unpacked = { archiveName: file.name, programs: answer.programs };
    const total = answer.programs.reduce((sum, p) => sum + p.size, 0);
    $("unpack-result-title").textContent = file.name + ": " + count(answer.programs.length, "program", "programs");
    $("unpack-summary").textContent = "Every program unpacked and checked: " + grouped(total) + " bytes of programs " +
      "from a file of " + grouped(file.size) + " bytes.";
    $("unpack-zip").textContent = "Download all as " + zipName(file.name);
    show($("unpack-files"), true);
    setState("unpacked");
    announce(file.name + " holds " + count(answer.programs.length, "program", "programs") + ", all sound.");
    present($("unpack-files"), $("unpack-result-title"));
  }

  function zipName(archiveName) {
    return archiveName.replace(/^.*[\\/]/, "").replace(/\.92s$/i, "") + ".zip";
  }

  function downloadZip() {
    if (!unpacked) return;
    const entries = unpacked.programs.map((p) => ({ name: p.fileName, bytes: p.bytes }));
    offerDownload(PrgpackZip.makeZip(entries), zipName(unpacked.archiveName), "application/zip");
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
  $("pack-cancel").addEventListener("click", cancelByButton);
  $("pack-form").addEventListener("change", refresh);
  $("archive-name").addEventListener("input", refresh);
  $("pack-download").addEventListener("keydown", spaceClicks);
  $("pack-download").addEventListener("click", (event) => {
    if (!event.currentTarget.hasAttribute("href")) event.preventDefault();
  });
  $("pack-remove-all").addEventListener("click", () => removePrograms(() => false, () => $("pack-files").focus()));
  $("pack-remove-faulty").addEventListener("click", () => removePrograms((p) => !p.info || p.info.ok, () => {
    const first = $("pack-list").tBodies[0].querySelector("button");
    (first || $("pack-files")).focus();
  }));
  $("unpack-zip").addEventListener("click", downloadZip);

  // Over http(s) the page is an app to install, and a service worker keeps
  // its files for use offline. From file:// there is nothing to keep, and a
  // manifest may not be read (browsers fetch it as from another origin).
  if (/^https?:$/.test(location.protocol)) {
    document.head.append(element("link", { rel: "manifest", href: "manifest.webmanifest" }));
    if ("serviceWorker" in navigator) {
      navigator.serviceWorker.register("sw.js").catch((error) => console.warn("No offline copy: " + error.message));
    }
  }

  refresh();
  ask({ op: "version" }).then((answer) => {
    $("version").textContent = answer.version || "";
    ready = true;
    refresh();
  });
})();
