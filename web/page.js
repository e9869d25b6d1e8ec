// The page: collects the files that hold programs, has the worker pack
// them, shows the result in plain words (and what prgpack and prgunpack
// would print, folded away), and offers the results for download. Every
// rule, limit and message of the formats is the library's: the page asks
// its own copy of the library (web/library.js, on this thread) as the user
// works, and the worker's copy packs and unpacks.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  // Test hook: ?time=SECONDS stamps archives with that time (UTC, as
  // prgpack_packer_set_time writes it) instead of the local time now.
  const timeParameter = params.has("time") ? Number(params.get("time")) : NaN;
  const fixedTime = Number.isSafeInteger(timeParameter) ? timeParameter : undefined;

  // The library on this thread, once its module is made (openPrgpack).
  let prgpack = null;
  const opened = prgpackLibrary()().then((binding) => {
    prgpack = binding;
    return binding;
  });

  // ---- The worker ----------------------------------------------------------

  // Started from its source (prgpack-worker.js defines prgpackLibrary and
  // prgpackWorker), since a page opened from file:// may not start a worker
  // from a file.
  const workerSource = URL.createObjectURL(new Blob(
    ["(" + prgpackWorker.toString() + ")((" + prgpackLibrary.toString() + ")());"], { type: "text/javascript" }));
  // A page that is cross-origin isolated (served with COOP and COEP headers)
  // may share memory with its worker: a pack then gets a flag that the
  // worker's progress callback reads, and stops through the library's
  // cancel. Elsewhere (file://, most hosts) the worker cannot be reached
  // while it packs, and a cancel replaces it.
  const sharedStop = self.crossOriginIsolated === true && typeof SharedArrayBuffer === "function";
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
    const status = prgpack.STATUS.CANCELLED;
    request.resolve({ id, op: "pack", ok: false, status, message: prgpack.statusText(status) });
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
  const withoutBreak = (text) => (text || "").replace(/\n$/, "");

  // Tells screen readers what happens, without moving the focus.
  function announce(text) {
    $("announcer").textContent = text;
  }

  // Brings a result into view and puts the keyboard on it.
  function present(box, focusTarget) {
    box.scrollIntoView({ block: "start" });
    focusTarget.focus({ preventScroll: true });
  }

  // What a file that is not what a side takes is, and where it goes, by the
  // kind the library sees in its bytes.
  const KIND_ON_PACK_SIDE = {
    string: "This is a string variable, but not an archive made by prgpack: it holds no programs.",
    other: "This is a TI-92 variable of another type, not a program.",
  };
  const KIND_ON_UNPACK_SIDE = {
    program: "This is a program: pack it above.",
    group: "This is a group file: pack its programs above.",
    string: "This is a string variable, but not an archive made by prgpack: there is nothing in it to unpack.",
    other: "This is a TI-92 variable of another type, neither a program nor an archive.",
  };

  // ---- The archive name ------------------------------------------------------

  // The name a browser saves the archive under: the name's last part, with
  // `.92s` added when it has no extension.
  function downloadName(archiveName) {
    const base = archiveName.replace(/^.*[\\/:]/, "");
    return /[^.]\.[^.]+$/.test(base) ? base : base.replace(/\.+$/, "") + ".92s";
  }

  // What the name typed gives, as the library sees it: {name (trimmed),
  // variable, file, problem (refused), warning}.
  let lastName = null;
  function checkArchiveName(typed) {
    const name = prgpack.trimmedName(typed);
    if (lastName === null || lastName.name !== name) {
      lastName = Object.assign({ name, file: downloadName(name) }, prgpack.checkName(name));
    }
    return lastName;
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

  // ---- The files to pack ------------------------------------------------------

  // The files given, in their order: {serial, file, bytes (null while it is
  // read), kind (what its bytes hold), excluded (the keys of its programs
  // removed from the list), result (what the library made of it:
  // library.js, addFiles)}.
  const inputs = [];
  let nextSerial = 1;
  let survey = null;  // the library's survey of the files read, for surveyKey
  let surveyKey = null;
  let drawnKey = null;  // what the list on screen shows

  function packOptions() {
    const options = {};
    for (const box of document.querySelectorAll("#pack-form input[data-option]")) {
      const whenChecked = box.dataset.whenChecked !== "false";
      options[box.dataset.option] = box.checked ? whenChecked : !whenChecked;
    }
    return options;
  }

  const readInputs = () => inputs.filter((input) => input.bytes !== null);
  const filesOf = (list) => list.map((input) => ({ name: input.file.name, bytes: input.bytes, excluded: input.excluded }));

  // The files as the list depends on them: each one, whether it has been
  // read, the programs left out of it, and the replace switch.
  function listKey() {
    return inputs.map((input) => input.serial + (input.bytes ? "" : "?") + ":" + input.excluded.join("|")).join(";") +
      " " + Boolean(packOptions().replace);
  }

  // What the library makes of the files read: the programs each gives (or
  // its refusal), how many the packer holds, and its warnings.
  function currentSurvey() {
    const key = listKey();
    if (key !== surveyKey) {
      const read = readInputs();
      survey = prgpack.survey(filesOf(read), packOptions());
      read.forEach((input, i) => { input.result = survey.files[i]; });
      surveyKey = key;
    }
    return survey;
  }

  const refusedInputs = () => readInputs().filter((input) => input.result && input.result.refused);

  // ---- Packing -------------------------------------------------------------

  let ready = false;  // the library and the worker have answered
  let running = null;  // the pack in progress: {request (its id), inputs}
  // The shown result or refusal, and what it was made from (packInputs()).
  let packed = null;  // {inputs, url, outOfDate}
  let refused = null;  // {inputs}
  let cancelled = false;  // the last pack was cancelled (shown until the next)

  // Everything a pack's result depends on, as the screen shows it now.
  function packInputs() {
    return {
      programs: inputs.map((input) => input.serial + ":" + input.excluded.join("|")).join(";"),
      options: JSON.stringify(packOptions()),
      name: prgpack.trimmedName($("archive-name").value),
    };
  }

  // What differs between two packInputs(), in words; "" when nothing does.
  function changes(then, now) {
    const changed = [];
    if (then.programs !== now.programs) changed.push("the programs");
    if (then.options !== now.options) changed.push("the options");
    if (then.name !== now.name) changed.push("the archive name");
    return changed.join(" and ").replace(/ and (?=.* and )/, ", ");
  }

  // Why Pack cannot run now, or null.
  function packBlocker(name) {
    if (inputs.length === 0) return "Add the programs to pack.";
    const programs = currentSurvey().count;
    const most = prgpack.limits.programs;
    if (programs > most) {
      return prgpack.statusText(prgpack.STATUS.TOO_MANY_FILES) + ": an archive holds at most " + most +
        " programs; remove " + (programs - most) + ".";
    }
    if (inputs.some((input) => input.bytes === null)) return "Reading the files\u2026";
    const faulty = refusedInputs().length;
    if (faulty > 0) {
      return "prgpack stops at a file it cannot read: remove " +
        (faulty > 1 ? "the " + faulty + " files" : "the file") + " marked in red to pack the others.";
    }
    if (programs === 0) return "Add the programs to pack.";
    if (name.problem) return name.problem;
    return null;
  }

  // Brings everything on the pack side in line with the inputs on screen:
  // the list, the count, the name, Pack and the reason it is off, and
  // whether the shown result (or refusal) still belongs to them. A change to
  // what the running pack reads cancels it: its archive would belong to
  // inputs no longer on screen.
  function refresh() {
    if (!prgpack) return;
    if (running) {
      const changed = changes(running.inputs, packInputs());
      if (changed !== "") stopPack(changed);
    }
    if (listKey() !== drawnKey) drawPrograms();
    const name = renderArchiveName();
    const programs = currentSurvey().count;
    const faulty = refusedInputs().length;

    const countLine = $("pack-count");
    countLine.textContent = programs + " of " + prgpack.limits.programs + " programs" +
      (faulty > 0 ? ", " + count(faulty, "file", "files") + " refused" : "");
    countLine.classList.toggle("over", programs > prgpack.limits.programs);
    show($("pack-list-bar"), inputs.length > 0);
    show($("pack-remove-faulty"), faulty > 0);

    // The names the calculator cannot tell apart, as prgpack warns of them.
    const warnings = currentSurvey().warnings;
    $("pack-warnings").replaceChildren(...warnings.map((line) => element("p", { textContent: line })));
    show($("pack-warnings"), warnings.length > 0);

    // While it packs, Pack itself says so.
    const blocker = running ? null : packBlocker(name);
    const button = $("pack-button");
    button.disabled = blocker !== null;
    $("pack-reason").textContent = blocker || "";
    show($("pack-reason"), blocker !== null);

    const now = packInputs();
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

  function showCancelled(on) {
    cancelled = on;
    show($("pack-cancelled"), on);
  }

  // Cancels the running pack, for a change (`why` names what changed) or by
  // the Cancel button (`why` is ""). Nothing of it is shown or offered; the
  // notice stays until the next pack, or until a new set of files follows
  // Remove all.
  function stopPack(why) {
    const stopped = running;
    running = null;
    cancelRequest(stopped.request);
    showRunning(false);
    $("pack-cancelled-message").textContent = why === "" ? "Nothing was packed. Press Pack to start again."
      : why.charAt(0).toUpperCase() + why.slice(1) + " changed while it packed, so nothing was packed. Press Pack " +
        "for an archive of what is on screen now.";
    showCancelled(true);
    const words = prgpack.statusText(prgpack.STATUS.CANCELLED);
    $("pack-cancelled-title").textContent = words;
    announce(why === "" ? words + "." : words + ": " + why + " changed.");
  }

  function discardPackResult() {
    if (packed) URL.revokeObjectURL(packed.url);
    packed = null;
    refused = null;
    show($("pack-result"), false);
    show($("pack-error"), false);
    showCancelled(false);
  }

  // Removes a file, or one program of a file that gives others too.
  function removeProgram(input, entry) {
    const others = entry ? input.result.programs.filter((e) => e !== entry && e.replacedBy === null) : [];
    if (others.length === 0) inputs.splice(inputs.indexOf(input), 1);
    else input.excluded.push(entry.key);
    refresh();
  }

  function removeInputs(keep, focusAfter) {
    const kept = inputs.filter(keep);
    inputs.splice(0, inputs.length, ...kept);
    refresh();
    focusAfter();
  }

  // A cell with a file name: on one line, cut short with an ellipsis when
  // it is longer than the column (the whole name in its title).
  function fileNameCell(tag, className, name) {
    const cell = element(tag, { className });
    if (tag === "th") cell.scope = "row";
    cell.append(element("span", { className: "file-source", textContent: name, title: name }));
    return cell;
  }

  function removeButton(label, row, onClick) {
    const button = element("button", { type: "button", className: "quiet", textContent: "Remove" });
    button.setAttribute("aria-label", label);
    button.dataset.row = row;
    button.addEventListener("click", onClick);
    return element("td", { className: "c-action" }, [button]);
  }

  // The rows of one file: one while it is read or when it is refused, else
  // one for each program it gives (those a later program replaced, muted).
  function inputRows(input) {
    const fileName = input.file.name;
    const result = input.result;
    if (input.bytes === null || result.refused) {
      const comment = element("td", { className: "c-comment" });
      if (input.bytes === null) {
        comment.append(element("span", { className: "muted", textContent: "Reading\u2026" }));
      } else {
        comment.append(element("span", { className: "error" }, [
          "Refused: ", element("span", { className: "reader-error", textContent: result.refused.message })]));
        const kind = KIND_ON_PACK_SIDE[input.kind];
        if (kind) comment.append(" ", element("span", { className: "kind-note", textContent: kind }));
      }
      return [element("tr", { className: input.bytes === null ? "reading" : "faulty" }, [
        fileNameCell("th", "c-name", fileName), comment, element("td", { className: "number c-size" }),
        element("td", { className: "c-file" }),
        removeButton("Remove " + fileName, String(input.serial), () => removeProgram(input, null)),
      ])];
    }
    const alone = result.programs.length === 1 && input.excluded.length === 0;
    return result.programs.map((entry) => {
      const comment = element("td", { className: "c-comment" });
      if (entry.replacedBy !== null) {
        comment.append(element("span", { className: "muted replaced-note", textContent: "Replaced by a program of " +
          inputs.filter((i) => i.bytes !== null)[entry.replacedBy].file.name + " (the replace switch)" }));
      } else if (entry.comment === "") {
        comment.append(element("span", { className: "muted", textContent: "no comment" }));
      } else {
        comment.append(element("span", { className: "comment", textContent: entry.comment }));
      }
      const size = element("td", { className: "number c-size" }, [
        element("span", { className: "size", textContent: String(entry.size) }),
        element("span", { className: "unit", textContent: " bytes" })]);
      const action = entry.replacedBy !== null ? element("td", { className: "c-action" })
        : removeButton("Remove " + (alone ? fileName : entry.name + " (" + fileName + ")"),
                       input.serial + "/" + entry.key, () => removeProgram(input, entry));
      return element("tr", { className: entry.replacedBy !== null ? "replaced" : "" }, [
        element("th", { scope: "row", className: "c-name", textContent: entry.name }), comment, size,
        fileNameCell("td", "c-file", fileName), action,
      ]);
    });
  }

  // Draws the list again. The keyboard stays where it was: on the same
  // row's Remove button, else on the button now in its place, else (the
  // list gone) on the chooser.
  function drawPrograms() {
    currentSurvey();
    const body = $("pack-list").tBodies[0];
    const focused = body.contains(document.activeElement) ? document.activeElement : null;
    const before = focused ? Array.from(body.querySelectorAll("button")).indexOf(focused) : -1;
    body.replaceChildren(...inputs.flatMap(inputRows));
    drawnKey = listKey();
    if (focused) {
      const buttons = Array.from(body.querySelectorAll("button"));
      const same = buttons.find((button) => button.dataset.row === focused.dataset.row);
      (same || buttons[Math.min(before, buttons.length - 1)] || $("pack-files")).focus();
    }
    const box = $("pack-list-box");
    show(box, inputs.length > 0);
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
  }

  async function addInputs(files) {
    await opened;
    // A new set of files after Remove all: a pack cancelled before is of no concern now.
    if (inputs.length === 0 && !running) showCancelled(false);
    const added = files.map((file) => ({ serial: nextSerial++, file, bytes: null, kind: null, excluded: [], result: null }));
    inputs.push(...added);
    refresh();
    await Promise.all(added.map(async (input) => {
      const bytes = await readFile(input.file, prgpack.limits.inputFile);
      input.kind = prgpack.fileKind(bytes);
      input.bytes = bytes;
    }));
    refresh();
    const faulty = added.filter((input) => inputs.includes(input) && input.result && input.result.refused).length;
    announce(count(added.length, "file", "files") + " read" + (faulty > 0 ? ", " + faulty + " refused" : "") +
             ": " + count(currentSurvey().count, "program", "programs") + " in the list.");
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
        element("th", { scope: "row", className: "c-name", textContent: p.name }),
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
    table.setAttribute("aria-labelledby", "pack-chart-caption");
    $("pack-chart").replaceChildren(table);
  }

  // What prgpack prints: on standard output the library's transcript, on
  // standard error the warnings of an archive it made, or the message it
  // stops with.
  function showTranscript(prefix, result, stopped) {
    const errors = stopped ? "ERROR: " + result.message : withoutBreak(result.warnings);
    $(prefix + "-transcript").textContent = withoutBreak(result.transcript);
    show($(prefix + "-transcript"), withoutBreak(result.transcript) !== "");
    $(prefix + "-errors").textContent = errors;
    show($(prefix + "-errors"), errors !== "");
    show($(prefix + "-errors-title"), errors !== "");
  }

  function showPacked(result, made, name) {
    const bytes = result.bytes;
    const image = result.imageSize;
    const most = prgpack.limits.imageSize;
    const total = result.programs.reduce((sum, p) => sum + p.size, 0);
    packed = { inputs: made, url: urlFor(bytes), outOfDate: false };
    $("pack-summary").replaceChildren(
      count(result.programs.length, "program", "programs") + " of " + grouped(total) + " bytes packed into the " +
      "string variable ", element("strong", { textContent: name.variable }), ", a file of " + grouped(bytes.length) +
      " bytes.");
    $("pack-gauge").value = image;
    $("pack-gauge-text").textContent = "The archive takes " + grouped(image) + " of the " + grouped(most) +
      " bytes a string variable holds (" + (100 * image / most).toFixed(1) + " %).";
    const link = $("pack-download");
    link.download = name.file;
    link.textContent = "Download " + name.file + " (" + bytes.length + " bytes)";
    renderChart(result);
    showTranscript("pack", result, false);
    show($("pack-result"), true);
  }

  // A refusal in the page's words: for an archive too big, the one limit
  // that counts (a string variable's) and how far the archive is past it;
  // the library's own message is what prgpack prints, folded away.
  function refusalText(result) {
    const tooBig = result.status === prgpack.STATUS.OUTPUT_TOO_BIG || result.status === prgpack.STATUS.ARCHIVE_TOO_BIG;
    if (!tooBig) return { message: result.message, hint: null };
    const most = prgpack.limits.imageSize;
    return {
      message: result.imageSize > most
        ? "The archive would take " + grouped(result.imageSize) + " bytes, " + grouped(result.imageSize - most) +
          " more than the " + grouped(most) + " bytes a string variable holds."
        : "The archive would take more than the " + grouped(most) + " bytes a string variable holds.",
      hint: "Pack fewer programs into this one, or leave out the comments.",
    };
  }

  function showRefused(result, made) {
    refused = { inputs: made };
    const words = refusalText(result);
    $("pack-error-message").textContent = words.message;
    $("pack-error-hint").textContent = words.hint || "";
    show($("pack-error-hint"), words.hint !== null);
    showTranscript("pack-error", result, true);
    show($("pack-error"), true);
    return words;
  }

  async function pack(event) {
    event.preventDefault();
    if (!ready || running || packBlocker(checkArchiveName($("archive-name").value)) !== null) {
      refresh();
      return;
    }
    const made = packInputs();
    const name = checkArchiveName($("archive-name").value);
    discardPackResult();

    const programs = count(currentSurvey().count, "program", "programs");
    const progress = $("pack-progress");
    const progressText = $("pack-progress-text");
    let announced = -1;
    const onProgress = (perMille) => {
      progress.value = perMille;
      progressText.textContent = perMille > 999 ? "Packing " + programs + ": done"
        : "Packing " + programs + ": " + Math.floor(perMille / 10) + " %";
      // Screen readers hear the start, each quarter and the end.
      const step = perMille > 999 ? 4 : Math.floor(perMille / 250);
      if (step > announced) {
        announced = step;
        announce(step === 0 ? "Packing " + programs + "\u2026"
          : step < 4 ? "Packing: " + step * 25 + " %" : "Packing: checking the archive");
      }
    };
    progressText.textContent = "Packing " + programs + "\u2026";
    progress.value = 0;
    const request = ask({
      op: "pack",
      files: filesOf(readInputs()),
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
    if (result.ok) {
      showPacked(result, made, name);
      refresh();
      announce("Packed " + programs + " into " + name.file + ", " + grouped(result.bytes.length) + " bytes.");
      present($("pack-result"), $("pack-download"));
    } else {
      const words = showRefused(result, made);
      refresh();
      announce("Not packed: " + words.message);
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
  let unpacked = null;  // {archiveName, programs, group}
  let unpackRequest = 0;  // the latest archive's; earlier answers are dropped
  let misplaced = null;  // a file dropped here that belongs on the pack side

  // Why prgunpack saved a program under another name (prgpack_archive_name_fix).
  const NAME_FIX_NOTES = {
    unsafe: "its name holds characters a file name cannot, replaced by _",
    taken: "another program of the archive has that file name",
  };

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
    if (program.nameFix in NAME_FIX_NOTES) {
      file.append(element("div", {
        className: "note", textContent: "Saved as " + program.fileName + ": " + NAME_FIX_NOTES[program.nameFix],
      }));
    }
    return element("tr", {}, [element("th", { scope: "row", className: "c-name", textContent: program.name }),
                              comment, size, packedSize, file]);
  }

  // The transcripts, folded away; a part with no line of its own is left out.
  function showTranscripts(answer) {
    const listing = withoutBreak(answer.listing);
    const report = withoutBreak(answer.report);
    $("unpack-listing").textContent = listing;
    $("unpack-report").textContent = report;
    const listed = listing.includes("\n");
    show($("unpack-listing"), listed);
    show($("unpack-listing-title"), listed);
    show($("unpack-details"), listing !== "" || report !== "");
  }

  async function unpack(file) {
    await opened;
    for (const url of unpackUrls) URL.revokeObjectURL(url);
    unpackUrls = [];
    unpacked = null;
    misplaced = null;
    const request = ++unpackRequest;
    setState("unpacking");
    announce("Reading " + file.name + "\u2026");
    show($("unpack-files"), false);
    show($("unpack-error"), false);
    show($("unpack-details"), false);
    const bytes = await readFile(file, prgpack.limits.archiveFile);
    const kind = prgpack.fileKind(bytes);
    const answer = await ask({ op: "unpack", bytes, archiveName: file.name });
    if (request !== unpackRequest) return;
    showTranscripts(answer);
    $("unpack-list").replaceChildren();
    if (!answer.ok) {
      const where = kind in KIND_ON_UNPACK_SIDE ? KIND_ON_UNPACK_SIDE[kind] : null;
      $("unpack-error-title").textContent = file.name + " cannot be unpacked";
      $("unpack-error-message").textContent = answer.message;
      $("unpack-error-hint").textContent = where || "";
      show($("unpack-error-hint"), where !== null);
      misplaced = kind === "program" || kind === "group" ? file : null;
      show($("unpack-move"), misplaced !== null);
      show($("unpack-error"), true);
      setState("unpack-failed");
      announce(file.name + " cannot be unpacked: " + answer.message + (where ? " " + where : ""));
      present($("unpack-error"), $("unpack-error"));
      return;
    }
    for (const program of answer.programs) {
      const url = urlFor(program.bytes);
      unpackUrls.push(url);
      $("unpack-list").append(programLine(program, url));
    }
    unpacked = { archiveName: file.name, programs: answer.programs, group: answer.group };
    const total = answer.programs.reduce((sum, p) => sum + p.size, 0);
    $("unpack-result-title").textContent = file.name + ": " + count(answer.programs.length, "program", "programs");
    $("unpack-summary").textContent = "Every program unpacked and checked: " + grouped(total) + " bytes of programs " +
      "from a file of " + grouped(file.size) + " bytes.";
    $("unpack-zip").textContent = "Download all as " + downloadBase(file.name) + ".zip";
    $("unpack-group").textContent = "Download all as one group (" + downloadBase(file.name) + ".92g)";
    show($("unpack-files"), true);
    setState("unpacked");
    announce(file.name + " holds " + count(answer.programs.length, "program", "programs") + ", all sound.");
    present($("unpack-files"), $("unpack-result-title"));
  }

  // The archive's file name without its folder and its .92s.
  function downloadBase(archiveName) {
    return archiveName.replace(/^.*[\\/]/, "").replace(/\.92s$/i, "");
  }

  function downloadZip() {
    if (!unpacked) return;
    const entries = unpacked.programs.map((p) => ({ name: p.fileName, bytes: p.bytes }));
    offerDownload(PrgpackZip.makeZip(entries), downloadBase(unpacked.archiveName) + ".zip", "application/zip");
  }

  function downloadGroup() {
    if (unpacked) offerDownload(unpacked.group, downloadBase(unpacked.archiveName) + ".92g");
  }

  // A program or group dropped on the unpack side goes to the pack side.
  function moveToPack() {
    if (!misplaced) return;
    const file = misplaced;
    misplaced = null;
    show($("unpack-error"), false);
    show($("unpack-details"), false);
    setState("idle");
    addInputs([file]).then(() => $("pack-files").focus());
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

  dropZone($("pack-drop"), addInputs);
  dropZone($("unpack-drop"), (files) => unpack(files[0]));
  $("pack-files").addEventListener("change", (event) => {
    addInputs(Array.from(event.target.files));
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
  $("pack-remove-all").addEventListener("click", () => removeInputs(() => false, () => $("pack-files").focus()));
  $("pack-remove-faulty").addEventListener("click", () => removeInputs((input) => !refusedInputs().includes(input), () => {
    const first = $("pack-list").tBodies[0].querySelector("button");
    (first || $("pack-files")).focus();
  }));
  $("unpack-zip").addEventListener("click", downloadZip);
  $("unpack-group").addEventListener("click", downloadGroup);
  $("unpack-move").addEventListener("click", moveToPack);

  // Over http(s) the page is an app to install, and a service worker keeps
  // its files for use offline. From file:// there is nothing to keep, and a
  // manifest may not be read (browsers fetch it as from another origin).
  if (/^https?:$/.test(location.protocol)) {
    document.head.append(element("link", { rel: "manifest", href: "manifest.webmanifest" }));
    if ("serviceWorker" in navigator) {
      navigator.serviceWorker.register("sw.js").catch((error) => console.warn("No offline copy: " + error.message));
    }
  }

  // The limits the page shows, from the library.
  function showLimits() {
    const most = prgpack.limits.imageSize;
    const gauge = $("pack-gauge");
    gauge.max = most;
    gauge.low = Math.round(most * 0.75);
    gauge.high = Math.round(most * 0.95);
    $("pack-drop-hint").textContent = "Fargo programs, alone or in group files and archives; up to " +
      prgpack.limits.programs + " programs in one archive";
  }

  Promise.all([opened, ask({ op: "version" })]).then(([binding, answer]) => {
    showLimits();
    $("version").textContent = answer.version || binding.version;
    ready = true;
    refresh();
  });
})();
